#!/usr/bin/env bash
# Builds the program (optimised) and starts it. Until the application exists it
# builds the libraries, tools and benchmarks into build/ and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRV_TESTS=OFF >/dev/null
cmake --build build
if [ -x build/app/morvel ]; then
  exec build/app/morvel "$@"
fi
echo "Built the libraries, the tools (build/tools/) and the benchmarks (build/bench/); the application is not part of this edition yet, so there is nothing to start."
