// The program's models: the backdrop, the two fighters, the carrier and the asteroid set.
#pragma once

#include "mesh.h"

// Inward-facing sky sphere with a star field and a nebula layer, both self-illuminated.
Model BuildBackdrop();
// Player1 ("1small.QM", light with blue markings) and Player2 ("4small.QM", red): detail
// levels 1 to 3 plus shared level-0 wings, fins and additive engine glows, drawn last.
Model BuildFighter1();
Model BuildFighter2();
// The third craft ("hqsmall.QM"): a carrier about 44 units long.
Model BuildCarrier();
// The set piece ("spaceset.QM"): a loose group of asteroids.
Model BuildAsteroids();
