#!/usr/bin/env bash
# Builds everything and starts the network log viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "${JOBS:-$(nproc)}"
exec build/Tools/zrNetLog/zrNetLog "$@"
