#!/usr/bin/env bash
# Every figure of the tool's speed beside the plain read it cannot avoid, in one run:
#   - the scan of a 2 GiB image at step 1 and step 8 beside dd bs=6M of the image;
#   - the recovery (analysis, second search, check, build) of a 1 GiB database in 20 fragments
#     among 2,000 foreign ones beside dd reading 1 GiB, with the output on tmpfs and on disk
#     (beside dd reading plus dd writing 1 GiB), and what it asks of the source: requests,
#     MiB and jumps of more than 1 MiB;
#   - with --growth: scan and whole recovery of 1, 2, 4 and 8 GiB sources (peak memory), and the
#     recovery with 20,000 to 2,000,000 fragments in the list.
# Images sit in the page cache; timings are medians of ROUNDS paired runs, ratios the median of
# each round's ratio to the dd of the same round; CPU seconds (user + system, all threads) beside
# them are steadier than wall time on a loaded machine. The load (uptime) is printed before and after.
#
#   bench/disk_speed.sh [BUILD_DIR] [ROUNDS] [--growth]
#
# Images are built once under $VORTHAL_BENCH_DIR (default /tmp/vorthal-bench; up to 12 GiB with
# --growth) from the shared folder (VORTHAL_SHARED_DIR, default ../shared beside the project);
# tmpfs output goes to $VORTHAL_BENCH_TMPFS (default /dev/shm).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
growth=${3:-}
shared=${VORTHAL_SHARED_DIR:-$root/../shared}
work=${VORTHAL_BENCH_DIR:-/tmp/vorthal-bench}
tmpfs=${VORTHAL_BENCH_TMPFS:-/dev/shm}/vorthal-speed-$$
cli=$build/cli/vorthal-cli
recover_bench=$build/bench/vorthal_recover_bench
scan_image=$work/bench-large-s1.img
recover_image=$work/recover-1gib.img

for tool in "$cli" "$recover_bench"; do
    [[ -x $tool ]] || { echo "no $tool: build vorthal-cli and vorthal_recover_bench first" >&2; exit 1; }
done
mkdir -p "$work" "$tmpfs"
trap 'rm -rf "$tmpfs" "$work/speed-out" "$work/speed-write.bin"' EXIT

if [[ ! -f $scan_image ]]; then
    echo "building $scan_image ..." >&2
    python3 "$shared/scenarios/make_scenarios.py" build bench-large --out "$work" --seed 1 \
        --mdf-dir "$shared/data/mdf" >&2
fi

