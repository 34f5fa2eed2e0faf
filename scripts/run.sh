#!/bin/bash
# Installs what is needed, builds, installs Quillpost and Mailpeek into one
# portable folder ($QUILLPOST_HOME, default ~/Quillpost) and starts Quillpost.
# Only program and shipped files are installed: the user's data stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
PREFIX=${QUILLPOST_HOME:-$HOME/Quillpost}
QP_BUILD_DIR=${QP_BUILD_DIR:-build} scripts/build.sh -DQP_BUILD_TESTS=OFF -DQP_BUILD_BENCH=OFF
cmake --install "${QP_BUILD_DIR:-build}" > /dev/null
echo "Installed into $PREFIX"
exec "$PREFIX/Quillpost 1.0"
