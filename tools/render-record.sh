#!/usr/bin/env bash
# Builds the sample commissioning record and renders its HTML page once in headless Chromium
# to $RECORD_PNG (default build-record/record.png; docs/record.png shows a record of a real
# session instead), to see how a record reads. BUILD_DIR names the build directory
# (default build-record); the sample's HTML and JSON are left in a temporary folder that is
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-record}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v chromium >/dev/null; then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y chromium fonts-noto-cjk
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j2 --target phcom-record-sample

out=$(mktemp -d -t phcom-record.XXXXXX)
profile=$(mktemp -d -t phcom-chromium.XXXXXX)
trap 'rm -rf "$profile"' EXIT
"$build/src/commissioning/phcom-record-sample" "$out"

png=${RECORD_PNG:-$PWD/$build/record.png}
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox) # Chromium refuses to run as root with its sandbox
chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$profile" --hide-scrollbars --window-size=900,1300 \
    --screenshot="$png" "file://$out/sample.html" 2>/dev/null
echo "sample record: $out/sample.html, $out/sample.json; page: $png"
