#!/usr/bin/env bash
# Runs every benchmark (bench/*/run.sh); each writes its figures next to itself and prints them.
set -euo pipefail
cd "$(dirname "$0")/.."
for runner in bench/*/run.sh; do
  [ -x "$runner" ] || continue
  echo "== $runner"
  "$runner"
done
