#!/usr/bin/env bash
# vorthal-cli scan --resume: a scan killed with SIGKILL at random moments and resumed each time
# ends with the same fragments as a scan that ran through (the scan info files are compared
# line by line after deciphering: each line starts with a random byte). Prints the number of
# kills survived.
# Usage: resume_test.sh CLI MAKE_DATABASE [KILLS]
# Kills go on until KILLS (40) or four minutes; a slow or loaded machine (sanitizer builds on a
# shared CI runner) passes with fewer, but never with fewer than eight.
set -uo pipefail
cli=$1 makedb=$2 wanted_kills=${3:-40} minimum_kills=8
dir=$(mktemp -d)
scan_pid=
trap '[ -n "$scan_pid" ] && kill -9 "$scan_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
sleep_ms() { sleep "$(($1 / 1000)).$(printf %03d $(($1 % 1000)))"; }

# 192 MiB of random bytes with a database in pieces: a piece that starts the file, pieces out of
# order, two runs that join across a gap, and a second copy of the whole file.
"$makedb" "$dir/db.mdf" 400 || fail "cannot make the database"
head -c $((192 << 20)) /dev/urandom >"$dir/disk.img"
put() { # put FIRST_PAGE PAGES SECTOR
    dd if="$dir/db.mdf" of="$dir/disk.img" bs=8192 skip="$1" count="$2" status=none conv=notrunc \
        oflag=seek_bytes seek=$(($3 * 512))
}
put 0 100 100000
put 100 100 40000
put 200 50 150008
put 260 140 $((150008 + 16 * 60))
put 0 400 170000
put 0 60 300000

decipher=$(cd "$(dirname "$0")/../../scripts" && pwd)/decipher_scan_info.py
decipher() { python3 "$decipher" "$1"; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Kills land at random moments inside a scan's own duration on this machine, whatever its speed:
# the shortest of three scans that run through (the first may still wait on the image's writeback),
# lowered again whenever a fresh scan finishes before its kill.
through_ms=
for _ in 1 2 3; do
    through_start=$(now_ms)
    "$cli" scan "$dir/disk.img" --kind disk --step 1 -o "$dir/through.info" >/dev/null 2>&1 || fail "the scan that runs through"
    elapsed=$(($(now_ms) - through_start))
    [ -z "$through_ms" ] || [ $elapsed -lt "$through_ms" ] && through_ms=$elapsed
done
decipher "$dir/through.info" >"$dir/through.txt"
[ "$(wc -l <"$dir/through.txt")" -ge 4 ] || { cat "$dir/through.txt"; fail "too few fragments to compare"; }
[ ! -e "$dir/through.info.checkpoint" ] || fail "a finished scan left its checkpoint"

# Resuming without a checkpoint, or with other options, is refused.
"$cli" scan "$dir/disk.img" --kind disk --step 1 -o "$dir/none.info" --resume >/dev/null 2>"$dir/err.txt" && fail "resume without a checkpoint"
grep -q "no checkpoint to resume from" "$dir/err.txt" || { cat "$dir/err.txt"; fail "no reason for a missing checkpoint"; }

kills=0 rounds=0
start=$SECONDS
while [ $kills -lt "$wanted_kills" ] && [ $((SECONDS - start)) -lt 240 ]; do
    rounds=$((rounds + 1))
    rm -f "$dir/resumed.info" "$dir/resumed.info.checkpoint"
    while :; do
        resume=()
        [ -e "$dir/resumed.info.checkpoint" ] && resume=(--resume)
        scan_start=$(now_ms)
        "$cli" scan "$dir/disk.img" --kind disk --step 1 -o "$dir/resumed.info" --checkpoint-every 0 "${resume[@]}" \
            >/dev/null 2>"$dir/err.txt" &
        scan_pid=$!
        delay_ms=$((5 + RANDOM % (through_ms + 1)))
        sleep_ms $delay_ms
        if kill -9 "$scan_pid" 2>/dev/null; then
            wait "$scan_pid" 2>/dev/null
            scan_pid=
            kills=$((kills + 1))
            # Killed after the scan info file was saved and its checkpoint removed: finished.
            [ -e "$dir/resumed.info" ] && [ ! -e "$dir/resumed.info.checkpoint" ] && break
            continue
        fi
        wait "$scan_pid"
        status=$?
        scan_pid=
        [ $status = 0 ] || { cat "$dir/err.txt"; fail "a resumed scan exited $status"; }
        elapsed=$(($(now_ms) - scan_start))
        [ ${#resume[@]} = 0 ] && [ $elapsed -lt "$through_ms" ] && through_ms=$elapsed
        break
    done
    decipher "$dir/resumed.info" >"$dir/resumed.txt"
    diff "$dir/through.txt" "$dir/resumed.txt" >/dev/null || { diff "$dir/through.txt" "$dir/resumed.txt"; fail "round $rounds: the resumed scan found other fragments"; }
    [ ! -e "$dir/resumed.info.checkpoint" ] || fail "a finished scan left its checkpoint"
done

# A checkpoint of another scan is not taken for this one.
"$cli" scan "$dir/disk.img" --kind disk --step 1 -o "$dir/other.info" --checkpoint-every 0 >/dev/null 2>&1 &
scan_pid=$!
sleep_ms $((10 + through_ms / 2))
kill -9 "$scan_pid" 2>/dev/null && wait "$scan_pid" 2>/dev/null
scan_pid=
if [ -e "$dir/other.info.checkpoint" ]; then
    "$cli" scan "$dir/disk.img" --kind disk --step 8 -o "$dir/other.info" --resume >/dev/null 2>"$dir/err.txt" && fail "a checkpoint of step 1 resumed a scan of step 8"
    grep -q "the checkpoint was kept for step 1, this scan has 8" "$dir/err.txt" || { cat "$dir/err.txt"; fail "no reason for another scan's checkpoint"; }
fi

[ $kills -ge $minimum_kills ] || fail "only $kills kills in the time allowed"
echo "kills survived: $kills in $rounds rounds, every resumed scan found the same $(wc -l <"$dir/through.txt") fragments"
echo "PASS"
