#!/usr/bin/env bash
# Installs the Debian packages that building and testing Mirvan need (only the missing ones).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libicu-dev libgl-dev
    zlib1g-dev libisal-dev libbz2-dev liblzma-dev libzstd-dev libz-mingw-w64-dev
    gzip bzip2 xz-utils zstd
    libre2-dev unicode-data
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
    xvfb openbox wmctrl x11-utils xdotool
    g++-mingw-w64-x86-64-posix googletest wine64
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The Windows cross build makes RE2 from Debian's source package (scripts/build-re2-mingw.sh):
# apt fetches source packages once a deb-src line for bookworm is there.
if ! grep -rqs '^deb-src .*bookworm\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: %s\n' \
        /usr/share/keyrings/debian-archive-keyring.gpg |
        $sudo tee /etc/apt/sources.list.d/mirvan-deb-src.sources > /dev/null
    $sudo apt-get update
fi
