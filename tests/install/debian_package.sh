#!/usr/bin/env bash
# debian_package.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION
# Makes the Debian package as `make package` does, checks its control data (name, version,
# architecture, the library packages it depends on) and its files, then unpacks it into a
# throwaway root and runs the program and the README's example from there.
set -euo pipefail
build=$1 source=$2 work=$3 version=$4
# shellcheck source=example_lib.sh
. "$(dirname "$0")/example_lib.sh"

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/out/zarvek_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/out"; fail "no zarvek_${version}_amd64.deb"; }

dpkg-deb --info "$deb" >"$work/info"
cat "$work/info"
field() { sed -n "s/^ $1: //p" "$work/info"; }
[ "$(field Package)" = zarvek ] || fail "Package field"
[ "$(field Version)" = "$version" ] || fail "Version field"
[ "$(field Architecture)" = amd64 ] || fail "Architecture field"
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
# The packages of the libraries the binaries link, as dpkg-shlibdeps names them.
for package in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16 libjpeg62-turbo libfreetype6 \
  libfontconfig1; do
  grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done

dpkg-deb --contents "$deb" >"$work/contents"
for path in ./usr/bin/zarvek ./usr/bin/imgtool ./usr/bin/qmdump ./usr/include/zgfx/d3dx8.h \
  ./usr/share/zarvek/spacesmall2.QM; do
  grep -q " $path\$" "$work/contents" || fail "package lacks $path"
done
grep -Eq " \./usr/lib/(.*/)?libzgfx\.so\.$version\$" "$work/contents" || fail "package lacks libzgfx"
grep -Eq " \./usr/lib/(.*/)?libzgfx\.so\.${version%%.*} -> " "$work/contents" ||
  fail "package lacks the libzgfx soname link"
grep -Eq " \./usr/lib/(.*/)?pkgconfig/zgfx\.pc\$" "$work/contents" || fail "package lacks zgfx.pc"
grep -Eq " \./usr/lib/(.*/)?cmake/zgfx/zgfxConfig\.cmake\$" "$work/contents" ||
  fail "package lacks zgfxConfig.cmake"
! grep -Eq "/(test|bench|fuzz)-" "$work/contents" || fail "package holds test programs"

# Unpacked into a root of its own: the program and the example work from there.
root=$work/root
dpkg -x "$deb" "$root"
out=$("$root/usr/bin/zarvek" --version) || fail "zarvek --version from the package"
[ "$out" = "zarvek $version" ] || fail "zarvek --version printed \"$out\""
libdir=$(cd "$root/usr" && dirname "$(find lib -name "libzgfx.so.$version")")
build_examples "$source/README.md" "$root/usr" "$libdir" "$work/example"
echo "package: ok"
