#!/usr/bin/env bash
# Builds the program (optimised) into build/ and starts it; arguments go to
# the program (a model file to open, switches).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
cmake --build build
exec build/program/MorvelPro "$@"
