#!/usr/bin/env bash
# Every figure of the tool's speed beside the plain read it cannot avoid, in one run:
#   - the scan of a 2 GiB image at step 1 and step 8 beside dd bs=6M of the image;
#   - the recovery (analysis, second search, check, build) of a 1 GiB database in 20 fragments
#     among 2,000 foreign ones beside dd reading 1 GiB, with the output on tmpfs and on disk
#     (beside dd reading plus dd writing 1 GiB, without and with fsync), and what it asks of the
#     source: requests, MiB and jumps of more than 1 MiB;
#   - with --growth: scan and whole recovery of 1, 2, 4 and 8 GiB sources (peak memory), and the
#     recovery with 20,000 to 2,000,000 fragments in the list;
#   - with --loop (root only): the 2 GiB image as a block device (a loop device reading its file
#     with direct I/O, so that every read reaches the disk) beside dd iflag=direct, and how much
#     of the device the host's page cache holds after each scan (bench/device_cache.py; the
#     script keeps the device open, as the kernel drops a device's cache when its last user
#     closes it).
# Images sit in the page cache; timings are medians of ROUNDS paired runs, ratios the median of
# each round's ratio to the dd of the same round; CPU seconds (user + system, all threads) beside
# them are steadier than wall time on a loaded machine. The load (uptime) is printed before and after.
# With VORTHAL_BENCH_BASELINE=other/vorthal-cli the scans of that build run in the same rounds.
#
#   bench/disk_speed.sh [BUILD_DIR] [ROUNDS] [--growth] [--loop]
#
# Images are built once under $VORTHAL_BENCH_DIR (default /tmp/vorthal-bench; up to 12 GiB with
# --growth) from the shared folder (VORTHAL_SHARED_DIR, default ../shared beside the project);
# tmpfs output goes to $VORTHAL_BENCH_TMPFS (default /dev/shm).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
growth= loop=
for option in "${@:3}"; do
    case $option in
    --growth) growth=--growth ;;
    --loop) loop=1 ;;
    *) echo "unknown option $option" >&2; exit 2 ;;
    esac
done
shared=${VORTHAL_SHARED_DIR:-$root/../shared}
work=${VORTHAL_BENCH_DIR:-/tmp/vorthal-bench}
tmpfs=${VORTHAL_BENCH_TMPFS:-/dev/shm}/vorthal-speed-$$
cli=$build/cli/vorthal-cli
baseline=${VORTHAL_BENCH_BASELINE:-}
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

# One recovery run of the benchmark (3 iterations); prints "s requests MiB jumps peakMiB lines cpu_s
# backward-jumps jumped-GiB".
recover_run() {
    local output=$1 json
    json=$(VORTHAL_BENCH_DIR=$work VORTHAL_BENCH_OUTPUT=$output "$recover_bench" \
        --benchmark_filter=recover --benchmark_format=json 2>/dev/null)
    python3 -c '
import json, sys
b = json.loads(sys.stdin.read())["benchmarks"][0]
if b.get("error_occurred"):
    sys.exit("recover benchmark failed: " + b.get("error_message", ""))
print("%.3f %d %.0f %d %.1f %d %.2f %d %.2f" % (b["real_time"] / 1000, b["source_requests"], b["source_MiB"],
      b["source_jumps_over_1MiB"], b["peak_rss_MiB"], b["fragment_lines"], b["process_cpu_ms"] / 1000,
      b["source_backward_jumps"], b["source_jumped_GiB"]))' <<< "$json"
}

echo "load before: $(uptime)"
echo "build: $build"
echo

# --- the scan ---------------------------------------------------------------------------------
# Paired rounds of dd and the scans (step 1 and 8, this build and the baseline) of one source;
# prints a dd row and a row a scan. With a device as the source, the MiB of it that the page cache
# holds after each scan (the device's cache is dropped before each run).
# scan_section SOURCE TITLE DD_OPTION...
scan_section() {
    local source=$1 title=$2 device= d dc a p c key
    shift 2
    [[ -b $source ]] && device=1
    local -a dd_s=() dd_c=() keys=()
    local -A walls=() ratios=() cpus=() peaks=() kept=() tools=([this]=$cli)
    [[ -n $baseline ]] && tools[baseline]=$baseline
    for tool in this baseline; do
        [[ -n ${tools[$tool]:-} ]] && keys+=("$tool step 1" "$tool step 8")
    done
    for ((round = 1; round <= rounds; round++)); do
        [[ -n $device ]] && blockdev --flushbufs "$source"
        read -r d _ dc < <(measure dd if="$source" of=/dev/null bs=6M status=none "$@")
        dd_s+=("$d") dd_c+=("$dc")
        for key in "${keys[@]}"; do
            [[ -n $device ]] && blockdev --flushbufs "$source"
            read -r a p c < <(measure "${tools[${key%% *}]}" scan "$source" --kind disk --step "${key##* }" \
                -o "$tmpfs/scan.info")
            walls[$key]+="$a " ratios[$key]+="$(ratio "$a" "$d") " cpus[$key]+="$c " peaks[$key]=$p
            if [[ -n $device ]]; then kept[$key]+="$(python3 "$root/bench/device_cache.py" "$source") "; fi
        done
    done
    echo "== $title, median of $rounds paired rounds"
    printf '%-32s %7s s %29s  cpu %5s s\n' "dd bs=6M $*" "$(median "${dd_s[@]}")" "" "$(median "${dd_c[@]}")"
    for key in "${keys[@]}"; do
        # shellcheck disable=SC2086 # the lists are words by design
        printf '%-32s %7s s  x%-5s of dd (rounds %s)  cpu %5s s  peak %s MiB%s\n' "scan, $key" \
            "$(median ${walls[$key]})" "$(median ${ratios[$key]})" "$(spread ${ratios[$key]})" \
            "$(median ${cpus[$key]})" "${peaks[$key]}" \
            "${device:+  page cache $(median ${kept[$key]}) MiB}"
    done
    echo
}

