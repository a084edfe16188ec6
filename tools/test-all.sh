#!/usr/bin/env bash
# Installs what is missing, checks the tree's format, builds the three presets and the sanitized
# Linux build, runs every test and a short fuzzing of the extraction core: the README's test
# command. It ends with each preset's time, the tests that were skipped and those that passed
# only on their rerun, by name.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

echo "=== lint"
bash tools/lint.sh

readonly presets=(linux win32 win64 linux-asan)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for preset in "${presets[@]}"; do
  echo "=== $preset"
  started=$SECONDS
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j2
  # A failed test runs once more before it counts: the end-to-end tests drive real windows under
  # Xvfb and Wine, whose event timing on a busy machine is not the program's. Such a pass is
  # shown on a line of its own, without the count in front; the failed attempt's output stays in
  # the log, and an end-to-end test keeps its files in <work folder>.failed.
  ctest --preset "$preset" -j2 --repeat until-pass:2 --output-on-failure | tee "$logs/$preset"
  echo "$preset: $((SECONDS - started)) s with its build" >>"$logs/times"
done

echo "=== fuzz smoke run"
bash fuzz/smoke.sh build/linux-asan

echo "=== time of each preset"
cat "$logs/times"

# list_tests <title> <sed expression that prints a test's name>: by preset, or "none".
list_tests() {
  local title=$1 expression=$2 preset name count=0
  echo "=== $title"
  for preset in "${presets[@]}"; do
    while read -r name; do
      echo "$preset: $name"
      count=$((count + 1))
    done < <(sed -n "$expression" "$logs/$preset")
  done
  ((count > 0)) || echo "none"
}
list_tests "tests skipped" 's/^.* Test \+#[0-9]\+: \([^ ]*\) .*\*\*\*Skipped.*/\1/p'
list_tests "tests that passed only on their rerun" 's/^ *Test \+#[0-9]\+: \([^ ]*\) .* Passed .*/\1/p'
