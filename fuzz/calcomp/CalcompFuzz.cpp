// Any bytes as a Calcomp plot file: reading ends with the plot's moves or a failure, never a
// crash, a hang or a leak, and every move it hands out has finite end points.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/CalcompReader.h"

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
    CCalcompReader reader(TempPath());
    long moves = 0;
    reader.ReadPlot([&moves](double x1, double y1, double x2, double y2, int pen) {
        if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
            pen < 1 || pen > 255) {
            abort();
        }
        ++moves;
        return true;
    });
    return 0;
}
