#!/usr/bin/env bash
# Fails when a vendor key of the tests shows up in the logs of a test run. Every key the tests give
# the server contains the same marker, so one search finds any that leaked.
set -uo pipefail
marker='stand-in-key'
found=0
for log in "$@"; do
  [ -f "$log" ] || continue
  if grep -n -- "$marker" "$log" | head -5; then
    echo "scan-test-log: a vendor key of the tests appears in $log"
    found=1
  fi
done
exit $found
