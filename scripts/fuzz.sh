#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with AddressSanitizer and UndefinedBehaviorSanitizer),
# writes their seed corpora, replays every corpus and the committed reproducers, then runs each
# target for a while. An input that crashes, hangs or asks for too much memory stops the run;
# it is left in build-fuzz/artifacts/. The corpora grow in build-fuzz/corpus/ from run to run.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 300; ./test.sh runs each for 12)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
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
if [ -f "$shared/scenarios/make_scenarios.py" ] && [ -d "$shared/data/mdf" ]; then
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

for target in "${targets[@]}"; do
    binary=$build/fuzz/fuzz_$target
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    inputs=("$corpus" "$build/seeds/$target")
    [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
    common=(-max_len="${max_len[$target]}" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30
            -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1)
    log=$build/fuzz-$target.log
    if ! "$binary" "${common[@]}" -runs=0 "${inputs[@]}" >"$log" 2>&1 ||
       ! "$binary" "${common[@]}" -max_total_time="$seconds" "${inputs[@]}" >>"$log" 2>&1; then
        tail -40 "$log"
        echo "fuzz: $target found a fault; the input is in $build/artifacts/"
        exit 1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    echo "fuzz: $target: $runs executions in ${seconds} s, corpus of $(ls "$corpus" | wc -l) inputs, no fault"
done
