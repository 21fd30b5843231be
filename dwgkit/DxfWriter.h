// Writes the drawing database as a DXF file (ASCII or binary).
#pragma once

#include <string>

#include "dwgkit/Drawing.h"

namespace dwgkit {

struct DxfWriteOptions {
    int versionIndex = kVersion2000;  // R12 (4) and older write the R12 layout
    bool binary = false;
};

// The whole file in memory. Writing allocates the handles of vertices and end markers.
std::string WriteDxf(Drawing& d, const DxfWriteOptions& opt);
// Replaces the file as a whole (platform/FileReplace.h): a failed write never leaves a cut
// file under the target's name.
bool SaveDxfFile(Drawing& d, const std::string& path, const DxfWriteOptions& opt);

}  // namespace dwgkit
