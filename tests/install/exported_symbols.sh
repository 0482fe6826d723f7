#!/usr/bin/env bash
# exported_symbols.sh LIBRARY LIST
# The symbols the shared library exports are exactly those of the checked-in list: adding
# or losing one is a deliberate change of the interface, made in the list too.
set -euo pipefail
library=$1 list=$2
# Not part of the interface: the linker's own section markers, copies of the C++ standard
# library's templates (std:: keeps default visibility in its headers), and the type
# descriptions of function types that the sanitizers' call checks emit.
actual=$(nm -D --defined-only "$library" | awk '{ print $3 }' |
  grep -Ev '^(__bss_start|_edata|_end|_init|_fini)$' |
  grep -Ev '^_Z(St|NSt|NKSt|TISt|TSSt|TIF|TSF)' | LC_ALL=C sort)
expected=$(grep -Ev '^(#|$)' "$list" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols of $library differ from $list (< exported, > listed):"
  diff <(echo "$actual") <(echo "$expected") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exported symbols, as listed"
