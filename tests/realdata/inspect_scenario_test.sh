#!/usr/bin/env bash
# Pages removed on purpose from a database on a disk image: after vorthal-cli recover, the
# inspection of the rebuilt file names exactly those pages, on the table and index that own
# them, and calls every other table whole; the recover report carries the same inspection.
# Usage: inspect_scenario_test.sh CLI SHARED_DIR
set -uo pipefail
cli=$1 shared=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$shared/scenarios/make_scenarios.py" ] || skip "no scenario generator under $shared"
original=$shared/data/mdf/db08.mdf
[ -f "$original" ] || skip "no $original"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 "$shared/scenarios/make_scenarios.py" build bench-large --out "$dir" --seed 3 --mdf "$original" \
    --set size_mib=64 --set n_mdf=1 >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; fail "the scenario could not be built"; }
"$cli" inspect "$original" --json >"$dir/original.json" || fail "inspect of the original"

# Zero two data pages of Orders and one page of a nonclustered index of Customers where they lie
# on the image; the pages chosen are written to removed.json.
python3 - "$original" "$dir/original.json" "$dir/bench-large-s3.json" "$dir/bench-large-s3.img" \
    "$dir/removed.json" <<'PY' || fail "could not remove the pages"
import json, struct, sys
original, inspection, truth, image, removed_path = sys.argv[1:]
data = open(original, "rb").read()
tables = {t["schema"] + "." + t["name"]: t for t in json.load(open(inspection))["tables"]}
extents = json.load(open(truth))["files"][0]["extents"]

def unit(table, index_id):
    index = next(i for i in tables[table]["indexes"] if i["index_id"] == index_id)
    return next(u["id"] for u in index["allocation_units"] if u["type"] == 1)

def pages_of(unit_id, page_type):
    found = []
    for n in range(len(data) // 8192):
        head = data[n * 8192:n * 8192 + 96]
        header_unit = (struct.unpack_from("<H", head, 6)[0] << 48) | (struct.unpack_from("<I", head, 24)[0] << 16)
        if header_unit == unit_id and head[1] == page_type and struct.unpack_from("<I", head, 32)[0] == n:
            found.append(n)
    return found

def on_image(page):
    for e in extents:
        start = page * 8192 - e["file_offset"]
        if 0 <= start and start + 8192 <= e["sectors"] * 512:
            return e["start_sector"] * 512 + start
    return None  # split between two extents: not used

choice = {"dbo.Orders": (1, pages_of(unit("dbo.Orders", 1), 1)[2:4]),
          "dbo.Customers": (2, pages_of(unit("dbo.Customers", 2), 2)[:1])}
removed = {}
with open(image, "r+b") as disk:
    for table, (index_id, pages) in choice.items():
        assert pages, table
        for page in pages:
            offset = on_image(page)
            assert offset is not None, page
            disk.seek(offset)
            disk.write(bytes(8192))
        removed[table] = {"index_id": index_id, "pages": pages}
json.dump(removed, open(removed_path, "w"))
PY

"$cli" recover "$dir/bench-large-s3.img" --kind disk -o "$dir/out" --report "$dir/report.json" >"$dir/recover.log" 2>&1 \
    || { cat "$dir/recover.log"; fail "recover"; }
rebuilt=$(ls "$dir"/out/*.mdf | head -1)
"$cli" inspect "$rebuilt" --json >"$dir/rebuilt.json" || fail "inspect of the rebuilt file"
grep -q "Lost pages in dbo.Orders: 2 of 60 (zero 2); 830 rows recorded" "$dir/recover.log" \
    || { cat "$dir/recover.log"; fail "recover does not name the lost pages of Orders"; }
python3 - "$dir/removed.json" "$dir/rebuilt.json" "$dir/report.json" <<'PY' || fail "the lost pages are not where they were removed"
import json, sys
removed = json.load(open(sys.argv[1]))
rebuilt = json.load(open(sys.argv[2]))
report = json.load(open(sys.argv[3]))["files"][0]["inspection"]
assert report["tables"] == rebuilt["tables"], "the report's inspection differs from inspect's"
for table in rebuilt["tables"]:
    name = table["schema"] + "." + table["name"]
    lost = {(i["index_id"], l["page"], l["condition"]) for i in table["indexes"]
            for u in i["allocation_units"] for l in u["lost"]}
    if name in removed:
        expected = {(removed[name]["index_id"], p, "zero") for p in removed[name]["pages"]}
        assert lost == expected, (name, lost, expected)
        assert not table["whole"]
    else:
        assert not lost and table["whole"], (name, lost)
print("lost pages on the right tables:", removed)
PY
