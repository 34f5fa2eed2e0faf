#!/bin/bash
# Configures and builds the project into build/ (or $QP_BUILD_DIR), with $QP_BUILD_JOBS jobs
# (one per core unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${QP_BUILD_DIR:-build}
PREFIX=${QUILLPOST_HOME:-$HOME/Quillpost}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
cmake --build "$BUILD_DIR" -j "${QP_BUILD_JOBS:-$(nproc)}"
