// Embedded image records and MTEXT contents as the drawing toolkit hands them to the render
// callbacks: any bytes, split anywhere, must draw inside the band or not at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/DwgRenderHelpers.h"
#include "engine/DwgRenderState.h"
#include "platform/gdi/Canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // First byte: where the input is split between two calls; the rest: the records.
    const size_t split = data[0] % (size - 1);
    const uint8_t* records = data + 1;
    const size_t n = size - 1;
    platform::gdi::Bitmap band(64, 32);
    platform::gdi::DeviceContext dc(&band);
    const int window[4] = {0, 0, 64, 32};
    ImageRowDecoder decoder;
    decoder.Feed(records, split, dc, window, 32);
    decoder.Feed(records + split, n - split, dc, window, 32);

    std::string text(reinterpret_cast<const char*>(records), n);
    bool removed = false;
    RewriteMText(text, removed);
    return 0;
}
