#!/usr/bin/env bash
# Sets up, builds phcom in release mode and starts it. Without arguments it runs on the
# built-in virtual sensor (--simulate); pass other arguments, or set PHCOM_HARDWARE=1 (yes),
# to use real ports. Without a desktop it runs under xvfb-run, on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${PHCOM_HARDWARE:-0}" in
1 | yes | true | on) hardware=1 ;;
0 | no | false | off | "") hardware=0 ;;
*)
    echo "run.sh: PHCOM_HARDWARE takes 1 or 0 (yes or no), not '$PHCOM_HARDWARE'" >&2
    exit 2
    ;;
esac
# Without a desktop the window is shown on Xvfb, which is installed then.
role=run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    role=headless
fi
tools/setup-debian.sh "$role"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j2 --target phcom phcom-sim phcom-cli
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ "$hardware" = 0 ]; then
    args=(--simulate)
fi
if [ "$role" = headless ]; then
    cat >&2 <<'TEXT'
run.sh: no desktop here (DISPLAY is not set), so phcom runs on a virtual display (xvfb-run)
that no screen shows: it works, but you cannot see it. To see the window, run tools/run.sh
in a terminal of a desktop session (or over ssh -X). Ctrl-C ends it.
TEXT
    exec xvfb-run -a build-release/src/app/phcom "${args[@]}"
fi
exec build-release/src/app/phcom "${args[@]}"
