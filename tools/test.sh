#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j2
cd build
ctest --output-on-failure -j2 --timeout 300
