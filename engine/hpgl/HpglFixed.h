// Fixed-point arithmetic of the HPGL interpreter: coordinates x1000, angles in 1/10000
// degree, trigonometric values and ratios x10000; table sine, cosine and arctangent with
// one-degree resolution.
#pragma once

#include <cstdint>

#include "engine/hpgl/HpglState.h"

constexpr HpglFixed kHpglFullTurn = 3600000;

// x * y / 10000 and a * 10000 / b, truncated toward zero (0 when b is 0); results beyond
// the 64-bit range saturate.
HpglFixed HpglMulDiv(HpglFixed x, HpglFixed y);
HpglFixed HpglDiv(HpglFixed a, HpglFixed b);

// The tables, 46 entries each (index = whole degree 0..45).
const HpglFixed* HpglCosTable();
const HpglFixed* HpglSinTable();
const HpglFixed* HpglTanTable();

HpglFixed HpglCos(HpglFixed angle);
HpglFixed HpglSin(HpglFixed angle);
// Angle of (x, y) in whole degrees (1/10000 degree units), 0..3600000; (0, 0) gives 0.
HpglFixed HpglAtan(HpglFixed x, HpglFixed y);
// Length and angle of a vector.
void HpglVectorPolar(HpglPoint v, HpglFixed* length, HpglFixed* angle);
// centre + radius in direction angle.
HpglPoint HpglPolarPoint(HpglPoint centre, HpglFixed radius, HpglFixed angle);
void HpglNormaliseArc(HpglFixed* start, HpglFixed* sweep);
// Reads the optional chord parameter of the command being parsed and fits it to sweep.
HpglFixed HpglChordAngle(HpglState& s, HpglFixed sweep, HpglFixed minimum);

// Rounds a double by adding one half and cutting toward zero, saturated to the 32-bit
// range (NaN gives 0).
HpglFixed HpglRound32(double v);
// Cuts a double toward zero, saturated to the 32-bit range (NaN gives 0).
HpglFixed HpglTrunc32(double v);
