// The HPGL drawing back-end: the current point in millimetres, the polygon buffer, arcs
// and circles, and pages as layers. Entities go to the state's output.
#pragma once

#include "engine/hpgl/HpglState.h"

// Plotter units x1000 to millimetres and back.
constexpr double kHpglMmPerUnit = 0.000025;
constexpr double kHpglUnitsPerMm = 40000.0;

// The colour table index of a pen number: 0..255 as given; above 255 the pens repeat
// 1..255; negative numbers give 0.
int HpglPenIndex(HpglFixed pen);

void HpglMoveTo(HpglState& s, double X, double Y);
void HpglDrawTo(HpglState& s, double X, double Y);
void HpglPolygonStart(HpglState& s);
void HpglPolygonClose(HpglState& s, bool keepMode);
void HpglPolygonFill(HpglState& s);
void HpglPolygonEdges(HpglState& s);
// An arc (or a full circle when sweep is a full turn) about centre (current units) from
// the current point; sweep in 1/10000 degree.
void HpglEmitArc(HpglState& s, HpglPoint centre, HpglFixed radius, HpglFixed sweep);
void HpglNewPage(HpglState& s, bool first);
void HpglSetPositionFromPoint(HpglState& s);
