#!/usr/bin/env bash
# The floor check on small trees: it passes a tree whose includes point down, and fails one whose
# include climbs a floor and one whose folders on one floor include each other, naming the line.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() { # make_tree DIR: two floors, `low/` under `high/`, and `side/` beside `high/`
    mkdir -p "$1/low" "$1/high" "$1/side" "$1/tests"
    cat >"$1/README.md" <<'TABLE'
| floor | folder | what |
|---|---|---|
| 1 | `low/` | the ground |
| 2 | `high/`, `side/` | above it |
TABLE
    printf '#pragma once\n' >"$1/low/ground.h"
    printf '#include "low/ground.h"\n#include "high/roof.h"\n' >"$1/high/roof.h"
    printf '#include "low/ground.h"\n' >"$1/side/wing.h"
    printf '#include "high/roof.h"\n#include "side/wing.h"\n' >"$1/tests/any_test.cpp"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

make_tree "$work/sound"
python3 "$check" "$work/sound" || fail "a tree whose includes point down was refused"

make_tree "$work/climbing"
printf '#pragma once\n#include "high/roof.h"\n' >"$work/climbing/low/ground.h"
if python3 "$check" "$work/climbing" 2>"$work/climbing.err"; then fail "a climbing include passed"; fi
grep -q 'low/ground.h:2: low/ (floor 1) includes high/ (floor 2)' "$work/climbing.err" ||
    fail "the climbing include is not named: $(cat "$work/climbing.err")"

make_tree "$work/sideways"
printf '#include "high/roof.h"\n' >>"$work/sideways/side/wing.h"
if python3 "$check" "$work/sideways" 2>"$work/sideways.err"; then fail "an include between folders of one floor passed"; fi
grep -q 'side/wing.h:2: side/ (floor 2) includes high/ (floor 2)' "$work/sideways.err" ||
    fail "the sideways include is not named: $(cat "$work/sideways.err")"

mkdir -p "$work/no-table"
printf '# nothing\n' >"$work/no-table/README.md"
if python3 "$check" "$work/no-table" 2>/dev/null; then fail "a README without floors passed"; fi
echo "floor check: sound tree passes, climbing and sideways includes fail"
