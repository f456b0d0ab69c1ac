#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang in build-fuzz and runs each one for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>, under AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's leak detection. A crash, a leak, a sanitizer report
# or a failed check of a target fails the run; the input that did it is kept in
# build-fuzz/artifacts and its output in build-fuzz/logs.
#
#   scripts/fuzz.sh [TARGET...]     all targets, or the named ones (e.g. log_lines)
#   MIRVAN_FUZZ_SECONDS=N           seconds per target (default 8)
#   scripts/fuzz.sh --replay FILE   runs one input again: a file of fuzz/corpus/<target>/, or
#                                   an artifact build-fuzz/artifacts/<target>-crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-14 libclang-rt-14-dev

seconds=${MIRVAN_FUZZ_SECONDS:-8}
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz

mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVAN_FUZZ=ON -DMIRVAN_GUI=OFF -DMIRVAN_TESTS=OFF \
    -DMIRVAN_BENCH=OFF -DMIRVAN_WERROR=ON > "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/artifacts" "$build/logs" "$build/tmp"
export TMPDIR=$PWD/$build/tmp

if [ "${1:-}" = "--replay" ]; then
    input=$2
    target=$(basename "$(dirname "$input")")
    if [ ! -x "$build/fuzz/fuzz_$target" ]; then
        target=$(basename "$input")
        target=${target%%-*}
    fi
    exec "$build/fuzz/fuzz_$target" "$input"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

failed=()
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
    work=$build/corpus/$target
    rm -rf "$work"
    mkdir -p "$work"
    log=$build/logs/$target.log
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
        -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
        "$work" "fuzz/corpus/$target" > "$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, $cov"
    else
        echo "fuzz $target: FAILED (output in $log)"
        tail -n 60 "$log"
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed: ${failed[*]}"
    exit 1
fi
