#!/usr/bin/env bash
# Builds the Linux installer with another pack in a build tree of its own (a fixture's setup).
# usage: build_installer.sh SOURCE_TREE BUILD_TREE PACK_FOLDER
set -euo pipefail
source_tree=$1 build_tree=$2 pack=$3
cmake -S "$source_tree" -B "$build_tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPACK_DIR="$pack"
cmake --build "$build_tree" --target installer -j2
