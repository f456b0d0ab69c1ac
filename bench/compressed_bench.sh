#!/usr/bin/env bash
# Loading compressed logs beside the formats' own decompressors, whole processes in the same run:
# mirvan-merge --counts on four gzip files against `zcat FILES > /dev/null`, on the same files in
# zstd against `zstd -dc FILES > /dev/null`, and the plain files; wall time (median of three) and
# peak resident memory, with the ratios to the decompressor and the memory beside the text.
#   bench/compressed_bench.sh [BUILD_DIR] [MB]      (MB: the four files' text together)
set -euo pipefail
build=${1:-build}
mb=${2:-400}
folder=/tmp/mirvan-bench-corpus-${mb}mb-4
if [ ! -f "$folder/service-d.log" ]; then
    "$build/bench/line_table_bench" --mb "$mb" --runs 1 --no-reference > /dev/null
fi
plain=("$folder"/service-?.log)
for f in "${plain[@]}"; do
    [ -f "$f.gz" ] || gzip -6 -c "$f" > "$f.gz"
    [ -f "$f.zst" ] || zstd -q -3 -c "$f" > "$f.zst"
done
gz=("${plain[@]/%/.gz}")
zst=("${plain[@]/%/.zst}")
merge="$build/src/merge/mirvan-merge"
# The bench configuration's columns and time stamps; no sorting, so that loading is measured.
cfg="+Cfg:$folder/bench.ini"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Prints "SECONDS CPU_SECONDS PEAK_KB": the median wall time of three runs, the median of their
# processor time (user and system) and the largest peak of them.
measure() {
    local out="$folder/compressed_bench.time" runs="$folder/compressed_bench.runs"
    : > "$runs"
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %U %S %M' -o "$out" "$@" > /dev/null
        tail -1 "$out" | awk '{ print $1, $2 + $3, $4 }' >> "$runs"
    done
    local result
    result="$(cut -d' ' -f1 "$runs" | median) $(cut -d' ' -f2 "$runs" | median) $(cut -d' ' -f3 "$runs" | sort -n | tail -1)"
    # Before the result: its reader goes on to the next command at once.
    rm -f "$out" "$runs"
    echo "$result"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat "${plain[@]}" "${gz[@]}" "${zst[@]}" > /dev/null
bytes=$(cat "${plain[@]}" | wc -c)
lines=$(cat "${plain[@]}" | wc -l)
echo "corpus: 4 files, $((bytes >> 20)) MB of text, $lines lines; gzip -6 $(du -cm "${gz[@]}" | tail -1 | cut -f1) MB," \
     "zstd -3 $(du -cm "${zst[@]}" | tail -1 | cut -f1) MB; $(nproc) cores"
read -r t_zcat c_zcat m_zcat < <(measure zcat "${gz[@]}")
read -r t_mgz c_mgz m_mgz < <(measure "$merge" "$cfg" --counts --sort 0 "${gz[@]}")
read -r t_zstd c_zstd m_zstd < <(measure zstd -q -dc "${zst[@]}")
read -r t_mzst c_mzst m_mzst < <(measure "$merge" "$cfg" --counts --sort 0 "${zst[@]}")
read -r t_plain c_plain m_plain < <(measure "$merge" "$cfg" --counts --sort 0 "${plain[@]}")
# Peak memory beside the text, per line.
beside() { awk -v p="$1" -v b="$bytes" -v n="$lines" 'BEGIN { printf "%.1f", (p * 1024 - b) / n }'; }
row() { printf '%-44s %6s s %6s s CPU %5s MB' "$1" "$2" "$3" "$(($4 / 1024))"; }
echo "command                                        wall       processor   peak"
row "zcat FILES.gz > /dev/null" "$t_zcat" "$c_zcat" "$m_zcat"; echo
row "mirvan-merge --counts --sort 0 FILES.gz" "$t_mgz" "$c_mgz" "$m_mgz"
printf '   to zcat: wall %s, processor %s; %s bytes a line beside the text\n' \
    "$(ratio "$t_mgz" "$t_zcat")" "$(ratio "$c_mgz" "$c_zcat")" "$(beside "$m_mgz")"
row "zstd -dc FILES.zst > /dev/null" "$t_zstd" "$c_zstd" "$m_zstd"; echo
row "mirvan-merge --counts --sort 0 FILES.zst" "$t_mzst" "$c_mzst" "$m_mzst"
printf '   to zstd -dc: wall %s, processor %s; %s bytes a line beside the text\n' \
    "$(ratio "$t_mzst" "$t_zstd")" "$(ratio "$c_mzst" "$c_zstd")" "$(beside "$m_mzst")"
row "mirvan-merge --counts --sort 0 FILES (plain)" "$t_plain" "$c_plain" "$m_plain"
printf '   %s bytes a line beside the text\n' "$(beside "$m_plain")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
