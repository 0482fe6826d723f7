# Sourced by the end-to-end scripts: starts Xvfb on a display number it picks itself (it writes
# the number once it accepts clients, so there is no race with other virtual displays starting
# at the same time), exports DISPLAY, and on exit stops the program in $pid and Xvfb. Then the
# scripts' shared steps: waiting, finding the program's window, holding keys down.
# Needs $work and a fail function.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb=$!
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2> /dev/null
  kill "$xvfb" 2> /dev/null
  wait 2> /dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || fail "Xvfb did not start"
export DISPLAY=$display
xdpyinfo > /dev/null 2>&1 || fail "Xvfb did not start"

# Builds with sanitizers run the program several times slower: every wait grows with them.
slow=${E2E_SLOW:-1}
pause() { sleep "$(awk -v t="$1" -v s="$slow" 'BEGIN { print t * s }')"; }
# Sets wid to the program's window once it shows, and gives it the keyboard.
find_window() {
  wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zarvek Test$' 2> /dev/null | head -n 1)
  [ -n "$wid" ] || fail "no window titled \"Zarvek Test\" appeared"
  timeout 10 xdotool windowfocus --sync "$wid" 2> /dev/null || timeout 10 xdotool windowfocus "$wid"
}
press() {  # press KEY [seconds held] [seconds after]
  timeout 10 xdotool keydown "$1"
  pause "${2:-0.25}"
  timeout 10 xdotool keyup "$1"
  pause "${3:-0.3}"
}
