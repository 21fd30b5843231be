// What the drawing callbacks draw with while the toolkit regenerates a drawing: the band's
// device context, the pens and brushes of the drawing, the device window and the decoder of
// embedded images. One process-wide record, filled by CDwg::Draw before each regeneration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"

namespace dwgkit {
class Drawing;
struct Header;
}  // namespace dwgkit

// Draws the pixel records of an embedded image into a device context: an image header,
// then per row a start record with the row's placement followed by its pixels. Records may
// be split across calls anywhere.
class ImageRowDecoder {
public:
    static constexpr uint32_t kTagHeader = 0x1000000;
    static constexpr uint32_t kTagRow = 0x2000000;
    static constexpr size_t kHeaderBytes = 16;
    static constexpr size_t kRowBytes = 120;

    void Reset() { *this = ImageRowDecoder(); }
    // window: x0, y0, x1, y1 of the device window (toolkit units, y up); device y is
    // flipBase - y.
    void Feed(const uint8_t* data, size_t count, platform::gdi::DeviceContext& dc,
              const int window[4], int flipBase);

private:
    void Pixel(bool white, platform::gdi::DeviceContext& dc, const int window[4], int flipBase);

    std::vector<uint8_t> partial_;  // an incomplete record
    int width_ = 0;
    int height_ = 0;
    int kind_ = 0;
    uint8_t mask_ = 128;
    long long pending_ = 0;
    double x_ = 0, y_ = 0, dx_ = 0, dy_ = 0;
    bool skipRow_ = false;
    bool havePlotted_ = false;
    long long lastX_ = 0, lastY_ = 0;
};

struct DwgRenderState {
    platform::gdi::DeviceContext* dc = nullptr;  // none during the measuring pass
    int flipBase = 0;                            // device y = flipBase - toolkit y
    dwgkit::Drawing* drawing = nullptr;
    int ignoreConstantWidth = 0;
    std::string shxDir;
    const platform::gdi::ObjectTable* objects = nullptr;
    const std::array<platform::gdi::GdiHandle, 256>* pens = nullptr;
    const std::array<platform::gdi::GdiHandle, 256>* brushes = nullptr;
    int currentColor = 0;
    int fillMode = 1;
    const dwgkit::Header* header = nullptr;
    int window[4] = {0, 0, 0, 0};
    std::string drawingPath;
    ImageRowDecoder image;
};

// The one render state of the process.
DwgRenderState& RenderState();
// Back to an empty state (no device context, no drawing).
void ResetRenderState();
