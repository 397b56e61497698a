#!/usr/bin/env bash
# Builds the scenario images of each seed, then compares on them the files rebuilt from the
# pages alone, with the file-system records, and by tsk_recover (bench/fs_records_compare.py).
# Usage: [ROUNDS=N] bench/fs_records_sweep.sh WORK_DIR SEED [SEED ...]   (images are removed after each
# seed; ROUNDS paired timing rounds per image, 1 by default)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHARED=${VORTHAL_SHARED_DIR:-$ROOT/../shared}
CLI=${VORTHAL_CLI:-$ROOT/build/cli/vorthal-cli}
work=$1
shift
mkdir -p "$work"
for seed in "$@"; do
    images=$work/s$seed
    rm -rf "$images" "$work/s$seed-cmp"
    if [ "$seed" = 1 ]; then
        sh "$SHARED/scenarios/build_reference_set.sh" "$images" >"$work/s$seed-build.log" 2>&1
    else
        python3 "$SHARED/scenarios/make_scenarios.py" build all --out "$images" --seed "$seed" \
            --mdf-dir "$SHARED/data/mdf" >"$work/s$seed-build.log" 2>&1
    fi || { echo "seed $seed: build failed"; continue; }
    python3 "$ROOT/bench/fs_records_compare.py" "$images" "$work/s$seed-cmp" --cli "$CLI" \
        --scorer "$SHARED/scenarios/score.py" --mdf-dir "$SHARED/data/mdf" --rounds "${ROUNDS:-1}" >"$work/s$seed-compare.txt" 2>&1
    echo "seed $seed: $(grep '^files ' "$work/s$seed-compare.txt"); $(grep '^seconds ' "$work/s$seed-compare.txt")"
    rm -f "$images"/*.img
done
