#!/usr/bin/env bash
# The tree's habits, checked: the C++ in clang-format's format, the scripts clean by shellcheck.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
# Sourced files are followed from each script's own folder, as the scripts source them.
git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck -x -P SCRIPTDIR
echo "lint: clean"
