#!/usr/bin/env bash
# vorthal-cli never writes its source: an output that is the image being read, or a folder on a
# file system of the device being read, is refused before anything is written; and sources that
# cannot be written at all (a read-only loop device, a 0444 image read by an ordinary user) scan.
# Usage: source_guard_test.sh CLI
set -uo pipefail
cli=$1
export PATH="$PATH:/usr/sbin:/sbin"
dir=$(mktemp -d)
chmod 755 "$dir"
cleanup() {
    [ -n "${mounted:-}" ] && umount "$dir/mnt"
    [ -n "${loop:-}" ] && losetup -d "$loop"
    [ -n "${roloop:-}" ] && losetup -d "$roloop"
    rm -rf "$dir"
}
trap cleanup EXIT
. "$(dirname "$0")/cli_test_lib.sh"

# unchanged FILE: FILE still holds the bytes it was made with.
unchanged() { cmp -s "$1" "$dir/pattern" || fail "$1 was changed"; }

head -c 1048576 /dev/urandom >"$dir/pattern"
cp "$dir/pattern" "$dir/t1.img"
expect_exit 1 "refused to write $dir/t1.img" "$cli" scan "$dir/t1.img" --kind disk -o "$dir/t1.img"
unchanged "$dir/t1.img"
expect_exit 1 "refused to write $dir/t1.img" "$cli" scan "$dir/t1.img" --kind disk -o "$dir/x.info" --content "$dir/t1.img"
unchanged "$dir/t1.img"
[ ! -e "$dir/x.info" ] || fail "the scan info file was written before the refusal"
ln "$dir/t1.img" "$dir/hard.img"
expect_exit 1 "refused to write $dir/hard.img" "$cli" scan "$dir/t1.img" --kind disk -o "$dir/hard.img"
unchanged "$dir/t1.img"
"$cli" scan "$dir/t1.img" --kind disk -o "$dir/x.info" >/dev/null 2>&1 || fail "a scan with an output elsewhere"

if [ "$(id -u)" != 0 ]; then
    echo "PASS (devices skipped: they need root)"
    exit 0
fi

# A read-only loop device scans; a recovery from a writable one refuses an output folder on the
# file system mounted from it, and makes no folder there.
if command -v mkfs.ext2 >/dev/null && roloop=$(losetup -r -f --show "$dir/t1.img" 2>/dev/null); then
    "$cli" scan "$roloop" --kind disk -o "$dir/ro.info" >"$dir/out.txt" 2>&1 || { cat "$dir/out.txt"; fail "scan of a read-only loop device"; }
    truncate -s 8M "$dir/volume.img" && mkfs.ext2 -q "$dir/volume.img" || fail "mkfs.ext2"
    loop=$(losetup -f --show "$dir/volume.img") || fail "losetup"
    mkdir "$dir/mnt" && mount -t ext2 "$loop" "$dir/mnt" && mounted=1 || fail "mount"
    expect_exit 1 "refused to write $dir/mnt/rebuilt" "$cli" recover "$loop" --kind disk -o "$dir/mnt/rebuilt"
    [ ! -e "$dir/mnt/rebuilt" ] || fail "the output folder was made on the source"
    expect_exit 1 "refused to write $dir/mnt/scan.info" "$cli" scan "$dir/volume.img" --kind disk -o "$dir/mnt/scan.info"
else
    echo "loop devices skipped: this machine gives none"
fi

# A 0444 image, read by an ordinary user who could not open it for writing.
if command -v setpriv >/dev/null; then
    cp "$dir/pattern" "$dir/ro.img" && chmod 0444 "$dir/ro.img"
    mkdir "$dir/nobody" && chmod 777 "$dir/nobody"
    setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" scan "$dir/ro.img" --kind disk -o "$dir/nobody/ro.info" \
        >"$dir/out.txt" 2>&1 || { cat "$dir/out.txt"; fail "scan of a 0444 image by an ordinary user"; }
fi
echo "PASS"
