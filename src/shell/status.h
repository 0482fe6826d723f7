// The status line and help panel: frame rate, the Player1 craft's position and speed, and
// the key help, drawn at the top-left of every frame with the text font.
#pragma once

// Once per frame, after all 3-D drawing and before EndScene.
void ShowStats();
