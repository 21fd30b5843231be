#include "imaging/ImgKitState.h"

#include <new>

#include "imaging/ImgKitCodec.h"

namespace imgkit {

void LibraryState::Reset() {
    images.clear();
    autoDetect.fill(1);
    autoDetect[IMGTYPE_TXT] = 0;
    artist.clear();
    timeText.clear();
    alias = 0;
    maxBitmapBytes = kDefaultMaxBitmapBytes;
}

int LibraryState::Add(std::unique_ptr<Image> img) {
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i]) {
            images[i] = std::move(img);
            return static_cast<int>(i);
        }
    }
    if (images.size() >= 0x7FFFFFFF) {
        return IMGERR_NOMEM;
    }
    images.push_back(std::move(img));
    return static_cast<int>(images.size() - 1);
}

Image* LibraryState::Get(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= images.size()) {
        return nullptr;
    }
    return images[static_cast<size_t>(handle)].get();
}

LibraryState& State() {
    static LibraryState state;
    return state;
}

std::unique_ptr<Image> NewImage(const ImgKitHeader& header, int* error) {
    int check = imgk_check_header(&header);
    if (check < 0) {
        *error = check;
        return nullptr;
    }
    auto img = std::make_unique<Image>();
    img->header = header;
    img->header.biSize = 40;
    img->header.biPlanes = 1;
    img->header.biCompression = 0;
    img->rowBytes = imgk_row_bytes(header.biWidth, header.biBitCount);
    img->header.biSizeImage = static_cast<uint32_t>(img->rowBytes * header.biHeight);
    try {
        img->pixels.assign(static_cast<size_t>(img->rowBytes * header.biHeight), 0);
    } catch (const std::bad_alloc&) {
        *error = IMGERR_NOMEM;
        return nullptr;
    }
    *error = 0;
    return img;
}

}  // namespace imgkit

void IMGLOW_reset(void) {
    imgkit::State().Reset();
}

void IMGLOW_set_max_bitmap_bytes(int64_t bytes) {
    imgkit::State().maxBitmapBytes = bytes > 0 ? bytes : imgkit::kDefaultMaxBitmapBytes;
}
