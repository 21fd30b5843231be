// Any bytes as a Calcomp plot file: reading ends with the plot's moves or a failure, never a
// crash, a hang or a leak, and every move it hands out has finite end points.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../FuzzInputFile.h"
#include "engine/CalcompReader.h"

namespace {

fuzz_support::InputFileCleanup cleanup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_support::WriteInput(data, size)) {
        return 0;
    }
    CCalcompReader reader(fuzz_support::InputPath());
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