# Wall seconds, peak memory (MiB) and CPU seconds (user + system) of a command, "S M C".
measure() {
    local report start end
    report=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -f '%M %U %S' -o "$report" "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    printf '%s %s\n' "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')" \
        "$(awk 'END { printf "%.1f %.2f", $1 / 1024, $2 + $3 }' "$report")"
    rm -f "$report"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

# One recovery run of the benchmark (3 iterations); prints "s requests MiB jumps peakMiB lines cpu_s".
recover_run() {
    local output=$1 json
    json=$(VORTHAL_BENCH_DIR=$work VORTHAL_BENCH_OUTPUT=$output "$recover_bench" \
        --benchmark_filter=recover --benchmark_format=json 2>/dev/null)
    python3 -c '
import json, sys
b = json.loads(sys.stdin.read())["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("recover benchmark failed: " + b.get("error_message", ""))
print("%.3f %d %.0f %d %.1f %d %.2f" % (b["real_time"] / 1000, b["source_requests"], b["source_MiB"],
      b["source_jumps_over_1MiB"], b["peak_rss_MiB"], b["fragment_lines"], b["process_cpu_ms"] / 1000))' <<< "$json"
}

echo "load before: $(uptime)"
echo "build: $build"
echo

# --- the scan -----------------------------------------------------------------------------------
cat "$scan_image" > /dev/null
dd_s=() s1=() s8=() r1=() r8=() c1=() c8=() cd=()
for ((round = 1; round <= rounds; round++)); do
    read -r d _ dc < <(measure dd if="$scan_image" of=/dev/null bs=6M status=none)
    read -r a peak1 ac < <(measure "$cli" scan "$scan_image" --kind disk --step 1 -o "$tmpfs/scan1.info")
    read -r b peak8 bc < <(measure "$cli" scan "$scan_image" --kind disk --step 8 -o "$tmpfs/scan8.info")
    dd_s+=("$d") s1+=("$a") s8+=("$b") r1+=("$(ratio "$a" "$d")") r8+=("$(ratio "$b" "$d")")
    cd+=("$dc") c1+=("$ac") c8+=("$bc")
done
echo "== scan of $(basename "$scan_image") ($(($(stat -c %s "$scan_image") / 1048576)) MiB, page cache), median of $rounds paired rounds"
printf '%-32s %7s s %29s  cpu %5s s\n' "dd bs=6M" "$(median "${dd_s[@]}")" "" "$(median "${cd[@]}")"
printf '%-32s %7s s  x%-5s of dd (rounds %s)  cpu %5s s  peak %s MiB\n' "scan step 1" "$(median "${s1[@]}")" \
    "$(median "${r1[@]}")" "$(spread "${r1[@]}")" "$(median "${c1[@]}")" "$peak1"
printf '%-32s %7s s  x%-5s of dd (rounds %s)  cpu %5s s  peak %s MiB\n' "scan step 8" "$(median "${s8[@]}")" \
    "$(median "${r8[@]}")" "$(spread "${r8[@]}")" "$(median "${c8[@]}")" "$peak8"
echo

# --- the recovery of 1 GiB ---------------------------------------------------------------------
recover_run "$tmpfs/large.mdf" > /dev/null # builds the image on the first run
cat "$recover_image" > /dev/null
dd1=() ddw=() rt=() rd=() qt=() qd=() cd=() ct=()
for ((round = 1; round <= rounds; round++)); do
    read -r d _ dc < <(measure dd if="$recover_image" of=/dev/null bs=6M count=171 status=none)
    read -r t requests mib jumps peak lines tc < <(recover_run "$tmpfs/large.mdf")
    rm -f "$tmpfs/large.mdf"
    read -r w _ < <(measure dd if=/dev/zero of="$work/speed-write.bin" bs=6M count=171 status=none)
    rm -f "$work/speed-write.bin"
    read -r k _ < <(recover_run "$work/speed-out.mdf")
    rm -f "$work/speed-out.mdf"
    dd1+=("$d") ddw+=("$w") rt+=("$t") rd+=("$k") cd+=("$dc") ct+=("$tc")
    qt+=("$(ratio "$t" "$d")") qd+=("$(ratio "$k" "$(awk -v a="$d" -v b="$w" 'BEGIN { print a + b }')")")
done
echo "== recovery of a 1 GiB database in 20 fragments among $((lines - 20)) others, median of $rounds paired rounds"
printf '%-32s %7s s %29s  cpu %5s s\n' "dd read 1 GiB (bs=6M)" "$(median "${dd1[@]}")" "" "$(median "${cd[@]}")"
printf '%-32s %7s s\n' "dd write 1 GiB to disk (bs=6M)" "$(median "${ddw[@]}")"
printf '%-32s %7s s  x%-5s of dd read (rounds %s)  cpu %5s s  peak %s MiB\n' "recover, output on tmpfs" \
    "$(median "${rt[@]}")" "$(median "${qt[@]}")" "$(spread "${qt[@]}")" "$(median "${ct[@]}")" "$peak"
printf '%-32s %7s s  x%-5s of dd read + dd write (rounds %s)\n' "recover, output on disk" \
    "$(median "${rd[@]}")" "$(median "${qd[@]}")" "$(spread "${qd[@]}")"
printf '%-32s %7s requests, %s MiB, %s jumps over 1 MiB (per recovery)\n' "asked of the source" \
    "$requests" "$mib" "$jumps"
echo

if [[ $growth == --growth ]]; then
    # --- growth with the source: 1, 2, 4, 8 GiB (four copies of the 2 GiB image) ---------------
    big=$work/bench-large-x4.img
    if [[ ! -f $big ]]; then
        echo "building $big ..." >&2
        cat "$scan_image" "$scan_image" "$scan_image" "$scan_image" > "$big.part" && mv "$big.part" "$big"
    fi
    cat "$big" > /dev/null
    echo "== growth with the source (prefixes of $(basename "$big"), page cache), median of $rounds rounds"
    printf '%-8s %9s %9s %7s %9s %9s %7s %9s\n' size "dd s" "scan8 s" "x dd" "peak MiB" "recover s" "x dd" "peak MiB"
    for gib in 1 2 4 8; do
        sectors=$((gib * 2097152))
        gd=() gs=() gr=() gq=() gx=()
        for ((round = 1; round <= rounds; round++)); do
            read -r d _ < <(measure dd if="$big" of=/dev/null bs=6M count=$(((gib * 1024 + 5) / 6)) status=none)
            read -r a speak _ < <(measure "$cli" scan "$big" --kind disk --step 8 --end "$sectors" -o "$tmpfs/g.info")
            rm -rf "$tmpfs/g-out"
            read -r b rpeak _ < <(measure "$cli" recover "$big" --kind disk --step 8 --end "$sectors" -o "$tmpfs/g-out")
            gd+=("$d") gs+=("$a") gr+=("$b") gq+=("$(ratio "$a" "$d")") gx+=("$(ratio "$b" "$d")")
        done
        rm -rf "$tmpfs/g-out"
        printf '%-8s %9s %9s %7s %9s %9s %7s %9s\n' "$gib GiB" "$(median "${gd[@]}")" "$(median "${gs[@]}")" \
            "$(median "${gq[@]}")" "$speak" "$(median "${gr[@]}")" "$(median "${gx[@]}")" "$rpeak"
    done
    echo

    # --- growth with the fragment list --------------------------------------------------------
    echo "== recovery of the 1 GiB database with more fragments in the list (output on tmpfs), median of $rounds rounds"
    printf '%-12s %10s %9s\n' fragments "recover s" "peak MiB"
    for total in 20000 200000 2000000; do
        gt=()
        for ((round = 1; round <= rounds; round++)); do
            read -r t _ _ _ fpeak _ < <(VORTHAL_BENCH_FOREIGN=$((total - 2000)) recover_run "$tmpfs/large.mdf")
            rm -f "$tmpfs/large.mdf"
            gt+=("$t")
        done
        printf '%-12s %10s %9s\n' "$total" "$(median "${gt[@]}")" "$fpeak"
    done
    echo
fi

echo "load after: $(uptime)"
