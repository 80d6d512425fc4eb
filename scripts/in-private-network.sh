#!/usr/bin/env bash
# Runs a command in a fresh network namespace where only loopback exists, so a test can reach
# nothing but this machine. Needs root (CI and the dev machines run as root); otherwise it asks for
# an unprivileged user namespace.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare -rn -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
