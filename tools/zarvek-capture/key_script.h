// The capture tool's key script: which keys are held in which frames.
//
//   SCRIPT := ITEM { ";" ITEM }          (newlines also separate items)
//   ITEM   := "at frame" N "hold" KEY [ "for" D ("frame" | "frames") ]
//
// KEY is a key name: F1..F12, Left, Right, Up, Down, Tab, Space, Enter, Esc, Num0..Num9, or
// one letter or digit. A key held for D frames reads as down on D polls from the start of
// frame N: once per frame for keys the program polls once a frame, and on consecutive polls
// while the program waits inside a frame for the key's release (H and C), so "hold H for
// 120 frames" pauses the program for 120 polls, each advancing the clock by one frame's time.
#pragma once

#include <string>
#include <vector>

struct KeyHold {
  int vk;
  unsigned startFrame;  // frames count from 1, the frame drawn at start-up
  unsigned frames;
};

// Parses a script; on error returns false and describes the first bad item in `error`.
bool ParseKeyScript(const std::string& text, std::vector<KeyHold>* holds, std::string* error);

// Virtual-key code of a key name, or -1.
int VirtualKeyFromName(const std::string& name);
