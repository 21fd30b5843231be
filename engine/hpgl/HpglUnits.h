// Conversions between the current units of a plot (user units while scaling is on, else
// plotter units) and plotter units, as the commands and the drawing back-end need them.
#pragma once

#include "engine/hpgl/HpglState.h"

struct HpglPlotterPoint {
    double x = 0, y = 0;  // plotter units x1000
};

// User (or plotter) units of the current position to plotter units, unrounded.
HpglPlotterPoint HpglToPlotter(const HpglState& s, HpglPoint p);
// Plotter units (rounded, 32-bit) of a position.
HpglPoint HpglToPlotterRounded(const HpglState& s, HpglPoint p);
// Plotter units back to current units; the identity while scaling is off.
HpglPoint HpglFromPlotter(const HpglState& s, HpglPoint plotter);
