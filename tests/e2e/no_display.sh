#!/usr/bin/env bash
# With no display reachable the program must end at once with exit code 1 and one line that
# says so, before it opens any model file, in the environment a user's shell leaves once the
# display variables are gone: no video driver is forced. The model files here are named pipes
# with no writer: opening one would block, so a program that tried would hang and be caught
# by the timeout.
set -u
case $1 in /*) ;; *) set -- "$PWD/$1" "${@:2}" ;; esac
program=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
for model in spacesmall2.QM 4small.QM 1small.QM hqsmall.QM spaceset.QM; do mkfifo "$model"; done
# The images too, so that this folder holds every file the program loads and is the one used.
touch cockpit.tga texture1.tga
failed=0
fail() { echo "FAIL: $*"; sed 's/^/  stderr: /' stderr.txt; failed=1; }

# run NAME EXPECTED_CODE SECONDS [VAR=VALUE...]: the program with the display variables
# removed and the given ones added, its exit code and time checked.
run() {
  local name=$1 expected=$2 limit=$3
  shift 3
  local start end code
  start=$(date +%s%N)
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout -s KILL "$limit" "$program" 2> stderr.txt
  code=$?
  end=$(date +%s%N)
  elapsed_ms=$(((end - start) / 1000000))
  [ "$code" -eq "$expected" ] || fail "$name: expected exit code $expected, got $code"
  echo "$name: exit code $code after $elapsed_ms ms; stderr: $(cat stderr.txt)"
}

# A sanitizer build starts slower; the limit is for the program, not its instrumentation.
second_ms=$((1000 * ${E2E_SLOW:-1}))

run "no display" 1 20
[ "$elapsed_ms" -le "$second_ms" ] || fail "no display: took $elapsed_ms ms, more than a second"
grep -q "no display found" stderr.txt || fail "no display: no line saying no display was found"
grep -q "xvfb-run" stderr.txt || fail "no display: the line does not say how to get a display"
lines=$(grep -vc "^$" stderr.txt)
[ "$lines" -eq 1 ] || fail "no display: $lines lines on standard error, expected one"

# SDL's invisible drivers are refused even when asked for through SDL's own variable...
for driver in offscreen dummy; do
  run "SDL_VIDEODRIVER=$driver" 1 20 SDL_VIDEODRIVER=$driver
  grep -q "ZARVEK_ALLOW_INVISIBLE_VIDEO" stderr.txt || fail "$driver: the refusal does not name the setting"
done
# ...and taken when our setting asks for one: the program then goes on to the first model
# file, a pipe with no writer, and is still waiting there when the timeout kills it.
run "offscreen allowed" 137 3 SDL_VIDEODRIVER=offscreen ZARVEK_ALLOW_INVISIBLE_VIDEO=1

# A copy of the program with no data folder of its own, started from a folder without data:
# one line says where it looked and how to start it, and it goes on to find no display.
mkdir -p lonely/bin empty && cp "$program" lonely/bin/zarvek && cd empty || exit 1
program=$PWD/../lonely/bin/zarvek
run "no data anywhere" 1 20
grep -q "no models and images.* in $(pwd -P), .*/lonely/run or .*/lonely/share/zarvek: .*make run" stderr.txt ||
  fail "no data anywhere: no line saying where it looked and how to start it"
grep -q "no display found" stderr.txt || fail "no data anywhere: no line saying no display was found"
exit $failed
