#!/usr/bin/env bash
# vorthal-cli over a source that fails like a dying disk, made real with FUSE: a 264-page
# database on a disk image whose sectors fail to read in two ranges (8 and 16 sectors), and a
# source that stops answering. Every readable page comes back byte for byte, only the pages
# that hold an unreadable sector are lost (zero pages, named in the report), every unreadable
# sector the scan examines is logged, and a source that stops answering ends the run with a
# clear message.
# Usage: bad_media_test.sh CLI FAILING_SOURCE MAKE_DATABASE
set -uo pipefail
cli=$1 failing=$2 makedb=$3
export PATH="$PATH:/usr/sbin:/sbin"
command -v fusermount3 >/dev/null || { echo "SKIP: fusermount3 is not installed"; exit 77; }
[ -r /dev/fuse ] && [ -w /dev/fuse ] || { echo "SKIP: /dev/fuse cannot be used here"; exit 77; }
dir=$(mktemp -d)
daemon=
unmount() {
    [ -n "$daemon" ] || return 0
    fusermount3 -u -z "$dir/mnt" 2>/dev/null
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    daemon=
}
trap 'unmount; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/mnt"

# mount_failing ARGS...: shows $dir/disk.img as $dir/mnt/disk.img with the given failures.
mount_failing() {
    unmount
    "$failing" "$dir/disk.img" "$dir/mnt" "$@" 2>"$dir/fuse.txt" &
    daemon=$!
    for _ in $(seq 50); do
        [ -f "$dir/mnt/disk.img" ] && return 0
        kill -0 "$daemon" 2>/dev/null || break
        sleep 0.1
    done
    cat "$dir/fuse.txt"
    echo "SKIP: this machine cannot mount a FUSE file system"
    exit 77
}

# The database at sector 2048 of a 16 MiB disk image; page p lies at sector 2048 + 16p.
"$makedb" "$dir/db.mdf" 264 || fail "cannot make the database"
truncate -s 16M "$dir/disk.img"
dd if="$dir/db.mdf" of="$dir/disk.img" bs=512 seek=2048 conv=notrunc status=none
page_sector() { echo $((2048 + 16 * $1)); }

# 8 sectors inside page 50 (its header stays readable), 16 sectors across pages 200 and 201.
mount_failing --fail "$(($(page_sector 50) + 4)):8" --fail "$(($(page_sector 200) + 8)):16"
"$cli" recover "$dir/mnt/disk.img" --kind disk --step 1 -o "$dir/out" --report "$dir/report.json" \
    >"$dir/recover.txt" 2>"$dir/recover-err.txt"
status=$?
[ $status = 0 ] || { cat "$dir/recover.txt" "$dir/recover-err.txt"; fail "recover over failing ranges exited $status"; }
rebuilt=$dir/out/demo_shop.mdf
[ -f "$rebuilt" ] || { cat "$dir/recover.txt"; fail "no rebuilt file"; }
[ "$(stat -c %s "$rebuilt")" = "$(stat -c %s "$dir/db.mdf")" ] || fail "the rebuilt file has another length"
# Page by page: the three pages with an unreadable sector are zero, every other one is the original.
lost=()
for page in $(seq 0 263); do
    if cmp -s <(dd if="$rebuilt" bs=8192 skip="$page" count=1 status=none) \
              <(dd if="$dir/db.mdf" bs=8192 skip="$page" count=1 status=none); then
        continue
    fi
    cmp -s <(dd if="$rebuilt" bs=8192 skip="$page" count=1 status=none) <(head -c 8192 /dev/zero) \
        || fail "page $page is neither the original nor a zero page"
    lost+=("$page")
done
[ "${lost[*]}" = "50 200 201" ] || fail "lost pages ${lost[*]}, expected 50 200 201"
named=$(python3 -c '
import json, sys
runs = json.load(open(sys.argv[1]))["files"][0]["provenance"]["not_copied"]
print(" ".join(str(r["first_page"] + k) for r in runs if r["origin"] == "unreadable" for k in range(r["pages"])))
' "$dir/report.json")
[ "$named" = "50 200 201" ] || { cat "$dir/report.json"; fail "the report names unreadable pages '$named', not 50 200 201"; }
grep -qF "unreadable pages, written as zeros: 50, 200-201" "$dir/recover.txt" || { cat "$dir/recover.txt"; fail "no unreadable pages line"; }
# The scan examines every sector at step 1: each unreadable one is logged once as a candidate
# position, the page header inside a run as a page of the run.
for sector in $(seq $(($(page_sector 50) + 4)) $(($(page_sector 50) + 11))) \
              $(seq $(($(page_sector 200) + 8)) $(($(page_sector 200) + 23))); do
    grep -qE "^(512error|8192error)1sec$sector\$" "$dir/recover-err.txt" || fail "sector $sector is not logged"
done
echo "recover over failing ranges: 24 unreadable sectors, 3 pages lost (50, 200, 201), 261 of 264 pages identical"

# A source that stops answering at page 100: the scan ends with a clear message, not never.
mount_failing --hang "$(page_sector 100):1"
"$cli" scan "$dir/mnt/disk.img" --kind disk -o "$dir/hang.info" --read-timeout 2 \
    >"$dir/hang.txt" 2>"$dir/hang-err.txt" &
scan=$!
for _ in $(seq 600); do
    grep -q "stopped answering" "$dir/hang-err.txt" && break
    sleep 0.1
done
grep -q "stopped answering: no reply within 2 s" "$dir/hang-err.txt" || { cat "$dir/hang-err.txt"; fail "no message after 60 s"; }
# The read still waits in the kernel until the device goes away; then the tool exits.
unmount
wait "$scan"
status=$?
[ $status = 1 ] || { cat "$dir/hang-err.txt"; fail "the scan of a silent source exited $status, not 1"; }
tail -1 "$dir/hang-err.txt" | grep -q "^vorthal-cli scan: .*disk.img stopped answering" || { cat "$dir/hang-err.txt"; fail "the last line is not the message"; }
echo "PASS"
