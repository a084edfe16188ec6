#!/bin/bash
# Builds the installer with another pack in a build tree of its own (a fixture's setup), for the
# architecture of the given toolchain file.
# usage: build_installer.sh <source tree> <build tree> <pack folder> <toolchain file>
set -euo pipefail
source_tree=$1 build_tree=$2 pack=$3 toolchain=$4
cmake -S "$source_tree" -B "$build_tree" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DPACK_DIR="$pack"
cmake --build "$build_tree" --target installer -j2
