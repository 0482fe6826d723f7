// The program's real frame, measured: its own start-up and loop (Main, vSetupView,
// vRenderScene with the present into memory) from a run directory of shipped assets.
#pragma once

#include <string>
#include <vector>

// The seconds that each of `blocks` blocks of `blockFrames` frames took, after a warm-up,
// or nothing when the run directory cannot be entered or the program fails. Runs with the
// memory back-end, a virtual clock, no keys and a fixed calendar time (the seed of the
// computer pilots), so that every call flies the same flight and draws the same frames.
std::vector<double> MeasureRealFrameBlocks(const std::string& runDir, int blocks, int blockFrames);
