#!/usr/bin/env bash
# program_options.sh PROGRAM VERSION
# The options every installed program answers, before it needs a display or a file:
# --version prints "NAME VERSION" and exits 0, --help says in a few lines on stdout what the
# program does and exits 0, and an option it does not know exits 2 with a message on stderr.
set -uo pipefail
program=$1 version=$2
name=$(basename "$program")
fail() {
  echo "FAIL: $name: $*" >&2
  exit 1
}

out=$("$program" --version 2>/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "--version exits $rc"
[ "$out" = "$name $version" ] || fail "--version printed \"$out\""

out=$("$program" --help 2>/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "--help exits $rc"
lines=$(printf '%s\n' "$out" | wc -l)
[ "$lines" -ge 3 ] || fail "--help printed only $lines lines"
grep -q "$name" <<<"$out" || fail "--help does not name the program"

err=$("$program" --no-such-option 2>&1 >/dev/null)
rc=$?
[ $rc -eq 2 ] || fail "an unknown option exits $rc"
[ -n "$err" ] || fail "an unknown option leaves stderr empty"
echo "$name: --version, --help and unknown options answered"
