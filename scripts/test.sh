#!/bin/bash
# Installs what is needed, builds everything and runs every test, the brief
# fuzz runs included. Fails on any failed test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
QP_BUILD_DIR=${QP_BUILD_DIR:-build-test}
export QP_BUILD_DIR
scripts/build.sh
ctest --test-dir "$QP_BUILD_DIR" --output-on-failure -j "${QP_TEST_JOBS:-2}"
if [ -x scripts/run-fuzz.sh ]; then
  scripts/run-fuzz.sh
fi
