// Reads DXF files (ASCII and binary, R12 to 2018) into the drawing database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dwgkit/Drawing.h"

namespace dwgkit {

enum DxfReadStatus {
    kDxfOk = 0,
    kDxfDamaged = 1,     // read as far as the data was sound; the drawing holds that part
    kDxfNotDxf = 2,      // nothing of a drawing found
    kDxfCannotOpen = 3,  // missing or unreadable file
    kDxfNoMemory = 4,
};

struct DxfReadResult {
    std::unique_ptr<Drawing> drawing;  // null for kDxfNotDxf, kDxfCannotOpen, kDxfNoMemory
    DxfReadStatus status = kDxfOk;
    // Entities left out because a line of theirs was no group (kDxfOk when the sections
    // around them were sound).
    std::size_t skipped = 0;
};

// Whether the bytes look like the start of a DXF file (any version, ASCII or binary).
bool LooksLikeDxf(const std::uint8_t* data, std::size_t size);

DxfReadResult ReadDxf(const std::uint8_t* data, std::size_t size);
// Maps the file into memory and reads it.
DxfReadResult ReadDxfFile(const std::string& path);

}  // namespace dwgkit
