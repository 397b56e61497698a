#!/usr/bin/env bash
# A generated database of more than one PFS interval (9,000 pages: PFS pages 1 and 8,088, four
# objects) written in three pieces out of order on a raw disk image of random bytes, recovered
# by vorthal-cli byte for byte.
# Usage: large_database_test.sh CLI MAKE_DATABASE
set -uo pipefail
cli=$1 makedb=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/cli_test_lib.sh"

"$makedb" "$dir/db.mdf" 9000 || fail "cannot make a database of 9000 pages"
[ "$(stat -c %s "$dir/db.mdf")" = $((9000 * 8192)) ] || fail "the database is not 9000 pages long"
head -c $((96 << 20)) /dev/urandom >"$dir/disk.img"
put() { # put FIRST_PAGE PAGES SECTOR
    dd if="$dir/db.mdf" of="$dir/disk.img" bs=8192 skip="$1" count="$2" status=none conv=notrunc \
        oflag=seek_bytes seek=$(($3 * 512))
}
put 0 3000 120000
put 3000 3000 2048
put 6000 3000 60000
"$cli" recover "$dir/disk.img" --kind disk -o "$dir/out" >"$dir/recover.txt" 2>&1 \
    || { cat "$dir/recover.txt"; fail "recover"; }
cmp "$dir/db.mdf" "$dir/out/demo_shop.mdf" || fail "the rebuilt file differs from the original"
echo "PASS"
