#!/bin/bash
# Builds the fuzz tree (fuzz/, clang with libFuzzer, ASan and UBSan) and runs each target
# briefly on its seeds in fuzz/corpus/<target>/; a target may ask for longer inputs. Fails
# when a target crashes or a check in it fails. QP_FUZZ_BUILD_DIR, QP_FUZZ_RUNS and
# QP_FUZZ_MAX_LEN change the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QP_FUZZ_BUILD_DIR:-fuzz/build}
RUNS=${QP_FUZZ_RUNS:-5000}
MAX_LEN=${QP_FUZZ_MAX_LEN:-4096}

CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD" -G Ninja > /dev/null
cmake --build "$BUILD" -j "${QP_FUZZ_JOBS:-4}"

mkdir -p "$BUILD/artifacts"
while read -r target target_len; do
  [ -n "$target" ] || continue
  len=${target_len:-$MAX_LEN}
  # Inputs the run finds go to a scratch folder; the seeds stay as they are.
  found=$(mktemp -d)
  echo "Fuzzing $target ($RUNS runs)"
  if ! QT_QPA_PLATFORM=offscreen "$BUILD/$target" -runs="$RUNS" -max_len="$len" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$BUILD/artifacts/$target-" "$found" "fuzz/corpus/$target"; then
    rm -rf "$found"
    echo "$target failed; the input is in $BUILD/artifacts/" >&2
    exit 1
  fi
  rm -rf "$found"
done < "$BUILD/fuzz-targets.txt"
