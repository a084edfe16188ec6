#!/usr/bin/env bash
# Installs what is missing, builds the three presets and runs every test: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh

for preset in linux win32 win64; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j2
  ctest --preset "$preset" -j2
done
