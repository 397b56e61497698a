#!/usr/bin/env bash
# vorthal-cli scan --begin/--end: an empty range, also at the end of the source, is a scan that
# completes; a range past the end of the source or running backwards is refused before the scan.
# Usage: scan_range_test.sh CLI
set -uo pipefail
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/cli_test_lib.sh"

head -c $((1024 * 512)) /dev/zero >"$dir/disk.img"
for sector in 0 500 1024; do
    "$cli" scan "$dir/disk.img" --kind disk --begin $sector --end $sector -o "$dir/empty.info" >"$dir/out.txt" 2>"$dir/err.txt" ||
        { cat "$dir/err.txt"; fail "the empty scan at sector $sector failed"; }
    grep -qx "0 fragment(s)" "$dir/out.txt" || { cat "$dir/out.txt"; fail "the empty scan at $sector found fragments"; }
done
expect_exit 2 "--end 1025 lies past the end of the source (1024)" "$cli" scan "$dir/disk.img" --kind disk --end 1025 -o "$dir/x.info"
expect_exit 2 "--begin 600 lies past the end of the scan (500)" "$cli" scan "$dir/disk.img" --kind disk --begin 600 --end 500 -o "$dir/x.info"
expect_exit 2 "--begin 2000 lies past the end of the scan (1024)" "$cli" scan "$dir/disk.img" --kind disk --begin 2000 -o "$dir/x.info"
[ ! -e "$dir/x.info" ] || fail "a refused range wrote a scan info file"
echo "PASS"
