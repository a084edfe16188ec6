#!/usr/bin/env bash
# Runs each fuzz target of a build tree for about a minute, all at once, starting from its seed
# corpus, in the tree and as the build made it (seeds/<target>); fails on any finding. The corpus that a run grows and any finding stay in a temporary
# folder, which is kept and named when something was found. It lies in memory where the system
# offers a tmpfs, as the run target writes and removes files for every input.
# usage: fuzz/smoke.sh BUILD_TREE
set -euo pipefail
build=$(realpath "$1")
cd "$(dirname "$0")"
readonly targets=(manifest_fuzzer run_fuzzer pe_stamp_fuzzer)

scratch=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
work=$(mktemp -d "$scratch/quorvel-fuzz-smoke.XXXXXX")
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$work/$target/corpus" "$work/$target/tmp"
  seeds=()
  for folder in "corpus/$target" "$build/fuzz/seeds/$target"; do
    [[ -d $folder ]] && seeds+=("$folder")
  done
  # The run target's sandbox goes to the target's own temporary folder.
  TMPDIR=$work/$target/tmp "$build/fuzz/$target" -max_total_time=60 -timeout=25 \
    -print_final_stats=1 -dict="$target.dict" -artifact_prefix="$work/$target/" \
    "$work/$target/corpus" "${seeds[@]}" >"$work/$target/log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$target/log")"
  else
    echo "$target: FINDING (log and input in $work/$target)" >&2
    grep -m1 -A30 -E '^==[0-9]+==|property violated|deadly signal' "$work/$target/log" >&2 || true
    failed=1
  fi
done
((failed == 0)) && rm -rf "$work"
exit "$failed"
