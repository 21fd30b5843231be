// A minimal host for the toolkit's regeneration callbacks: every primitive in black on a
// 1-bit canvas (one-pixel pen, filled polygons and rings, background fills in white), y
// flipped so that the top row shows the top of the view.
#pragma once

#include <string>

#include "dwgkit/DwgKit.h"
#include "platform/gdi/Canvas.h"

namespace dwgkit_ezdxf_test {

// Regenerates the drawing with the view (cx, cy, size x size drawing units) into a square
// canvas of pixels x pixels; false when the toolkit fails.
bool RenderSquare(DwgKitDrawing* d, double cx, double cy, double size, int pixels,
                  platform::gdi::Bitmap& out);

// Writes the canvas as a binary PBM (for looking at a failing case).
bool WritePbm(const platform::gdi::Bitmap& bm, const std::string& path);

}  // namespace dwgkit_ezdxf_test
