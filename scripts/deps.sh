#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking Quorvelin needs.
# Packages already present are skipped; on a system without apt it names what to install.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format
    libicu-dev nlohmann-json3-dev libasio-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-svg-dev libgl-dev libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev
    xvfb xauth openbox xdotool x11-utils fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "This is not a Debian-like system. Please install the equivalents of:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
