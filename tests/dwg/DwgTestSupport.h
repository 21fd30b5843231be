// What the DWG tests share: the fixture folder, drawings freed on scope exit, whether the
// converter can run here, and temporary input files.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "dwgkit/DwgConvert.h"
#include "dwgkit/DwgKit.h"
#include "platform/TempFile.h"

namespace dwgtest {

inline const std::string kFixtures = PLOTMILL_SOURCE_DIR "/../shared/fixtures/dwg/";

struct DrawingFree {
    void operator()(DwgKitDrawing* d) const { DwgKitFreeDrawing(d); }
};
using DrawingPtr = std::unique_ptr<DwgKitDrawing, DrawingFree>;

// Why DWG files cannot be converted here; empty when they can.
inline std::string ConverterLack() {
    const dwgkit::DwgConverterCheck check = dwgkit::CheckDwgConverter();
    return check.usable ? std::string() : "no usable DWG converter: " + check.reason;
}

// Writes bytes to a new temporary file that is deleted with the returned owner.
inline platform::TempFile WriteTemp(const std::string& bytes) {
    platform::TempFile f = platform::TempFile::Create("PLM", ".dwg");
    std::ofstream(f.path(), std::ios::binary) << bytes;
    return f;
}

// The first n bytes of a file (all of it when shorter).
inline std::string ReadHead(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

}  // namespace dwgtest
