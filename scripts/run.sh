#!/usr/bin/env bash
# Installs what is missing, builds Mirvan and starts it with its default configuration: on the
# files given, or without arguments on the example logs of several formats, merged by time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Mirvan
if [ $# -eq 0 ]; then
    # The examples were written in UTC: so their stamps with and without a zone interleave.
    TZ=UTC exec build/src/app/Mirvan examples/logs/*.log
fi
exec build/src/app/Mirvan "$@"
