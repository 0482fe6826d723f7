#!/usr/bin/env bash
# install_tree.sh BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR VERSION ASSET_LIST
# Installs the build into a fresh prefix and checks what a user gets there: the versioned
# libraries with their sonames, exactly the public headers, pkg-config and CMake files, the
# program, the tools and the program's data; then builds the README's example against the
# prefix with pkg-config and with find_package(zgfx), and runs both.
set -euo pipefail
build=$1 source=$2 work=$3 libdir=$4 version=$5 assets=$6
# shellcheck source=example_lib.sh
. "$(dirname "$0")/example_lib.sh"

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install"; }

major=${version%%.*}
for lib in zgfx zplatform; do
  so=$prefix/$libdir/lib$lib.so
  [ -f "$so.$version" ] || fail "lib$lib.so.$version missing"
  [ "$(readlink "$so.$major")" = "lib$lib.so.$version" ] || fail "lib$lib.so.$major link"
  [ "$(readlink "$so")" = "lib$lib.so.$major" ] || fail "lib$lib.so link"
  soname=$(readelf -d "$so.$version" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.$major" ] || fail "lib$lib soname is \"$soname\""
done

# The public headers and nothing else.
expected_headers="d3dx8.h
mathlib/d3dx8math.h
platform/d3d8/d3d8.h
platform/win32/win32.h
text/d3dx8core.h
textures/d3dx8tex.h"
headers=$(cd "$prefix/include/zgfx" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$headers" = "$expected_headers" ] || fail "installed headers:"$'\n'"$headers"

for f in "$libdir/pkgconfig/zgfx.pc" "$libdir/pkgconfig/zplatform.pc" \
  "$libdir/cmake/zgfx/zgfxConfig.cmake" "$libdir/cmake/zgfx/zgfxConfigVersion.cmake" \
  "$libdir/cmake/zgfx/zgfxTargets.cmake"; do
  [ -f "$prefix/$f" ] || fail "$f missing"
done

# The program and the tools, each telling its version.
for program in zarvek imgtool qmdump; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
  out=$("$prefix/bin/$program" --version) || fail "$program --version"
  [ "$out" = "$program $version" ] || fail "$program --version printed \"$out\""
done
# Nothing built for tests or benchmarks is installed.
extra=$(ls "$prefix/bin" | grep -Ev '^(zarvek|imgtool|qmdump)$' || true)
[ -z "$extra" ] || fail "unexpected programs in bin: $extra"

# The program's data, all of it, in share/zarvek.
installed_assets=$(ls "$prefix/share/zarvek" | LC_ALL=C sort)
[ "$installed_assets" = "$(LC_ALL=C sort "$assets")" ] ||
  fail "share/zarvek holds:"$'\n'"$installed_assets"

build_examples "$source/README.md" "$prefix" "$libdir" "$work/example"
echo "install tree and example: ok"
