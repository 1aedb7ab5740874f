#!/usr/bin/env bash
# Builds the program (optimised) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/app/morvel ]; then
  exec build/app/morvel "$@"
fi
echo "Built the libraries, tools and benchmarks in build/; the application shell is not part of this edition yet."
