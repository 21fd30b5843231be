// Single-byte code pages of SHX shape fonts: Windows-1252 (ANSI) and 437 (OEM).
#pragma once

#include <cstdint>

namespace dwgkit::text {

// The byte for a character in code page 437 or 1252 (other values: Latin-1), or -1.
int EncodeSingleByte(char32_t ch, int codePage);
char32_t DecodeSingleByte(uint8_t b, int codePage);

}  // namespace dwgkit::text
