#!/usr/bin/env bash
# Opens the studio window. The window starts the local studio server (build/cmake/server/nuvora-server)
# on 127.0.0.1:8787 itself when nothing answers there, and ends it when it closes; a server already
# running there is used as it is. Without a display it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/cmake
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; opening the studio under xvfb-run"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/host/nuvora" "$@"
fi
exec "$bin/host/nuvora" "$@"
