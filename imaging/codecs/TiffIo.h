// libtiff over the library's file abstraction. A TIFF image may start anywhere in a
// file: every TIFF offset is taken from base.
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "imaging/ImgKitCodec.h"

namespace imgkit::tiff {

struct Handle {
    ImgKitFile* file = nullptr;
    int64_t base = 0;
};

// An open TIFF closed on every way out.
class Tiff {
public:
    // mode as TIFFOpen takes it ("r", "w", "a").
    Tiff(Handle* handle, const char* mode);
    ~Tiff();
    Tiff(const Tiff&) = delete;
    Tiff& operator=(const Tiff&) = delete;
    TIFF* get() const { return tif_; }
    explicit operator bool() const { return tif_ != nullptr; }
    // Closes now (writes any pending directory); false when a write failed before.
    void Close();

private:
    TIFF* tif_ = nullptr;
};

// Dots per inch of the current directory (0 when it has none).
int Dpi(TIFF* tif, ttag_t tag);

}  // namespace imgkit::tiff
