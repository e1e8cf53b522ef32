#!/usr/bin/env bash
# Takes the screenshots in docs/ against the virtual sensor, on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh headless
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j2 --target phcom-shots
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shots docs
