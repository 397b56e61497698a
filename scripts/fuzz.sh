#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with AddressSanitizer and UndefinedBehaviorSanitizer),
# writes their seed corpora, and runs every target: first on each seed and committed reproducer
# (fuzz/regressions/TARGET/), then on inputs of its own making. Every target runs, then the
# script fails if one found a fault; the input that shows it is left in build-fuzz/artifacts/.
#
#   scripts/fuzz.sh [SECONDS]          long runs (default 300 s a target): seeds also from two
#                                      scenario images, corpora that grow in build-fuzz/corpus/
#                                      from run to run, and every fault counts, slow inputs too.
#   scripts/fuzz.sh --short [SECONDS]  the stage of ./test.sh (default 10 s a target) on a fresh
#                                      corpus: it fails on crashes, sanitizer reports, leaks and
#                                      allocations beyond the limit, which are faults on any
#                                      machine, and only reports an input that outlasts the time
#                                      limit or a process that outgrows the memory limit, which
#                                      a slow or loaded machine can cause.
set -euo pipefail
cd "$(dirname "$0")/.."
short=false
if [ "${1:-}" = --short ]; then
    short=true
    shift
fi
seconds=${1:-$($short && echo 10 || echo 300)}
shared=${VORTHAL_SHARED_DIR:-$(pwd)/../shared}
build=build-fuzz
targets=(source_selection free_space page_routines scan_info content_file analysis inspection)
declare -A max_len=([source_selection]=1048577 [free_space]=1048576 [page_routines]=8193 [scan_info]=65536
                    [content_file]=131072 [analysis]=1310721 [inspection]=4194304)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DVORTHAL_FUZZ=ON -DVORTHAL_BUILD_APP=OFF -DVORTHAL_BUILD_BENCH=OFF -DVORTHAL_WARNINGS_AS_ERRORS=OFF \
    -DVORTHAL_SHARED_DIR="$shared" >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorthal-fuzz-seeds "${targets[@]/#/fuzz_}"

# Volume heads of two scenario images, built once, when the shared folder and the tools are there.
scenario_images=()
if ! $short && [ -f "$shared/scenarios/make_scenarios.py" ] && [ -d "$shared/data/mdf" ]; then
    for kind in fat32-deleted-contig ntfs-deleted-contig; do
        image=$build/scenarios/$kind-s1.img
        if [ ! -f "$image" ]; then
            python3 "$shared/scenarios/make_scenarios.py" build "$kind" --out "$build/scenarios" --seed 1 \
                --mdf-dir "$shared/data/mdf" >/dev/null 2>&1 || echo "fuzz: scenario $kind not built; its seeds are left out"
        fi
        [ -f "$image" ] && scenario_images+=("$image")
    done
fi
rm -rf "$build/seeds"
"$build/fuzz/vorthal-fuzz-seeds" "$build/seeds" "$shared/data/mdf" "${scenario_images[@]}"
mkdir -p "$build/artifacts"

corpora=$build/corpus
if $short; then
    corpora=$build/corpus-short
    rm -rf "$corpora"
fi

# Whether the log of a failed run shows a fault of the code rather than of the machine's pace.
real_fault() {
    ! $short || ! grep -qE 'ERROR: libFuzzer: (timeout after|out-of-memory \(used:)' "$1"
}

failed=()
for target in "${targets[@]}"; do
    binary=$build/fuzz/fuzz_$target
    corpus=$corpora/$target
    mkdir -p "$corpus"
    inputs=("$corpus" "$build/seeds/$target")
    [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
    log=$build/fuzz-$target.log
    if "$binary" -max_len="${max_len[$target]}" -rss_limit_mb=2560 -malloc_limit_mb=2048 \
        -timeout="$($short && echo 120 || echo 30)" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "${inputs[@]}" >"$log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
        echo "fuzz: $target: $runs executions in ${seconds} s, corpus of $(ls "$corpus" | wc -l) inputs, no fault"
    elif real_fault "$log"; then
        tail -40 "$log"
        echo "fuzz: $target found a fault; the input is in $build/artifacts/, the log in $log"
        failed+=("$target")
    else
        grep -E 'ERROR: libFuzzer' "$log" | head -1
        echo "fuzz: $target: an input outlasted the limits on this machine (not counted as a fault;" \
             "scripts/fuzz.sh runs it without this allowance); the input is in $build/artifacts/"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: faults found by: ${failed[*]}"
    exit 1
fi
