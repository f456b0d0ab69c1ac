#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests: once in a normal build (whose
# Debian package is then installed, started and purged again), once under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer, and once cross-built for
# Windows under Wine (compared with the normal build where both should agree).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== Build and test (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVAN_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Debian package: build, install, run, purge"
scripts/package-test.sh build

echo "== Build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRVAN_SANITIZE=ON -DMIRVAN_BENCH=OFF -DMIRVAN_WERROR=ON
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")

echo "== ThreadSanitizer: the line table's work on threads and mirvan-merge"
# The tests that split work over threads (loading, arranging, rules, decompression, the time
# strip) and the merge program's; the small randomised histories run on one thread and are left
# to the other stages.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVAN_TSAN=ON -DMIRVAN_GUI=OFF \
    -DMIRVAN_BENCH=OFF -DMIRVAN_WERROR=ON
cmake --build build-tsan -j "$jobs" --target core_tests mirvan-merge merge_tests merge_follow_tests merge_bad_input_tests
threaded='LineTableTest.*:FollowTest.*:LineTableArrangement.*:Collation.*:AutoFieldsTest.*:LogFileReading.*'
threaded+=':HistogramTableTest.*:TimeGotoTableTest.*:CompressedTable.*:Texts/*:ParallelWork.*:EncodingTest.*'
threaded+=':PatternTableTest.*-LineTableArrangement.VisibilityChanges*:LineTableArrangement.WithATimeColumnAndRecords'
(
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
    build-tsan/tests/core_tests --gtest_filter="$threaded" --gtest_brief=1
    cd build-tsan && ctest --output-on-failure -j "$jobs" -R '^merge'
)

echo "== Cross build for Windows (MinGW-w64) and test under Wine"
# The core, its tests and mirvan-merge; Debian has no Qt for MinGW, nor RE2 (built from its
# Debian source package once).
scripts/build-re2-mingw.sh "$PWD/build-win/_deps/re2"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVAN_GUI=OFF -DMIRVAN_BENCH=OFF -DMIRVAN_WERROR=ON \
    -DMIRVAN_PORTABLE_BUILD="$PWD/build" -DMIRVAN_RE2_PREFIX="$PWD/build-win/_deps/re2"
cmake --build build-win -j "$jobs"
(cd build-win && ctest --output-on-failure -j "$jobs")

echo "== Fuzzing the parsers of outside input (libFuzzer, ASan + UBSan)"
scripts/fuzz.sh

echo "== All tests passed"
