// The whole read dispatch of imgkit from memory: detection, every registered reader,
// pages, and the image operations on what decodes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "imaging/imgkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IMGLOW_reset();
    IMGLOW_set_max_bitmap_bytes(int64_t{64} << 20);
    IMGLOW_set_auto_detect(IMGTYPE_TXT);
    for (int page : {0, 1}) {
        const int img = IMG_decompress_bitmap_memory(data, static_cast<int64_t>(size), page);
        if (img < 0) {
            continue;
        }
        ImgKitHeader h{};
        if (IMGLOW_get_bitmap_header(img, &h) == 0 && int64_t{h.biWidth} * h.biHeight <= 1 << 20) {
            IMG_rotate_bitmap(img, 9000);
            IMG_flip_bitmapy(img);
            IMG_popularity_color(img);
        }
        IMG_delete_bitmap(img);
    }
    IMGLOW_reset();
    return 0;
}
