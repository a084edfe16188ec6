#!/usr/bin/env bash
# Installs what is missing, checks the tree's format, builds the three presets and the sanitized
# Linux build, runs every test and a short fuzzing of the extraction core: the README's test
# command. It ends with the tests that passed only on their rerun, by name.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

echo "=== lint"
bash tools/lint.sh

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for preset in linux win32 win64 linux-asan; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j2
  # A failed test runs once more before it counts: the end-to-end tests drive real windows under
  # Xvfb and Wine, whose event timing on a busy machine is not the program's. Such a pass is
  # shown on a line of its own, without the count in front.
  ctest --preset "$preset" -j2 --repeat until-pass:2 | tee "$logs/$preset"
done

echo "=== fuzz smoke run"
bash fuzz/smoke.sh build/linux-asan

echo "=== tests that passed only on their rerun"
flakes=0
for preset in linux win32 win64 linux-asan; do
  while read -r name; do
    echo "$preset: $name"
    flakes=$((flakes + 1))
  done < <(sed -n 's/^ *Test \+#[0-9]\+: \([^ ]*\) .* Passed .*/\1/p' "$logs/$preset")
done
((flakes > 0)) || echo "none"
