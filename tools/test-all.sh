#!/usr/bin/env bash
# Installs what is missing, builds the three presets and the sanitized Linux build, runs every test
# and a short fuzzing of the extraction core: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

for preset in linux win32 win64 linux-asan; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j2
  # A failed test runs once more before it counts: the end-to-end tests drive real windows under
  # Xvfb and Wine, whose event timing on a busy machine is not the program's.
  ctest --preset "$preset" -j2 --repeat until-pass:2
done

echo "=== fuzz smoke run"
bash fuzz/smoke.sh build/linux-asan
