#!/usr/bin/env bash
# Sets up, builds phcom in release mode and starts it. Without arguments it runs on the
# built-in virtual sensor (--simulate); pass other arguments (or none with PHCOM_HARDWARE=1)
# to use real ports. Without a desktop it runs under xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a desktop the window is shown on Xvfb, which is installed then.
role=run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    role=headless
fi
tools/setup-debian.sh "$role"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j2 --target phcom phcom-sim
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -z "${PHCOM_HARDWARE:-}" ]; then
    args=(--simulate)
fi
if [ "$role" = headless ]; then
    exec xvfb-run -a build-release/src/app/phcom "${args[@]}"
fi
exec build-release/src/app/phcom "${args[@]}"
