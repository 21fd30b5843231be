// Any bytes as a plot file: the conversion ends with a drawing or an error code, never a
// crash, a hang or a leak.
#include <cstdint>
#include <cstdio>
#include <string>

#include "../FuzzInputFile.h"
#include "engine/hpgl/HpglConvert.h"

namespace {

fuzz_support::InputFileCleanup cleanup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_support::WriteInput(data, size)) {
        return 0;
    }
    HpglGlobalState().echoErrors = false;
    int error = 0;
    DwgKitDrawing* d = HpglConvertFile(fuzz_support::InputPath().c_str(), nullptr, &error);
    if (d) {
        DwgKitFreeDrawing(d);
    }
    return 0;
}
