#!/usr/bin/env bash
# Whole-process figures of mirvan-merge with the installed default configuration on the five
# common layouts (default_config_bench writes them), beside lnav and cat on the same files, in
# one run: wall, system and processor time and the peak resident memory per line beside the text.
#   bench/default_config_bench.sh [BUILD_DIR] [MB_EACH] [RUNS]
set -euo pipefail
build=${1:-build}
mb=${2:-160}
runs=${3:-3}
folder=/tmp/mirvan-bench-layouts-${mb}mb
"$build/bench/default_config_bench" --mb "$mb" --runs 1 > /dev/null
files=("$folder"/syslog.log "$folder"/access.log "$folder"/java.log "$folder"/json.log "$folder"/logfmt.log)
merge="$build/src/merge/mirvan-merge"
cfg="+Cfg:$(cd "$(dirname "$0")/.." && pwd)/examples/Mirvan.ini"
bytes=$(cat "${files[@]}" | wc -c)
lines=$(cat "${files[@]}" | wc -l)
echo "corpus: $((bytes >> 20)) MB, $lines lines in $folder; $cfg"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Prints the medians of wall, system and user seconds and the peak resident KB of a command.
measure() {
    local i out
    for ((i = 0; i < runs; ++i)); do
        /usr/bin/time -f '%e %S %U %M' -o "$folder/time.out" "$@" > /dev/null 2> "$folder/err.out" || true
        cat "$folder/time.out"
    done > "$folder/times.out"
    out=""
    for col in 1 2 3 4; do out+="$(awk -v c=$col '{print $c}' "$folder/times.out" | median) "; done
    echo "$out"
}
row() { # name, wall, system, user, peak KB, reference wall
    awk -v n="$1" -v w="$2" -v s="$3" -v u="$4" -v p="$5" -v r="$6" -v b="$bytes" -v l="$lines" 'BEGIN {
        printf "%-52s %7.2f s  system %6.2f s  user %6.2f s  peak %6d MiB = text %+.0f B/line", n, w, s, u, p / 1024, (p * 1024 - b) / l
        if (r > 0) printf "  ratio to lnav %.2f", w / r
        printf "\n" }'
}
cat "${files[@]}" > /dev/null
ref=0
if command -v lnav > /dev/null; then
    # lnav keeps its settings under HOME (and where XDG_CONFIG_HOME points): give it a folder of its own.
    mkdir -p "$folder/lnav-home"
    read -r w s u p <<< "$(cd "$folder/lnav-home" && measure env HOME="$folder/lnav-home" XDG_CONFIG_HOME="$folder/lnav-home" lnav -n -c ';SELECT count(*) FROM all_logs' "${files[@]}")"
    ref=$w
    row "lnav -n -c ';SELECT count(*) FROM all_logs'" "$w" "$s" "$u" "$p" 0
fi
read -r w s u p <<< "$(measure "$merge" "$cfg" --counts "${files[@]}")"
row "mirvan-merge --counts" "$w" "$s" "$u" "$p" "$ref"
read -r w s u p <<< "$(measure "$merge" "$cfg" --counts --sort 1 "${files[@]}")"
row "mirvan-merge --counts --sort 1" "$w" "$s" "$u" "$p" "$ref"
read -r w s u p <<< "$(measure "$merge" "$cfg" --counts --sort 0 "${files[@]}")"
row "mirvan-merge --counts --sort 0 (no arranging)" "$w" "$s" "$u" "$p" "$ref"
read -r w s u p <<< "$(measure cat "${files[@]}")"
row "cat" "$w" "$s" "$u" "$p" "$ref"
rm -f "$folder"/time.out "$folder"/times.out "$folder"/err.out
