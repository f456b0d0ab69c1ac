#!/usr/bin/env bash
# Installs what is missing, builds Mirvan and starts it with the example configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target Mirvan
exec build/src/app/Mirvan "$@"
