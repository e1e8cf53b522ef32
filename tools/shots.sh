#!/usr/bin/env bash
# Takes the screenshots in docs/ against the virtual sensor, on a virtual display: the window
# (in Chinese and in English), the traffic window, the finder and the line settings
# (phcom-shots), the trend window (phcom-shot-trend), the open port list (phcom-shot-ports), a
# link lost and back by itself (phcom-shot-link), the window over a network gateway with three
# sensors on its line (phcom-shot-network), publishing to MQTT with the broker there and away
# (phcom-shot-mqtt, Debian's mosquitto), three days of readings with the first two folded
# (phcom-shot-week), one session going from a serial sensor to two behind a gateway
# (phcom-shot-session), the tool windows of the user guide (phcom-shot-tools), the trend window
# without its chart library (phcom-shot-nochart), every step of the commissioning guide in both
# languages with the record it saves and the electrode check (phcom-shot-guide), and the
# start-up states of files (phcom-shot-files). The printed record (docs/record.png) was taken by
# hand from a session against phcom --simulate; tools/render-record.sh renders a sample record.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh headless test
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j2 --target phcom-shots phcom-shot-trend phcom-shot-ports \
    phcom-shot-link phcom-shot-network phcom-shot-mqtt phcom-shot-tools phcom-shot-guide \
    phcom-shot-files phcom-shot-nochart phcom-shot-week phcom-shot-session phcom-shot-records
# The trend window's chart library, built beside phcom.
export PHCOM_TREND_MODULE_DIR="$PWD/build-release/src/app"
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shots docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-trend docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-ports docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-link docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-network docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-mqtt docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-files docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-nochart docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-week docs
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-session docs
# After phcom-shots: its traffic.png is retaken with faults in it.
xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-tools docs
for lang in zh en; do
    # At 100 % on a small laptop screen, and at 200 % on a full-HD one.
    xvfb-run -a -s "-screen 0 1366x768x24" build-release/tools/shots/phcom-shot-guide docs "$lang"
    QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 1920x1080x24" \
        build-release/tools/shots/phcom-shot-guide docs "$lang" -200
done
# The records library and a sensor's history (phcom-shot-records), in both languages.
for lang in zh en; do
    xvfb-run -a -s "-screen 0 1280x900x24" build-release/tools/shots/phcom-shot-records docs "$lang"
done
