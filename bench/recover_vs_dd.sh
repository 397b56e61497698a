#!/usr/bin/env bash
# The recovery of an image by two builds of vorthal-cli, side by side with dd reading the image:
# PAIRS rounds, each a dd and both recoveries in alternating order, then the median of each (wall
# time and CPU time, user + system) and its ratio to dd, and the machine's load before and after.
#
#   bench/recover_vs_dd.sh IMAGE CLI_BEFORE CLI_AFTER [PAIRS]
#
# The image stays in the page cache between runs (it is read once first), so the figures compare
# the work of the two builds, not the disk.
set -euo pipefail

image=$1 before=$2 after=$3 pairs=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$image" > /dev/null

# Prints "wall cpu" in seconds for one command.
timed() {
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" > /dev/null 2>&1 || true
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/time"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(uptime)"
dd_wall=() before_wall=() before_cpu=() after_wall=() after_cpu=()
for ((round = 1; round <= pairs; round++)); do
    read -r wall _ < <(timed dd if="$image" of=/dev/null bs=6M)
    dd_wall+=("$wall")
    order=(before after)
    ((round % 2 == 0)) && order=(after before)
    for which in "${order[@]}"; do
        cli=$before
        [[ $which == after ]] && cli=$after
        rm -rf "$work/out"
        read -r wall cpu < <(timed "$cli" recover "$image" -o "$work/out")
        if [[ $which == before ]]; then before_wall+=("$wall") before_cpu+=("$cpu"); else after_wall+=("$wall") after_cpu+=("$cpu"); fi
        echo "round $round $which: wall $wall s, cpu $cpu s"
    done
done
echo "load after: $(uptime)"
dd=$(median "${dd_wall[@]}")
for which in before after; do
    if [[ $which == before ]]; then wall=$(median "${before_wall[@]}") cpu=$(median "${before_cpu[@]}"); else wall=$(median "${after_wall[@]}") cpu=$(median "${after_cpu[@]}"); fi
    awk -v w="$wall" -v c="$cpu" -v d="$dd" -v n="$which" \
        'BEGIN { printf "%-6s median wall %.2f s (x%.2f of dd %.2f s), cpu %.2f s\n", n, w, w / d, d, c }'
done
