// Any bytes as a plot file: the conversion ends with a drawing or an error code, never a
// crash, a hang or a leak.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/hpgl/HpglConvert.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        const char* dir = getenv("TMPDIR");
        std::string t = std::string(dir && *dir ? dir : "/tmp") + "/PLMfuzzXXXXXX";
        int fd = mkstemp(t.data());
        if (fd >= 0) {
            close(fd);
        }
        return t;
    }();
    return path;
}

struct Cleanup {
    ~Cleanup() { std::remove(TempPath().c_str()); }
} cleanup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    HpglGlobalState().echoErrors = false;
    int error = 0;
    DwgKitDrawing* d = HpglConvertFile(TempPath().c_str(), nullptr, &error);
    if (d) {
        DwgKitFreeDrawing(d);
    }
    return 0;
}
