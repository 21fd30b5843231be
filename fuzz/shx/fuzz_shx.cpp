// Feeds arbitrary bytes to the SHX reader and draws every shape it finds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dwgkit/text/ShxFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto font = dwgkit::text::ShxFont::Parse(std::span<const uint8_t>(data, size));
    if (!font)
        return 0;
    dwgkit::text::ShxGlyph g;
    int drawn = 0;
    for (uint32_t code : font->Codes()) {
        if (++drawn > 256)
            break;
        font->Render(code, g, false);
        font->Render(code, g, true);
    }
    return 0;
}
