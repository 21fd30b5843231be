// The library's one state object: images, detection switches, name texts, size limit.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/imgkit.h"

namespace imgkit {

struct CropRect {
    int x = 0;
    int y = 0;
    int width = 0;  // 0: no crop
    int height = 0;
};

// One image: its header and its rows, top row first, row bytes apart.
struct Image {
    ImgKitHeader header{};
    int64_t rowBytes = 0;
    std::vector<uint8_t> pixels;
    CropRect crop;
    uint8_t* Row(int y) { return pixels.data() + rowBytes * y; }
    const uint8_t* Row(int y) const { return pixels.data() + rowBytes * y; }
};

constexpr int64_t kDefaultMaxBitmapBytes = int64_t{1} << 30;

struct LibraryState {
    std::vector<std::unique_ptr<Image>> images;  // index = handle; null = free slot
    std::array<uint8_t, IMGTYPE_COUNT> autoDetect{};
    std::string artist;
    std::string timeText;
    int alias = 0;
    int64_t maxBitmapBytes = kDefaultMaxBitmapBytes;

    LibraryState() { Reset(); }
    void Reset();
    // A new handle for img, or IMGERR_NOMEM.
    int Add(std::unique_ptr<Image> img);
    Image* Get(int handle);
};

LibraryState& State();

// Allocates an image for a checked header (zero-filled rows); null when too large.
std::unique_ptr<Image> NewImage(const ImgKitHeader& header, int* error);

}  // namespace imgkit
