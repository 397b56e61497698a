#!/usr/bin/env bash
# vorthal-cli inspect end to end: usage and files that are no database (exit 2 and 1 with one
# line), and, when the shared folder holds the real files, a Northwind file in text and JSON.
# Usage: inspect_test.sh CLI SHARED_DIR
set -uo pipefail
cli=$1 shared=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
expect_exit() {
    local status=$1 part=$2
    shift 2
    "$@" >"$dir/out.txt" 2>"$dir/err.txt"
    local got=$?
    [ $got = "$status" ] || { cat "$dir/err.txt"; fail "$* exited $got, not $status"; }
    [ "$(wc -l <"$dir/err.txt")" = 1 ] || { cat "$dir/err.txt"; fail "$*: not one line on standard error"; }
    grep -qF -- "$part" "$dir/err.txt" || { cat "$dir/err.txt"; fail "$*: no '$part' on standard error"; }
}

expect_exit 2 "see vorthal-cli inspect --help" "$cli" inspect
expect_exit 2 "see vorthal-cli inspect --help" "$cli" inspect a.mdf --bogus
expect_exit 1 "cannot open $dir/none.mdf" "$cli" inspect "$dir/none.mdf"
head -c 1048576 /dev/urandom >"$dir/noise.mdf"
expect_exit 1 "no database catalogue could be read" "$cli" inspect "$dir/noise.mdf"
: >"$dir/empty.mdf"
expect_exit 1 "no database catalogue could be read" "$cli" inspect "$dir/empty.mdf"

northwind=$shared/data/mdf/db08.mdf
[ -f "$northwind" ] || { echo "SKIP: no $northwind (the cases without it passed)"; exit 77; }
"$cli" inspect "$northwind" >"$dir/text.txt" 2>"$dir/err.txt" || { cat "$dir/err.txt"; fail "inspect exited non-zero"; }
grep -qx "dbo.Orders: 830 rows, 60 pages, 0 pages lost" "$dir/text.txt" || { cat "$dir/text.txt"; fail "no Orders line"; }
grep -qx "All 13 tables are whole." "$dir/text.txt" || fail "no verdict line"
head -1 "$dir/text.txt" | grep -q "^Database: C:\\\\DBS\\\\NORTHWND.MDF, version 655" || fail "no database line"
"$cli" inspect "$northwind" --json >"$dir/inspect.json" || fail "inspect --json exited non-zero"
python3 - "$dir/inspect.json" <<'PY' || fail "the JSON does not describe Northwind"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["database"]["version"] == 655 and report["problems"] == []
tables = {t["schema"] + "." + t["name"]: t for t in report["tables"]}
assert len(tables) == 13, tables.keys()
orders = tables["dbo.Orders"]
assert (orders["rows"], orders["pages"], orders["lost_pages"], orders["whole"]) == (830, 60, 0, True), orders
assert sum(i["pages"] for i in orders["indexes"]) == 60
PY
echo "PASS"
