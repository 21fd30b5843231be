#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/OpenDwg.h"
#include "engine/hpgl/HpglConvert.h"
#include "engine/hpgl/HpglDrawingOutput.h"
#include "platform/FileIo.h"

DwgKitDrawing* HpglConvertFile(const char* path, platform::IReportSink* progress, int* error) {
    platform::FilePtr f(path ? std::fopen(path, "rb") : nullptr);
    struct stat st {};
    if (f == nullptr || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) {
            *error = kHpglErrorOpen;
        }
        return nullptr;
    }
    COpenDWG builder;
    if (builder.m_drawing == nullptr) {
        if (error) {
            *error = kHpglErrorNoDrawing;
        }
        return nullptr;
    }
    // Room for the entities a plot of this size usually makes (one per 6 to 8 bytes of
    // dense HPGL/2), so the model space does not grow by copying. The room is address
    // space only until used.
    const std::size_t expected =
        std::min<std::size_t>(static_cast<std::size_t>(st.st_size) / 6, std::size_t{1} << 21);
    try {
        builder.m_modelSpace->items().reserve(expected);
    } catch (const std::bad_alloc&) {
        // the list grows as entities come
    }
    HpglDrawingOutput out(&builder);
    const int r = HpglConvertStream(HpglGlobalState(), f.get(),
                                    static_cast<std::int64_t>(st.st_size), out, progress);
    f.reset();
    if (r != 0) {
        if (error) {
            *error = r;
        }
        return nullptr;
    }
    return builder.Detach();
}
