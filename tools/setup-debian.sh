#!/usr/bin/env bash
# Installs the Debian 12 packages that one use of phcom needs, as root (or with sudo).
# Installs nothing when everything is there already.
#
#   tools/setup-debian.sh ROLE...
#
#   run       build and run phcom: compiler, CMake, Ninja, Qt 6, the CJK font, libmosquitto
#   headless  run, and Xvfb to show the window where there is no desktop
#   test      run, and mbpoll, ser2net, python3-pymodbus and its serial part, mosquitto,
#             mosquitto-clients, libmodbus and openssl for the test suite
#   fuzz      run, and clang with its runtimes for the fuzz targets
#   package   run, and the tools that build and check the Debian package (tools/package.sh)
#   ci        test, fuzz and package, and clang-format, for .ci/run
#   bench     run, and libmodbus with pkg-config and mosquitto for the benchmarks' peers
set -euo pipefail

usage() {
    sed -n '5,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

run=(
    g++ cmake ninja-build
    qt6-base-dev qt6-serialport-dev libgl-dev # Qt 6 Widgets and Serial Port
    qt6-charts-dev libqt6opengl6-dev          # the trend chart (its CMake package needs Qt6OpenGL)
    qt6-l10n-tools qt6-tools-dev              # translations: lupdate, lrelease, Qt6LinguistTools
    fonts-noto-cjk                            # the window's Chinese texts
    libmosquitto-dev                          # publishing readings to an MQTT broker
    qt6-translations-l10n                     # Qt's own buttons and file dialogs in Chinese
    libqt6sql6-sqlite libqt6sql6-psql         # the records library (SQLite) and the team's
                                              # (PostgreSQL)
)
headless=("${run[@]}" xvfb xauth)            # xvfb-run
test=("${run[@]}" mbpoll                      # a Modbus master that is not ours
    ser2net python3-pymodbus                  # network peers not ours: a serial device server
                                              # (RTU over TCP), a Modbus TCP server
    python3-serial-asyncio                    # pymodbus's serial master (not pulled in by it)
    mosquitto mosquitto-clients               # an MQTT broker, mosquitto_sub to read it back
    pkg-config libmodbus-dev                  # a libmodbus RTU slave on the scan tests' bus
    openssl                                   # certificates for the mqtts:// tests' broker
    postgresql)                               # the team records library's server
fuzz=("${run[@]}" clang libclang-rt-14-dev)  # libFuzzer and clang's sanitizers
package=("${run[@]}" dpkg-dev file            # CPack's DEB generator, dpkg-shlibdeps
    desktop-file-utils appstream)             # desktop-file-validate, appstreamcli
ci=("${test[@]}" "${fuzz[@]}" "${package[@]}" clang-format) # clang-format: the layout check
bench=("${run[@]}" pkg-config libmodbus-dev mbpoll # the peers the benchmarks measure against
    mosquitto)                                # the broker the publishing benchmark sends to

[ $# -gt 0 ] || usage
packages=()
for role in "$@"; do
    case "$role" in
    run) packages+=("${run[@]}") ;;
    headless) packages+=("${headless[@]}") ;;
    test) packages+=("${test[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    package) packages+=("${package[@]}") ;;
    ci) packages+=("${ci[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    *)
        echo "setup-debian.sh: unknown role $role" >&2
        usage
        ;;
    esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
