#!/usr/bin/env bash
# Runs every test suite: native (CTest), interface units (Vitest), browser end-to-end tests and the
# desktop host's end-to-end tests (Playwright, inside a private network namespace so nothing but
# loopback is reachable). Every suite runs even when an earlier one fails; the last line is the total.
set -uo pipefail
cd "$(dirname "$0")/.."
results=build/test-results
rm -rf "$results" && mkdir -p "$results"
status=0

run_suite() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name: FAILED"
    status=1
  fi
}

# The type check counts as one case, so a type error shows in the total.
typecheck() {
  local log
  if log=$(npx tsc --noEmit -p tsconfig.json 2>&1); then
    printf '<testsuite name="typecheck"><testcase name="tsc --noEmit"/></testsuite>\n' > "$results/typecheck.xml"
  else
    echo "$log"
    printf '<testsuite name="typecheck"><testcase name="tsc --noEmit"><failure/></testcase></testsuite>\n' > "$results/typecheck.xml"
    return 1
  fi
}

# Lint the same way: one case.
lint() {
  local log
  if log=$(npx eslint studio tests bench 2>&1); then
    printf '<testsuite name="lint"><testcase name="eslint"/></testsuite>\n' > "$results/lint.xml"
  else
    echo "$log"
    printf '<testsuite name="lint"><testcase name="eslint"><failure/></testcase></testsuite>\n' > "$results/lint.xml"
    return 1
  fi
}

run_suite typecheck typecheck
run_suite lint lint
run_suite ctest ctest --test-dir build/cmake --output-on-failure --parallel "$(nproc)" \
  --output-junit "$PWD/$results/ctest.xml"
run_suite vitest npx vitest run --reporter=default --reporter=junit --outputFile.junit="$results/vitest.xml"
run_suite e2e scripts/in-private-network.sh npx playwright test

node scripts/count-results.mjs "$results"/*.xml || status=1
exit $status
