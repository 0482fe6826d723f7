#!/usr/bin/env bash
# Records a flight in a real window under Xvfb (real key presses, closed as a window manager
# would), then replays the file headless with zarvek-capture, which checks the last frame
# against the checksum the recording wrote, and in the window again while keys are pressed
# that the replay must ignore. Usage: record_replay.sh PROGRAM CAPTURE RUNDIR CLOSER WORKDIR
set -u
program=$1
capture=$2
rundir=$3
closer=$4
work=$5

rm -rf "$work" && mkdir -p "$work" || exit 1
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -f "$log" ] && sed "s|^|  $(basename "$log"): |" "$log"; done
  exit 1
}

. "$(dirname "$0")/xvfb.sh"
cd "$rundir" || fail "no run directory $rundir"

start() {  # start LOG ARGS...: runs the program in the background and finds its window
  local log=$1
  shift
  "$program" "$@" > "$work/$log.log" 2>&1 &
  pid=$!
  find_window
  pause 0.5
}
finish() {  # finish SECONDS: waits for the program to end by itself, gives its exit code
  for _ in $(seq $((10 * $1 * slow))); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2> /dev/null && fail "the program did not end within $(($1 * slow)) s"
  wait "$pid"
  code=$?
  pid=""
}

# The flight: views, help on and off, a turn under the computer pilot, then by hand with shots
# and speed, and back to the pilot.
start record --record "$work/flight.rec"
for key in F3 h h F5 c; do press "$key"; done
for key in Left Up Tab z q; do press "$key" 0.4; done
press c
press F2
# Lines reach the file at least once a second while flying, not only at the end.
written=$(grep -c '|' "$work/flight.rec")
[ "$written" -gt 10 ] || fail "only $written frame lines written after seconds of flying"
"$closer" "$wid" || fail "could not send WM_DELETE_WINDOW"
finish 5
[ "$code" -eq 0 ] || fail "recording: exit code $code after closing the window"
trailer=$(tail -n 1 "$work/flight.rec")
frames=$(echo "$trailer" | awk '$1 == "end" { print $2 }')
[ -n "$frames" ] && [ "$frames" -gt 10 ] || fail "no trailer with a frame count: \"$trailer\""
grep -q ':72' "$work/flight.rec" || fail "the recording has no poll of H answered down"

# Headless: every frame drawn again, the last one checked against the trailer's checksum.
"$capture" --replay "$work/flight.rec" --frames "$frames" --out "$work/frames" > "$work/capture.log" 2>&1 ||
  fail "headless replay failed"
grep -q "all $frames frames replayed; the last frame matches" "$work/capture.log" ||
  fail "headless replay did not report a match"
[ -f "$work/frames/frame-$(printf %04d "$frames").png" ] || fail "no PNG of the last frame"

# In the window, at the recorded pace: keys pressed now must change nothing.
start replay --replay "$work/flight.rec"
for key in F4 Right Tab c; do press "$key" 0.3; done
finish 60
[ "$code" -eq 0 ] || fail "window replay: exit code $code"
grep -q "all $frames frames replayed; the last frame matches" "$work/replay.log" ||
  fail "window replay did not report a match"

# Closing the window stops a replay early; that is not a failure.
start stopped --replay "$work/flight.rec"
"$closer" "$wid" || fail "could not send WM_DELETE_WINDOW"
finish 5
[ "$code" -eq 0 ] || fail "replay closed early: exit code $code"
grep -q "the window was closed" "$work/stopped.log" || fail "early close not reported"
# A recording program that dies keeps what it wrote up to the last second; the file has no
# trailer and is refused as cut short.
start crashed --record "$work/crashed.rec"
pause 2
kill -KILL "$pid"
wait "$pid" 2> /dev/null
pid=""
head -n 1 "$work/crashed.rec" | grep -q '^zarvek-recording 1$' || fail "nothing kept of a killed recording"
"$capture" --replay "$work/crashed.rec" --frames 1 --out "$work/crashed" > "$work/crashed-replay.log" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "replay of a cut-short recording: exit code $code"
grep -q "without its trailer" "$work/crashed-replay.log" || fail "cut-short recording not reported"
echo "e2e passed: recorded and replayed $frames frames, $(wc -c < "$work/flight.rec") bytes"
