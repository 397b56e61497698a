#!/usr/bin/env bash
# vorthal-cli extract end to end: a 100-page database put on a disk image as pages 0-35, pages
# 50-99 and a second copy of pages 32-59 (the generated file has zero pages at 36-39), scanned, then the rows listed, written one file per
# fragment and combined (gaps as zero pages, the page-number check), the file name of page 32
# and the log sequence number of page 0, from the source and from the content file; bad input.
# Usage: extract_test.sh CLI MAKE_DATABASE
set -uo pipefail
cli=$1 makedb=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/cli_test_lib.sh"

"$makedb" "$dir/db.mdf" 100 || fail "cannot make the database"
head -c $((16 << 20)) /dev/urandom >"$dir/disk.img"
put() { # put FIRST_PAGE PAGES SECTOR
    dd if="$dir/db.mdf" of="$dir/disk.img" bs=8192 skip="$1" count="$2" status=none conv=notrunc \
        oflag=seek_bytes seek=$(($3 * 512))
}
pages() { # pages FIRST COUNT: those pages of the database
    dd if="$dir/db.mdf" bs=8192 skip="$1" count="$2" status=none
}
put 0 36 2048
put 50 50 8192
put 32 28 20032
"$cli" scan "$dir/disk.img" --kind disk -o "$dir/scan.info" --content "$dir/scan.content" >/dev/null 2>&1 || fail "scan"
saved=(extract "$dir/scan.info" --source "$dir/disk.img" --kind disk)

"$cli" extract "$dir/scan.info" --list >"$dir/list.txt" || fail "--list"
printf '%s\n' $'1\t288\t0\t36\tC:\\Demo\\Data\\demo_shop.mdf(0.78 MB)\t2048\t2624' \
    $'2\t400\t50\t100\t \t8192\t8992' $'3\t224\t32\t60\t \t20032\t20480' >"$dir/list-expected.txt"
diff "$dir/list-expected.txt" "$dir/list.txt" || fail "--list does not show the three rows"
"$cli" extract "$dir/scan.info" --list --rows 3,1 >"$dir/list.txt" || fail "--list --rows"
[ "$(cut -f1 "$dir/list.txt" | tr '\n' ' ')" = "1 3 " ] || { cat "$dir/list.txt"; fail "--rows 3,1 is not rows 1 and 3 in list order"; }

# One file per fragment, named by its start sector.
"$cli" "${saved[@]}" --rows 1-2 --each "$dir/each" >"$dir/out.txt" 2>"$dir/err.txt" || { cat "$dir/err.txt"; fail "--each"; }
grep -qx "提示: 保存完毕" "$dir/err.txt" || { cat "$dir/err.txt"; fail "no 保存完毕"; }
[ "$(ls "$dir/each" | tr '\n' ' ')" = "2048.hex 8192.hex " ] || { ls "$dir/each"; fail "not one file per row"; }
cmp -s <(pages 0 36) "$dir/each/2048.hex" && cmp -s <(pages 50 50) "$dir/each/8192.hex" || fail "the fragment files differ"

# Combined: the gap as zero pages; rows that run back are refused with the check and written
# twice without it.
"$cli" "${saved[@]}" --rows 1,2 --combined "$dir/combined.mdf" >/dev/null 2>&1 || fail "--combined"
cmp -s <(pages 0 36; head -c $((14 * 8192)) /dev/zero; pages 50 50) "$dir/combined.mdf" || fail "the combined file differs"
"$cli" extract "$dir/scan.info" --content "$dir/scan.content" --rows 1,2 --combined "$dir/from-content.mdf" >/dev/null 2>&1 ||
    fail "--combined from the content file"
cmp -s "$dir/combined.mdf" "$dir/from-content.mdf" || fail "the content file gives another combined file"
expect_exit 1 "提示: error,pageid not connectted:32" "$cli" "${saved[@]}" --rows 1,3 --combined "$dir/checked.mdf" --check-pages
[ ! -e "$dir/checked.mdf" ] || fail "the page-number check left a file"
"$cli" "${saved[@]}" --rows 1,3 --combined "$dir/twice.mdf" >/dev/null 2>&1 || fail "--combined without the check"
cmp -s <(pages 0 36; pages 32 28) "$dir/twice.mdf" || fail "the file without the check differs"

# The name in page 32 stops at the first row without it; the log sequence number of page 0.
"$cli" "${saved[@]}" --rows 1,3 --names >"$dir/out.txt" 2>/dev/null || fail "--names"
[ "$(cat "$dir/out.txt")" = "row 1: C:\\Demo\\Data\\demo_shop.mdf
row 3: C:\\Demo\\Data\\demo_shop.mdf" ] || { cat "$dir/out.txt"; fail "--names"; }
"$cli" "${saved[@]}" --rows 2,3 --names >"$dir/out.txt" 2>"$dir/err.txt" || fail "--names from a row without page 32"
[ ! -s "$dir/out.txt" ] && grep -q "row 2 does not hold page 32" "$dir/err.txt" || fail "--names went past row 2"
lsn=$(python3 -c 'import struct,sys; b=open(sys.argv[1],"rb").read(50); a,c,d=struct.unpack_from("<IIH",b,40); print("%08X%08X%04X"%(a,c,d))' "$dir/db.mdf")
"$cli" "${saved[@]}" --lsn >"$dir/out.txt" 2>"$dir/err.txt" || fail "--lsn"
[ "$(cat "$dir/out.txt")" = "row 1: C:\\Demo\\Data\\demo_shop.mdf(0.78 MB) $lsn" ] || { cat "$dir/out.txt"; fail "--lsn"; }
grep -qx "提示: 处理完毕" "$dir/err.txt" || fail "no 处理完毕"

# Bad input; the source is never written.
cp "$dir/disk.img" "$dir/disk.copy"
expect_exit 1 "which is being read" "$cli" "${saved[@]}" --combined "$dir/disk.img"
cmp -s "$dir/disk.img" "$dir/disk.copy" || fail "the source was written"
expect_exit 1 "no row 4: the fragment list has 3 row(s)" "$cli" "${saved[@]}" --rows 2-4 --names
expect_exit 2 "--rows takes row numbers from 1" "$cli" "${saved[@]}" --rows 0 --names
expect_exit 2 "give one of --list" "$cli" "${saved[@]}"
expect_exit 2 "not two" "$cli" "${saved[@]}" --names --lsn
expect_exit 2 "needs --content or --source" "$cli" extract "$dir/scan.info" --names
expect_exit 2 "--check-pages goes with --combined" "$cli" "${saved[@]}" --each "$dir/x" --check-pages

echo "PASS"
