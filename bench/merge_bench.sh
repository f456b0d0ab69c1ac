#!/usr/bin/env bash
# Whole-process times of mirvan-merge beside sort and grep on the benchmark corpus, and the peak
# memory of arranging beside the file bytes.
#   bench/merge_bench.sh [BUILD_DIR] [MB]
set -euo pipefail
build=${1:-build}
mb=${2:-1000}
folder=/tmp/mirvan-bench-corpus-${mb}mb-4
if [ ! -f "$folder/service-d.log" ]; then
    "$build/bench/line_table_bench" --mb "$mb" --runs 1 --no-reference > /dev/null
fi
files=("$folder"/service-*.log)
merge="$build/src/merge/mirvan-merge"
cfg="+Cfg:$folder/bench.ini"
tab=$(printf '\t')
text="checksum mismatch"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() { # runs a command three times and prints the median of its wall times in seconds
    # Output goes to a file: with /dev/null as output grep stops at its first match.
    for _ in 1 2 3; do
        local t0 t1
        t0=$(date +%s.%N)
        "$@" > "$folder/merge_bench.out"
        t1=$(date +%s.%N)
        awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
    done | median
}

cat "${files[@]}" > /dev/null
echo "corpus: ${files[*]} ($(du -cm "${files[@]}" | tail -1 | cut -f1) MB), LC_ALL=${LC_ALL:-}"
m_sort=$(timeit "$merge" "$cfg" --order 3 --sort 1 "${files[@]}")
r_sort=$(timeit sort -f -t "$tab" -k1,1 "${files[@]}")
m_level=$(timeit "$merge" "$cfg" --order 4 --sort 1 "${files[@]}")
r_level=$(timeit sort -f -t "$tab" -k2,2 "${files[@]}")
m_search=$(timeit "$merge" "$cfg" --search "$text" "${files[@]}")
r_search=$(timeit grep -F "$text" "${files[@]}")
printf 'mirvan-merge --order 3 --sort 1   %8.2f s\n' "$m_sort"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'sort -f -t TAB -k1,1              %8.2f s   ratio %s\n' "$r_sort" "$(ratio "$m_sort" "$r_sort")"
printf 'mirvan-merge --order 4 --sort 1   %8.2f s\n' "$m_level"
printf 'sort -f -t TAB -k2,2 (level)      %8.2f s   ratio %s\n' "$r_level" "$(ratio "$m_level" "$r_level")"
printf 'mirvan-merge --search TEXT        %8.2f s\n' "$m_search"
printf 'grep -F TEXT                      %8.2f s   ratio %s\n' "$r_search" "$(ratio "$m_search" "$r_search")"
# Peak resident set of arranging, beside the bytes of the files, per line.
peak_kb=$(/usr/bin/time -f '%M' "$merge" "$cfg" --order 3 --sort 1 "${files[@]}" 2>&1 > "$folder/merge_bench.out" | tail -1)
bytes=$(cat "${files[@]}" | wc -c)
lines=$(cat "${files[@]}" | wc -l)
printf 'peak resident of --order 3 --sort 1: %s MB, %s bytes a line beside the file bytes\n' \
    "$((peak_kb / 1024))" "$(awk -v p="$peak_kb" -v b="$bytes" -v n="$lines" 'BEGIN { printf "%.1f", (p * 1024 - b) / n }')"
rm -f "$folder/merge_bench.out"
