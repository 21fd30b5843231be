// A loaded drawing rendered into a 1-bit result file through the banded rasterizer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "engine/BandRender.h"

class CDwg;
class CRaster;

// Where the primitives of one regeneration are kept (see BandRecorder): this many bytes in
// memory, the rest in a temporary file in spillFolder (the temp folder when empty). Spilling
// costs little (the file is written and read once, in order), so the memory kept is small.
struct RecordLimits {
    size_t memory = size_t{8} << 20;
    std::filesystem::path spillFolder;
};

// Renders the drawing (device extents extW x extH, window all 0 for the whole drawing) into
// outPath at the raster header's size and resolution; 0 or -2 (see RenderBandsToFile). The
// drawing is regenerated once and drawn band by band from its recorded primitives; when the
// record cannot be kept, each band is drawn by a regeneration of its own. Recorded bands are
// painted on painter threads (see RenderBandsToFile).
int RenderToFile(CRaster& raster, CDwg& drawing, int extW, int extH, const std::string& outPath,
                 int type, const RenderWindow& window, int rotation, const RenderTexts& texts,
                 const RecordLimits& limits = RecordLimits{}, int painters = 0);