cat "$scan_image" > /dev/null
scan_section "$scan_image" "scan of $(basename "$scan_image") ($(($(stat -c %s "$scan_image") / 1048576)) MiB, page cache)"

if [[ -n $loop ]]; then
    if [[ $(id -u) != 0 ]] || ! device=$(losetup --find --show --read-only --direct-io=on "$scan_image" 2>/dev/null); then
        echo "== loop device: skipped (needs root and losetup)"
        echo
    else
        trap 'losetup -d "$device"; rm -rf "$tmpfs" "$work/speed-out" "$work/speed-write.bin"' EXIT
        exec {held}< "$device"
        scan_section "$device" "scan of $device (the same image, read by the loop device with direct I/O)" iflag=direct
        exec {held}<&-
        losetup -d "$device"
        trap 'rm -rf "$tmpfs" "$work/speed-out" "$work/speed-write.bin"' EXIT
    fi
fi

# --- the recovery of 1 GiB ---------------------------------------------------------------------
recover_run "$tmpfs/large.mdf" > /dev/null # builds the image on the first run
cat "$recover_image" > /dev/null
dd1=() ddw=() ddf=() qf=() rt=() rd=() qt=() qd=() cd=() ct=()
for ((round = 1; round <= rounds; round++)); do
    read -r d _ dc < <(measure dd if="$recover_image" of=/dev/null bs=6M count=171 status=none)
    read -r t requests mib jumps peak lines tc backward jumped < <(recover_run "$tmpfs/large.mdf")
    rm -f "$tmpfs/large.mdf"
    read -r w _ < <(measure dd if=/dev/zero of="$work/speed-write.bin" bs=6M count=171 status=none)
    rm -f "$work/speed-write.bin"
    # The recovery makes its file durable before it takes its name: the write with fsync is its match.
    read -r wf _ < <(measure dd if=/dev/zero of="$work/speed-write.bin" bs=6M count=171 conv=fsync status=none)
    rm -f "$work/speed-write.bin"
    read -r k _ < <(recover_run "$work/speed-out.mdf")
    rm -f "$work/speed-out.mdf"
    dd1+=("$d") ddw+=("$w") ddf+=("$wf") rt+=("$t") rd+=("$k") cd+=("$dc") ct+=("$tc")
    qt+=("$(ratio "$t" "$d")") qd+=("$(ratio "$k" "$(awk -v a="$d" -v b="$w" 'BEGIN { print a + b }')")")
    qf+=("$(ratio "$k" "$(awk -v a="$d" -v b="$wf" 'BEGIN { print a + b }')")")
done
echo "== recovery of a 1 GiB database in 20 fragments among $((lines - 20)) others, median of $rounds paired rounds"
printf '%-32s %7s s %29s  cpu %5s s\n' "dd read 1 GiB (bs=6M)" "$(median "${dd1[@]}")" "" "$(median "${cd[@]}")"
printf '%-32s %7s s\n' "dd write 1 GiB to disk (bs=6M)" "$(median "${ddw[@]}")"
printf '%-32s %7s s\n' "dd write 1 GiB, conv=fsync" "$(median "${ddf[@]}")"
printf '%-32s %7s s  x%-5s of dd read (rounds %s)  cpu %5s s  peak %s MiB\n' "recover, output on tmpfs" \
    "$(median "${rt[@]}")" "$(median "${qt[@]}")" "$(spread "${qt[@]}")" "$(median "${ct[@]}")" "$peak"
printf '%-32s %7s s  x%-5s of dd read + dd write (rounds %s)\n' "recover, output on disk" \
    "$(median "${rd[@]}")" "$(median "${qd[@]}")" "$(spread "${qd[@]}")"
printf '%-32s %7s    x%-5s of dd read + dd write conv=fsync (rounds %s)\n' "" "" "$(median "${qf[@]}")" "$(spread "${qf[@]}")"
printf '%-32s %7s requests, %s MiB, %s jumps over 1 MiB (%s backwards, %s GiB in all) per recovery\n' \
    "asked of the source" "$requests" "$mib" "$jumps" "$backward" "$jumped"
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
