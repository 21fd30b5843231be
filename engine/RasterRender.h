// A loaded drawing rendered into a 1-bit result file through the banded rasterizer.
#pragma once

#include <string>

#include "engine/BandRender.h"

class CDwg;
class CRaster;

// Renders the drawing (device extents extW x extH, window all 0 for the whole drawing) into
// outPath at the raster header's size and resolution; 0 or -2 (see RenderBandsToFile).
int RenderToFile(CRaster& raster, CDwg& drawing, int extW, int extH, const std::string& outPath,
                 int type, const RenderWindow& window, int rotation, const RenderTexts& texts);
