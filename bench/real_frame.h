// The program's real frame, measured: its own start-up and loop (Main, vSetupView,
// vRenderScene with the present into memory) from a run directory of shipped assets.
#pragma once

#include <string>

// Frames per second over `frames` frames after a warm-up, or a negative value when the run
// directory cannot be entered. Runs with the memory back-end, a virtual clock and no keys.
double MeasureRealFrameFps(const std::string& runDir, int frames);
