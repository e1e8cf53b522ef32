#!/usr/bin/env bash
# Installs what phcom needs to build, run and test on Debian 12, as root (or with sudo).
# Installs nothing when everything is there already.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev # Qt 6 Widgets and Serial Port
    fonts-noto-cjk                            # the window's Chinese texts
    xvfb xauth                                # running the window without a desktop
    mbpoll                                    # a Modbus master that is not ours, for tests
    libmodbus-dev                             # the peer in the benchmarks
    clang libclang-rt-14-dev                  # fuzz targets and sanitizers
)

missing=()
for p in "${packages[@]}"; do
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
