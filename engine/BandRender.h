// The banded rasterizer: draws a picture in horizontal bands of a 1-bit canvas and lets the
// imaging library write the result from the bands' rows, each band painted just ahead of the
// writer, so no result is ever held whole in memory (unless it must be turned).
#pragma once

#include <string>

#include "engine/OutputFixups.h"
#include "platform/gdi/Canvas.h"

class CRaster;

// A rectangle of the drawing in normalised units, y counted down from the top; all four 0
// stands for the whole drawing.
struct RenderWindow {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Draws a picture band by band in sheet coordinates: the bitmap of the device context shows
// sheet rows top .. top + rows - 1 of the W x H result and its clip is set.
class BandPainter {
public:
    virtual ~BandPainter() = default;
    // Called once before the first band; gives the part of the sheet the picture covers
    // (right and bottom outside), nothing is drawn outside it. false: the picture cannot be
    // drawn at this size.
    virtual bool Begin(int width, int height, int bandHeight, platform::gdi::Rect& picture) = 0;
    // Gets the bands from band on ready to paint; returns the end of those (exclusive) that
    // Paint may then draw on other threads, several bands at once, while the caller goes on
    // (band itself: none, Paint must run on the caller's thread).
    virtual int Prepare(int band) { return band; }
    virtual void Paint(platform::gdi::DeviceContext& dc, int top, int rows) = 0;
};

// Pixels one band holds at most, and bytes of one band's rows at most.
constexpr long long kBandPixels = 4000000;
constexpr long long kBandBytes = 600000;
// Progress while the bands are painted and their rows written (1 up to this), and while the
// written file is finished (turned when asked, fixed up) up to 100.
constexpr int kBandProgress = 75;

// Rows per band for a result width: as many as both limits allow, at least one. 0 when the
// width is not positive or one row alone breaks a limit.
int BandHeightFor(int width);

// Renders the painter's picture into outPath in the output type code. W x H and the
// resolution come from the raster's header; rotation in whole degrees (0 none). The bands are
// painted as the library takes their rows (no spool file), prepared bands on painter threads
// ahead of it (painters of them; 0: one per free core, see BandPipeline); progress goes from 1
// to kBandProgress with the bands and reaches 100 when the file is complete. Returns 0, or -2
// when the size is unusable, the output file cannot be created or the library fails. A
// successful rotation replaces the raster's header.
int RenderBandsToFile(CRaster& raster, BandPainter& painter, const std::string& outPath, int type,
                      int rotation, const RenderTexts& texts, int painters = 0);
