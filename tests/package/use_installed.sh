#!/usr/bin/env bash
# The installed package used as a user would, with nothing reachable but loopback (scripts/package-test.sh
# runs this in a private network namespace): both programs' --version and --check-config, the window
# from the desktop entry, then the service unit (unit_check.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/package/helpers.sh
source tests/package/helpers.sh
# Both programs name the package version: one version in the source.
[ "$(as_user nuvora --version)" = "nuvora $version" ] || fail "nuvora --version: $(as_user nuvora --version)"
[ "$(as_user nuvora-server --version)" = "nuvora-server $version" ] || fail "nuvora-server --version"
as_user nuvora-server --check-config | grep -q "^config file: none found" || fail "nuvora-server --check-config"
step "--version and --check-config"

# The window, started from the desktop entry as the menu would, on an Xvfb display of our own.
exec_line=$(sed -n "s/^Exec=//p" "$root/usr/share/applications/com.nuvorahq.studio.desktop" | sed "s/ *%[fFuUik]//g")
display=:$((200 + RANDOM % 300))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp &
xvfb=$!
until [ -S "/tmp/.X11-unix/X${display#:}" ]; do sleep 0.1; done
as_user env DISPLAY="$display" QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:9333 sh -c "exec $exec_line" >"$work/window.log" 2>&1 &
window=$!
trap 'kill "$window" "$xvfb" 2>/dev/null || true' EXIT
if ! node tests/package/window_probe.mjs 9333 "$artifacts/package-window.png" "$window"; then
  tail -40 "$work/window.log"
  fail "the window from the desktop entry"
fi
step "the window from \"Exec=$exec_line\" mounted the studio"
# The window's own studio server: started from the installed path, its log in the user's state
# folder, where it says its address; it answers /health there.
log=$root/home/tester/.local/state/nuvora/server.log
for _ in $(seq 300); do
  grep -q "listening on http://" "$log" 2>/dev/null && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.2
done
address=$(sed -n 's/^nuvora-server listening on \(http:\/\/[^ ]*\).*/\1/p' "$log" 2>/dev/null | tail -1 || true)
[ -n "$address" ] || fail "the window started no studio server logging to ~/.local/state/nuvora/server.log"
curl -sf "$address/health" | grep -q "\"service\":\"nuvora-server\",\"version\":\"$version\"" ||
  fail "the window's server at $address: no /health of nuvora-server $version"
kill -TERM "$window"
wait "$window" || true
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
trap - EXIT
step "the window's own studio server answered /health at $address"

tests/package/unit_check.sh
