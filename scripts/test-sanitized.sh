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
QP_BUILD_DIR=$BUILD scripts/build.sh -DQP_SANITIZE=ON -DQP_BUILD_BENCH=OFF "${launcher[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
ctest --test-dir "$BUILD" --output-on-failure -j "${QP_TEST_JOBS:-2}" "$@"
