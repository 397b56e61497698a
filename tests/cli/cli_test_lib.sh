# Shared by the end-to-end tests of vorthal-cli: sourced after `dir` (a scratch folder) is set.

fail() { echo "FAIL: $*"; exit 1; }

# expect_exit STATUS MESSAGE_PART COMMAND...: the command exits STATUS and its last line on
# standard error holds MESSAGE_PART. Its output stays in $dir/out.txt and $dir/err.txt.
expect_exit() {
    local status=$1 part=$2
    shift 2
    "$@" >"$dir/out.txt" 2>"$dir/err.txt"
    local got=$?
    [ $got = "$status" ] || { cat "$dir/err.txt"; fail "$* exited $got, not $status"; }
    tail -1 "$dir/err.txt" | grep -qF -- "$part" || { cat "$dir/err.txt"; fail "$*: no '$part' on standard error"; }
}
