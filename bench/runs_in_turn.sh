#!/usr/bin/env bash
# Whole processes run in turn, ROUNDS times, each round in a fresh random order, so that no
# command always follows another (whose freed memory it would find still at hand, see the
# README on fresh pages); prints each one's median wall, user and system time and largest peak.
#   bench/runs_in_turn.sh ROUNDS "LABEL|COMMAND" ...
# e.g. with F=/tmp/mirvan-bench-corpus-400mb-4:
#   bench/runs_in_turn.sh 9 "zstd|zstd -q -dc $F/*.zst" \
#       "merge|build/src/merge/mirvan-merge +Cfg:$F/bench.ini --counts --sort 0 $F/*.zst"
set -euo pipefail
rounds=$1
shift
specs=("$@")
declare -A wall user sys peak
times=$(mktemp)
trap 'rm -f "$times"' EXIT
for ((r = 0; r < rounds; r++)); do
    mapfile -t order < <(printf '%s\n' "${!specs[@]}" | shuf)
    for i in "${order[@]}"; do
        label=${specs[$i]%%|*}
        command=${specs[$i]#*|}
        /usr/bin/time -f '%e %U %S %M' -o "$times" bash -c "$command > /dev/null"
        read -r e u s m < <(tail -1 "$times")
        wall[$label]+="$e "
        user[$label]+="$u "
        sys[$label]+="$s "
        peak[$label]+="$m "
    done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
for spec in "${specs[@]}"; do
    label=${spec%%|*}
    printf '%-12s wall %6s s  user %6s s  system %6s s  peak %5d MB   (walls: %s)\n' "$label" \
        "$(echo "${wall[$label]}" | median)" "$(echo "${user[$label]}" | median)" \
        "$(echo "${sys[$label]}" | median)" \
        "$(($(echo "${peak[$label]}" | tr ' ' '\n' | grep -v '^$' | sort -n | tail -1) / 1024))" "${wall[$label]}"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
