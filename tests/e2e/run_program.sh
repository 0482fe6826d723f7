#!/usr/bin/env bash
# Starts the built program under Xvfb from a folder without its data (it must find its own
# run directory), in the environment the caller's shell leaves apart from DISPLAY, drives it
# with real key presses, checks screenshots of its window, then closes it as a window manager would and
# expects exit code 0.
set -u
program=$1
rundir=$2
closer=$3
work=$4

rm -rf "$work" && mkdir -p "$work" || exit 1
fail() { echo "FAIL: $*"; [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log"; exit 1; }

. "$(dirname "$0")/xvfb.sh"

[ -d "$rundir" ] || fail "no run directory $rundir"
mkdir -p "$work/elsewhere" && cd "$work/elsewhere" || fail "no folder to start in"
"$program" > "$work/program.log" 2>&1 &
pid=$!

find_window
pause 1

shot() { timeout 20 import -display "$display" -window "$wid" "$work/$1.png" || fail "screenshot $1"; }
tap() {  # KEY pressed and released at once: shorter than a frame
  timeout 10 xdotool key --delay 0 "$1"
  pause 0.3
}
alive() { kill -0 "$pid" 2> /dev/null || fail "the program ended early"; }
# Rows of a region that hold text: rows where more than 3% of the pixels are near white
# (single stars of the backdrop stay well below that).
text_rows() {  # image geometry
  convert "$work/$1.png" -crop "$2" +repage -colorspace gray -threshold 80% -scale "1x$(echo "$2" | sed 's/^[0-9]*x\([0-9]*\).*/\1/')!" \
    -threshold 3% -format '%[fx:mean*h]' info:
}
# Fraction of the cockpit image's opaque pixels, in the bottom band of the window, that the
# screenshot does not show unchanged.
cockpit_mismatch() {
  local band=624x100+0+340
  convert "$rundir/cockpit.tga" -auto-orient -crop "$band" +repage -alpha extract -threshold 99% "$work/mask.png"
  convert "$rundir/cockpit.tga" -auto-orient -crop "$band" +repage -background black -alpha remove -alpha off "$work/ref.png"
  local opaque
  opaque=$(convert "$work/mask.png" -format '%[fx:mean]' info:)
  awk -v o="$opaque" 'BEGIN { exit !(o > 0.05) }' || fail "cockpit.tga has almost no opaque pixels in the bottom band"
  convert "$work/$1.png" -crop "$band" +repage "$work/ref.png" -compose difference -composite \
    -colorspace gray -threshold 6% "$work/mask.png" -compose multiply -composite \
    -format "%[fx:mean/$opaque]" info:
}

# Start-up: view 1, the cockpit view of Player1, drawn from the data the program found in
# its own run directory, which it names.
shot v1a
grep -q "using the models and images in $(cd "$rundir" && pwd -P)\$" "$work/program.log" ||
  fail "the program did not say it uses the data in $rundir"
size=$(identify -format '%wx%h' "$work/v1a.png")
[ "$size" = "624x441" ] || fail "window client area is $size, expected 624x441"
pause 0.5
shot v1b
changed=$(compare -metric AE "$work/v1a.png" "$work/v1b.png" null: 2>&1)
[ "${changed%% *}" != "0" ] || fail "the picture did not change between frames"
m1=$(cockpit_mismatch v1a)
awk -v m="$m1" 'BEGIN { exit !(m < 0.05) }' || fail "cockpit overlay not shown in view 1 (mismatch $m1)"

# A tap shorter than a frame still switches the view.
tap F2
shot v2
m2=$(cockpit_mismatch v2)
awk -v m="$m2" 'BEGIN { exit !(m > 0.3) }' || fail "cockpit overlay still shown in view 2 (mismatch $m2)"

status=$(text_rows v2 400x20+10+10)
awk -v r="$status" 'BEGIN { exit !(r >= 5) }' || fail "no status text at the top-left (rows $status)"
# The block's left part only: the followed craft sits near the middle of view 2 and its
# light hull would count as text rows in a wider region.
block=200x150+10+10
short=$(text_rows v2 $block)
press h
shot help
long=$(text_rows help $block)
awk -v s="$short" -v l="$long" 'BEGIN { exit !(l >= 2.5 * s && s > 0) }' ||
  fail "help panel did not grow after H (text rows $short then $long)"
press h
shot nohelp
again=$(text_rows nohelp $block)
# Nine lines against two: the scene behind may add a few rows, never half the panel.
awk -v l="$long" -v a="$again" 'BEGIN { exit !(a < l / 2) }' ||
  fail "help panel did not hide again ($again rows after $long)"

for key in F3 F4 F5 F6 F7 F8 F9 F1; do press "$key" 0.15; alive; done
press c
for key in Left Right Up Down z x Tab q a; do press "$key" 0.3; alive; done
press c
shot end
changed=$(compare -metric AE "$work/v1b.png" "$work/end.png" null: 2>&1)
[ "${changed%% *}" != "0" ] || fail "the picture did not change while flying"

# A window of another shape shows the whole picture in proportion, with black bars beside it.
timeout 10 xdotool windowsize --sync "$wid" 1000 441 2> /dev/null || timeout 10 xdotool windowsize "$wid" 1000 441
pause 0.5
shot wide
size=$(identify -format '%wx%h' "$work/wide.png")
[ "$size" = "1000x441" ] || fail "window did not take the new size: $size"
bar=$(convert "$work/wide.png" -crop 180x441+0+0 +repage -colorspace gray -format '%[fx:maxima]' info:)
awk -v b="$bar" 'BEGIN { exit !(b < 0.02) }' || fail "no black bar left of the picture (max $bar)"
bar=$(convert "$work/wide.png" -crop 180x441+820+0 +repage -colorspace gray -format '%[fx:maxima]' info:)
awk -v b="$bar" 'BEGIN { exit !(b < 0.02) }' || fail "no black bar right of the picture (max $bar)"
inner=$(convert "$work/wide.png" -crop 600x441+200+0 +repage -colorspace gray -format '%[fx:maxima]' info:)
awk -v m="$inner" 'BEGIN { exit !(m > 0.2) }' || fail "no picture between the bars (max $inner)"

"$closer" "$wid" || fail "could not send WM_DELETE_WINDOW"
for _ in $(seq $((50 * slow))); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && fail "the program did not exit within $((5 * slow)) s of WM_DELETE_WINDOW"
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after closing the window"
echo "e2e passed: cockpit mismatch view1=$m1 view2=$m2, text rows $short -> $long"
