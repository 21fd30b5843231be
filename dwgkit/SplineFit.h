// A spline given only by its fit points: the C2 cubic through them, parametrised by chord
// length, with the stored end tangents or, where none is stored, the tangents of the
// parabola through the first (last) three points.
#pragma once

#include <vector>

#include "dwgkit/Entities.h"

namespace dwgkit {

// Points along the curve (drawing units), segmentsPerSpan between two fit points; the fit
// points themselves unchanged when there are fewer than three.
std::vector<Vec3> FitPointCurve(const SplineGeom& g, int segmentsPerSpan);

// Points along any spline: the B-spline (rational when every control point has a weight)
// of its control points and knots, segmentsPerSpan a knot span; without a usable knot
// vector the fit point curve; failing both the control points themselves.
std::vector<Vec3> SplineCurve(const SplineGeom& g, int segmentsPerSpan);

}  // namespace dwgkit
