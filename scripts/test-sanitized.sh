#!/bin/bash
# Builds the whole suite with AddressSanitizer and UBSan (QP_SANITIZE) into its own folder and
# runs it with leak checks on. Any report fails its test: UBSan stops at the first one, ASan
# and the leak check end the test with an error. scripts/lsan.supp names the only leaks
# allowed, each Qt's or the C++ library's own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
BUILD=${QP_SANITIZE_BUILD_DIR:-build-sanitize}
# -O1 and line tables only: a third less compile time than the normal build's -O2 -g, and
# still a named file and line in every report. No benchmarks in this tree.
QP_BUILD_DIR=$BUILD scripts/build.sh -DQP_SANITIZE=ON -DQP_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${launcher[@]}"

# Qt's libraries keep no frame pointers: the slow unwinder records a leak's whole stack, so a
# suppression can name the frame really at fault instead of the Qt function that allocated.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
ctest --test-dir "$BUILD" --output-on-failure -j "${QP_TEST_JOBS:-2}" "$@"
