// A loaded drawing rendered into a 1-bit result file through the banded rasterizer.
#pragma once

#include <cstddef>
#include <string>

#include "engine/BandRender.h"

class CDwg;
class CRaster;

// Bytes the primitives of one regeneration may take before fewer bands are recorded at a
// time (see BandRecorder).
constexpr size_t kBandRecordCap = size_t{24} << 20;

// Renders the drawing (device extents extW x extH, window all 0 for the whole drawing) into
// outPath at the raster header's size and resolution; 0 or -2 (see RenderBandsToFile). The
// drawing is regenerated once and drawn band by band from its recorded primitives while they
// fit recordCap bytes, else it is regenerated again for the bands that did not fit.
int RenderToFile(CRaster& raster, CDwg& drawing, int extW, int extH, const std::string& outPath,
                 int type, const RenderWindow& window, int rotation, const RenderTexts& texts,
                 size_t recordCap = kBandRecordCap);
