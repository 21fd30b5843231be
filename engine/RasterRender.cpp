#include "engine/RasterRender.h"

#include "engine/Dwg.h"
#include "engine/Raster.h"

int RenderToFile(CRaster& raster, CDwg& drawing, int extW, int extH, const std::string& outPath,
                 int type, const RenderWindow& window, int rotation, const RenderTexts& texts) {
    const BandDrawer draw = [&drawing](platform::gdi::DeviceContext& dc, int width, int rows,
                                       int left, int top, int right, int bottom) {
        drawing.Draw(&dc, 0, 0, width, rows, left, top, right, bottom);
    };
    return RenderBandsToFile(raster, draw, extW, extH, outPath, type, window, rotation, texts);
}
