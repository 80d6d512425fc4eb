#!/usr/bin/env bash
# Runs every test suite: native (CTest), interface units (Vitest), browser end-to-end tests and the
# desktop host's end-to-end tests (Playwright, inside a private network namespace so nothing but
# loopback is reachable). Every suite runs even when an earlier one fails; the last line is the total.
set -uo pipefail
cd "$(dirname "$0")/.."
results=build/test-results
rm -rf "$results" && mkdir -p "$results"
status=0
# The interface's sources, styles and data files, as formatted by Prettier.
PRETTIER_FILES="studio tests bench ui/tools ui/assets *.ts *.js *.json"
# Everything the run prints also goes to one log, which is searched for the tests' vendor keys last.
exec > >(tee "$results/full.log") 2>&1

run_suite() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name: FAILED"
    status=1
  fi
}

# A check without test cases of its own (type check, lint) counts as one case, so it shows in the total.
single_case() {
  local name=$1 log
  shift
  if log=$("$@" 2>&1); then
    printf '<testsuite name="%s"><testcase name="%s"/></testsuite>\n' "$name" "$name" > "$results/$name.xml"
  else
    echo "$log"
    printf '<testsuite name="%s"><testcase name="%s"><failure/></testcase></testsuite>\n' "$name" "$name" > "$results/$name.xml"
    return 1
  fi
}

run_suite typecheck single_case typecheck npx tsc --noEmit -p tsconfig.json
run_suite lint single_case lint npx eslint studio tests bench ui/tools
run_suite format single_case format npx prettier --check $PRETTIER_FILES
run_suite cxx-format single_case cxx-format sh -c 'git ls-files "*.cpp" "*.h" | xargs clang-format --dry-run --Werror'
# The native suites too reach nothing but loopback: refused vendor addresses in them are never contacted.
run_suite ctest scripts/in-private-network.sh ctest --test-dir build/cmake --output-on-failure --parallel "$(nproc)" \
  --output-junit "$PWD/$results/ctest.xml"
run_suite vitest npx vitest run --reporter=default --reporter=junit --outputFile.junit="$results/vitest.xml"
run_suite e2e scripts/in-private-network.sh npx playwright test

run_suite key-scan single_case key-scan scripts/scan-test-log.sh "$results/full.log" \
  build/cmake/Testing/Temporary/LastTest.log build/cmake/Testing/Temporary/LastTestsFailed.log

node scripts/count-results.mjs "$results"/*.xml || status=1
exit $status
