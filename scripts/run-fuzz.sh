#!/bin/bash
# Builds the fuzz tree (fuzz/, clang with libFuzzer, ASan and UBSan) and runs each target
# briefly on its seeds in fuzz/corpus/<target>/; a target may ask for longer inputs. Fails
# when a target crashes or a check in it fails. QP_FUZZ_BUILD_DIR, QP_FUZZ_RUNS and
# QP_FUZZ_MAX_LEN change the defaults; the targets run QP_FUZZ_JOBS at a time (one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QP_FUZZ_BUILD_DIR:-fuzz/build}
RUNS=${QP_FUZZ_RUNS:-5000}
MAX_LEN=${QP_FUZZ_MAX_LEN:-4096}
JOBS=${QP_FUZZ_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD" -G Ninja > /dev/null
cmake --build "$BUILD" -j "$JOBS"

mkdir -p "$BUILD/artifacts"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One target: its log goes to $logs/<target>.log, its result to $logs/<target>.failed.
fuzz_one() {
  local target=$1 len=$2
  # Inputs the run finds go to a scratch folder; the seeds stay as they are.
  local found
  found=$(mktemp -d)
  if ! QT_QPA_PLATFORM=offscreen "$BUILD/$target" -runs="$RUNS" -max_len="$len" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$BUILD/artifacts/$target-" "$found" "fuzz/corpus/$target" \
      > "$logs/$target.log" 2>&1; then
    touch "$logs/$target.failed"
  fi
  rm -rf "$found"
}

targets=()
while read -r target target_len; do
  [ -n "$target" ] || continue
  targets+=("$target")
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
    wait -n || true
  done
  echo "Fuzzing $target ($RUNS runs)"
  fuzz_one "$target" "${target_len:-$MAX_LEN}" &
done < "$BUILD/fuzz-targets.txt"
wait

failed=0
for target in "${targets[@]}"; do
  if [ -e "$logs/$target.failed" ]; then
    cat "$logs/$target.log" >&2
    echo "$target failed; the input is in $BUILD/artifacts/" >&2
    failed=1
  else
    grep -E '^#[0-9]+[[:space:]]+DONE|average_exec_per_sec' "$logs/$target.log" | sed "s/^/$target: /"
  fi
done
exit "$failed"
