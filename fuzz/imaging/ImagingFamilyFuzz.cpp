// One reader family of imgkit from memory: detection is switched on only for the types
// of IMAGING_FAMILY, so the fuzzer's time goes to those readers alone.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "imaging/imgkit.h"

namespace {

constexpr std::initializer_list<int> kFamily = {IMAGING_FAMILY};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IMGLOW_reset();
    IMGLOW_set_max_bitmap_bytes(int64_t{16} << 20);
    for (int type = 0; type < IMGTYPE_COUNT; ++type) {
        IMGLOW_unset_auto_detect(type);
    }
    for (int type : kFamily) {
        IMGLOW_set_auto_detect(type);
    }
    const int page = size > 0 ? data[size - 1] & 1 : 0;
    const int img = IMG_decompress_bitmap_memory(data, static_cast<int64_t>(size), page);
    if (img >= 0) {
        IMG_delete_bitmap(img);
    }
    IMGLOW_reset();
    return 0;
}
