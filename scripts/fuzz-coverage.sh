#!/bin/bash
# Builds the fuzz tree with source coverage (fuzz/build-coverage), runs one target on its
# seeds and prints the line and branch coverage of the project files it reached:
#   scripts/fuzz-coverage.sh listfile_fuzz [runs]
# The run starts from the seeds alone with a fixed seed, so two trees compare fairly.
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
RUNS=${2:-20000}
BUILD=${QP_FUZZ_COVERAGE_DIR:-fuzz/build-coverage}
CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD" -G Ninja -DQP_FUZZ_COVERAGE=ON > /dev/null
cmake --build "$BUILD" -j "${QP_FUZZ_JOBS:-4}" --target "$target"

len=$(awk -v t="$target" '$1 == t { print $2 }' "$BUILD/fuzz-targets.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/found"
LLVM_PROFILE_FILE="$work/run.profraw" QT_QPA_PLATFORM=offscreen "$BUILD/$target" -seed=1 \
  -runs="$RUNS" -max_len="${len:-4096}" -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$BUILD/$target-" "$work/found" "fuzz/corpus/$target" > "$work/log" 2>&1 || { tail -40 "$work/log" >&2; exit 1; }
llvm-profdata merge -sparse "$work/run.profraw" -o "$work/run.profdata"
llvm-cov report "$BUILD/$target" -instr-profile="$work/run.profdata" \
  -ignore-filename-regex='(^/usr/|/fuzz/|moc_|mocs_)'
