// The fourteen vendor raster formats through imgkit's own dispatch: detection (with
// only the vendor types switched on), page counts, orientation and every page a file
// may hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/imgkit.h"

namespace {

constexpr int kVendorTypes[] = {IMGTYPE_LSD, IMGTYPE_GX2, IMGTYPE_KFX, IMGTYPE_CLP, IMGTYPE_IMG,
                                IMGTYPE_BTR, IMGTYPE_MSP, IMGTYPE_CUT, IMGTYPE_PCD, IMGTYPE_IMT,
                                IMGTYPE_FXS, IMGTYPE_SCT, IMGTYPE_MAG, IMGTYPE_NCR};

bool IsVendor(int type) {
    for (int t : kVendorTypes) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IMGLOW_reset();
    IMGLOW_set_max_bitmap_bytes(int64_t{64} << 20);
    for (int type = 0; type < IMGTYPE_COUNT; ++type) {
        if (!IsVendor(type)) {
            IMGLOW_unset_auto_detect(type);
        }
    }
    const int fd = memfd_create("vendor", MFD_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        lseek(fd, 0, SEEK_SET);
        IMGLOW_get_filetype_fd(fd);
        const int pages = IMGLOW_get_pages_fd(fd);
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        IMGLOW_get_image_orientation(path.c_str());
        const int last = pages > 5 ? 5 : pages;
        for (int page = 0; page <= last; ++page) {
            const int img = IMG_decompress_bitmap_fd(fd, 0, page);
            if (img >= 0) {
                IMG_delete_bitmap(img);
            }
        }
    }
    close(fd);
    IMGLOW_reset();
    return 0;
}
