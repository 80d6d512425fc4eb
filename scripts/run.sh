#!/usr/bin/env bash
# Starts the local studio server on 127.0.0.1:8787 (the studio's default service address) and opens
# the studio window; closing the window stops the server. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/cmake
server_pid=
if [ -x "$bin/server/nuvora-server" ]; then
  "$bin/server/nuvora-server" --host 127.0.0.1 --port 8787 &
  server_pid=$!
fi
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT INT TERM
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; opening the studio under xvfb-run"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/host/nuvora" "$@"
else
  "$bin/host/nuvora" "$@"
fi
