#!/usr/bin/env bash
# vorthal-cli COMMAND --help for every command that vorthal-cli --help lists: its own usage and
# an explanation of every option its usage line names, with nothing done and exit status 0,
# wherever --help stands; a usage error points at the command's help; the README shows an
# example of every command.
# Usage: help_test.sh CLI README
set -uo pipefail
cli=$1 readme=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/cli_test_lib.sh"

"$cli" --help >"$dir/help.txt" || fail "vorthal-cli --help"
# The commands are the lines under "Commands:" that start with two blanks and a name.
commands=$(sed -n '/^Commands:/,/^$/p' "$dir/help.txt" | grep -oP '^  \K[a-z]+(?= )')
for known in info scan recover inspect; do
    echo "$commands" | grep -qx "$known" || fail "vorthal-cli --help lists '$(echo $commands)', not $known"
done

for command in $commands; do
    "$cli" "$command" --help >"$dir/$command.txt" 2>"$dir/err.txt" || { cat "$dir/err.txt"; fail "$command --help"; }
    head -1 "$dir/$command.txt" | grep -q "^Usage: vorthal-cli $command " || fail "$command --help does not start with its usage"
    "$cli" "$command" -h | cmp -s - "$dir/$command.txt" || fail "$command -h differs from $command --help"
    # Every option in the command's usage lines has a line of its own under Options.
    usage=$(sed -n "/^  $command /,/^        [a-z]/p" "$dir/help.txt" | grep -v '^        [a-z]')
    for option in $(echo "$usage" | grep -oE '(^| |\[|\(|\|)(-o|--[a-z-]+)' | grep -oE -- '-o|--[a-z-]+' | sort -u); do
        sed -n '/^Options:/,$p' "$dir/$command.txt" | grep -qE -- "^  $option( |$)" ||
            fail "$command --help does not explain $option"
    done
    grep -qE "^  -h, --help +show this text" "$dir/$command.txt" || fail "$command --help does not list --help"
    grep -qE "vorthal-cli $command( |$)" "$readme" || fail "the README shows no example of $command"
done

# --help anywhere among the arguments does nothing else: no scan, no file written.
head -c 1048576 /dev/zero >"$dir/disk.img"
"$cli" scan "$dir/disk.img" -o "$dir/scan.info" --help >"$dir/out.txt" || fail "scan ... --help"
cmp -s "$dir/out.txt" "$dir/scan.txt" || fail "scan ... --help is not the help of scan"
[ ! -e "$dir/scan.info" ] || fail "scan ... --help scanned"

expect_exit 2 "unknown option '--bogus' (see vorthal-cli scan --help)" "$cli" scan "$dir/disk.img" --bogus
echo "PASS"
