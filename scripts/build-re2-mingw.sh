#!/usr/bin/env bash
# Builds RE2 for 64-bit Windows (MinGW-w64, the project's toolchain file) from Debian's source
# package and installs the static library into PREFIX (default build-win/_deps/re2), where the
# Windows build finds it (-DMIRVAN_RE2_PREFIX). Debian has no MinGW package of RE2. A second run
# finds the installed library and does nothing.
#
#   scripts/build-re2-mingw.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${1:-$root/build-win/_deps/re2}
if [ -f "$prefix/lib/libre2.a" ] && [ -f "$prefix/include/re2/re2.h" ]; then exit 0; fi
work=$(dirname "$prefix")/re2-build
mkdir -p "$work"
cd "$work"
source_dir=$(find . -maxdepth 1 -type d -name 're2-*' | head -n 1)
if [ -z "$source_dir" ]; then
    # The source package as Debian 12 has it (apt-get source needs a deb-src line, see
    # scripts/install-deps.sh); only its upstream tarball is used.
    apt-get source --download-only re2
    tar xf re2_*.orig.tar.*
    source_dir=$(find . -maxdepth 1 -type d -name 're2-*' | head -n 1)
fi
# Debian's source leaves out the generated Unicode tables: they are made from the Unicode data of
# the unicode-data package, as Debian's own build does.
if [ ! -f "$source_dir/re2/unicode_groups.cc" ]; then
    (
        cd "$source_dir"
        sed -i 's|^_UNICODE_DIR = .*|_UNICODE_DIR = "/usr/share/unicode"|' re2/unicode.py
        perl re2/make_perl_groups.pl > re2/perl_groups.cc
        python3 re2/make_unicode_casefold.py > re2/unicode_casefold.cc
        python3 re2/make_unicode_groups.py > re2/unicode_groups.cc
    )
fi
cmake -S "$source_dir" -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" > build.log
cmake --build build -j "${MIRVAN_JOBS:-2}" >> build.log
cmake --install build >> build.log
echo "RE2 for Windows installed in $prefix"
