#!/usr/bin/env bash
# With no display reachable the program must end at once with exit code 1, before it opens
# any model file. The model files here are named pipes with no writer: opening one would
# block, so a program that tried would hang and be caught by the timeout.
set -u
program=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
for model in spacesmall2.QM 4small.QM 1small.QM hqsmall.QM spaceset.QM; do mkfifo "$model"; done
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20 "$program" 2> stderr.txt
code=$?
if [ "$code" -ne 1 ]; then
  echo "expected exit code 1 without a display, got $code"; cat stderr.txt; exit 1
fi
echo "exit code 1 without a display; stderr: $(cat stderr.txt)"
