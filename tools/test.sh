#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite with CTest: in build/, a debug build, or in
# the build folder PHCOM_BUILD_DIR names, configured already (with its tests; .ci/run uses
# the package's release build).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh test
build=${PHCOM_BUILD_DIR:-build}
if [ -n "${PHCOM_BUILD_DIR:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DBUILD_TESTING=ON >/dev/null
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure -j2 --timeout 300
