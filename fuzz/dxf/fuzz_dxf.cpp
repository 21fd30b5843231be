// The DXF reader on any bytes (ASCII and binary); what it reads must also write and read
// back.
#include <cstddef>
#include <cstdint>

#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dwgkit::DxfReadResult r = dwgkit::ReadDxf(data, size);
    if (r.drawing) {
        const bool binary = size > 0 && (data[0] & 1);
        const std::string out = dwgkit::WriteDxf(*r.drawing, {dwgkit::kVersion2000, binary});
        dwgkit::DxfReadResult back =
            dwgkit::ReadDxf(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
        if (!back.drawing) {
            __builtin_trap();  // our own output must read
        }
    }
    return 0;
}
