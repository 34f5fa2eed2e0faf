#!/bin/bash
# Installs what is needed, builds everything and runs every test, then the whole suite
# again under the sanitizers (scripts/test-sanitized.sh), then the brief fuzz runs. Fails on
# any failed test and on any sanitizer report. QP_SANITIZED_SUITE=0 leaves out the second
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
QP_BUILD_DIR=${QP_BUILD_DIR:-build-test}
export QP_BUILD_DIR
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
scripts/build.sh "${launcher[@]}"
ctest --test-dir "$QP_BUILD_DIR" --output-on-failure -j "${QP_TEST_JOBS:-2}"
if [ "${QP_SANITIZED_SUITE:-1}" != 0 ]; then
  (unset QP_BUILD_DIR; scripts/test-sanitized.sh)
fi
if [ -x scripts/run-fuzz.sh ]; then
  scripts/run-fuzz.sh
fi
