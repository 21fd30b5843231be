// The whole read dispatch of imgkit from memory: detection, every registered reader,
// pages, and the image operations on what decodes.
#include <cstddef>
#include <cstdint>

#include "imaging/imgkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IMGLOW_reset();
    // Small enough that an input claiming a huge image stays quick to refuse or decode.
    IMGLOW_set_max_bitmap_bytes(int64_t{16} << 20);
    IMGLOW_set_auto_detect(IMGTYPE_TXT);
    // The last byte picks the first or the second page.
    const int page = size > 0 ? data[size - 1] & 1 : 0;
    const int img = IMG_decompress_bitmap_memory(data, static_cast<int64_t>(size), page);
    if (img >= 0) {
        ImgKitHeader h{};
        if (IMGLOW_get_bitmap_header(img, &h) == 0 && int64_t{h.biWidth} * h.biHeight <= 1 << 20) {
            IMG_rotate_bitmap(img, 9000);
            IMG_flip_bitmapy(img);
            IMG_popularity_color(img);
            IMG_rotate_bitmap(img, 3000);
        }
        IMG_delete_bitmap(img);
    }
    IMGLOW_reset();
    return 0;
}
