#!/usr/bin/env bash
# Takes the screenshots in docs/ against the virtual sensor, on a virtual display: the window
# (in Chinese and in English),
# the traffic window, the finder (phcom-shots), the trend window (phcom-shot-trend), the open
# port list (phcom-shot-ports), a link lost and back by itself (phcom-shot-link) and every step
# of the commissioning guide in both languages with the record it saves (phcom-shot-guide). The
# electrode dialog and the printed record (docs/electrode.png, docs/record.png) were taken by
# hand from a session against phcom --simulate; tools/render-record.sh renders a sample record.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh headless
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j2 --target phcom-shots phcom-shot-trend phcom-shot-ports \
    phcom-shot-link phcom-shot-guide
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shots docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-trend docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-ports docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-link docs
for lang in zh en; do
    xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-guide docs "$lang"
done
