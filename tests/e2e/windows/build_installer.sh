#!/bin/bash
# Builds the installer with another pack in a win64 build tree of its own (a fixture's setup).
# usage: build_installer.sh <source tree> <build tree> <pack folder>
set -euo pipefail
source_tree=$1 build_tree=$2 pack=$3
cmake -S "$source_tree" -B "$build_tree" -G Ninja \
  --toolchain "$source_tree/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DPACK_DIR="$pack"
cmake --build "$build_tree" --target installer -j2
