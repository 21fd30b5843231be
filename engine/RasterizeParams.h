// What the server hands the engine for one conversion: the public parameters of CRasterize,
// one record on both sides, and the kinds of vector input it reads.
#pragma once

#include "dwgkit/Regen.h"
#include "imaging/imgkit.h"

class CLayerList;

// Input kinds of CRasterize::LoadVectorFile.
enum VectorInputType { kVectorDwg = 0, kVectorHpgl = 1, kVectorCalcomp = 2 };

// The parameters of one conversion job, written by the server before the engine's steps.
struct RasterizeParams {
    int DwgEnlarge = 0;  // 1: a 0.5 % margin around the measured drawing extents
    int DWGView = 0;     // 0 model-space extents, 1 limits, 2 paper space
    // 1: the window is measured from the lower-left corner of the drawing's extents; 0: it is
    // in the drawing's own coordinates.
    int WindowRelative = 0;
    int IgnoreConstantWidth = 1;  // wide polylines drawn with zero width
    int NoAttr = 0;               // block attributes hidden
    // Fixed-size mode: the result's size on paper in mm. Otherwise Rasterize leaves the
    // drawing's size in drawing units here.
    double Width = 0.0;
    double Height = 0.0;
    int FixedSize = 0;
    int Dpi = 300;
    double Scale1 = 1.0;  // plot scale Scale1 : Scale2 (paper : drawing)
    double Scale2 = 1.0;
    int Format = IMGTYPE_CAL;  // output type code
    int MaxHeight = 20000;     // largest accepted result in pixels
    int MaxWidth = 20000;
    // Window: left, top, right, bottom; mm for drawings, pixels for images; all 0: none.
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    int UseUserI1 = 0;                      // the window from the drawing's USERI1 paper size
    const CLayerList* LayerList = nullptr;  // layers switched on or off; not owned
    int Rotate = 0;                         // whole degrees
    // What drawing the input may cost: a drawing beyond these fails to load.
    dwgkit::RegenLimits DrawingLimits;
};
