# Shared by the install tests: the README's example program and its CMakeLists.txt, built
# against an installed prefix the way a user would, and run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# extract_example README NAME OUT: the fenced block that follows `<!-- example: NAME -->`.
extract_example() {
  awk -v marker="<!-- example: $2 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$1" >"$3"
  [ -s "$3" ] || fail "no example \"$2\" in $1"
}

# check_example_output FILE: the example's three numbers, the rotated unit vector.
check_example_output() {
  grep -Eq '^-?[0-9.e+-]+ 0\.8 -0\.6$' "$1" || fail "unexpected example output: $(cat "$1")"
}

# build_examples README PREFIX LIBDIR WORK: the example with pkg-config and with
# find_package(zgfx), each run with the prefix's libraries.
build_examples() {
  local readme=$1 prefix=$2 libdir=$3 work=$4
  mkdir -p "$work/pkgconfig" "$work/cmake"
  extract_example "$readme" normal.cpp "$work/pkgconfig/normal.cpp"
  extract_example "$readme" normal.cpp "$work/cmake/normal.cpp"
  extract_example "$readme" CMakeLists.txt "$work/cmake/CMakeLists.txt"

  # pkg-config: the flags alone must be enough to compile and link.
  local flags
  flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs zgfx) ||
    fail "pkg-config zgfx"
  echo "pkg-config zgfx: $flags"
  case "$flags" in *"$prefix"*) ;; *) fail "pkg-config flags do not point into $prefix: $flags" ;; esac
  # shellcheck disable=SC2086
  c++ -Wall -Werror "$work/pkgconfig/normal.cpp" $flags -o "$work/pkgconfig/normal" ||
    fail "building the example with pkg-config"
  LD_LIBRARY_PATH="$prefix/$libdir" "$work/pkgconfig/normal" >"$work/pkgconfig/out" ||
    fail "running the pkg-config build"
  check_example_output "$work/pkgconfig/out"

  # The platform library on its own, for programs that use only the Win32 stand-in.
  printf '#include <platform/win32/win32.h>\nint main() { return GetTickCount() == 0xFFFFFFFFu; }\n' \
    >"$work/pkgconfig/tick.cpp"
  # shellcheck disable=SC2086
  c++ "$work/pkgconfig/tick.cpp" \
    $(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs zplatform) \
    -o "$work/pkgconfig/tick" || fail "building against zplatform with pkg-config"
  LD_LIBRARY_PATH="$prefix/$libdir" "$work/pkgconfig/tick" || fail "running the zplatform build"

  # CMake: find_package(zgfx) from the prefix, nothing else.
  cmake -S "$work/cmake" -B "$work/cmake/out" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake/log" ||
    { cat "$work/cmake/log"; fail "configuring the example with find_package(zgfx)"; }
  cmake --build "$work/cmake/out" >>"$work/cmake/log" ||
    { cat "$work/cmake/log"; fail "building the example with find_package(zgfx)"; }
  "$work/cmake/out/normal" >"$work/cmake/out.txt" || fail "running the CMake build"
  check_example_output "$work/cmake/out.txt"
}
