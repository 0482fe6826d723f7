# Sourced by the end-to-end scripts: starts Xvfb on a display number it picks itself (it writes
# the number once it accepts clients, so there is no race with other virtual displays starting
# at the same time), exports DISPLAY, and on exit stops the program in $pid and Xvfb.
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
