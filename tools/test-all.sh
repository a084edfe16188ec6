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
  ctest --preset "$preset" -j2
done

echo "=== fuzz smoke run"
bash fuzz/smoke.sh build/linux-asan
