// Pieces of the parameter file format shared by its reader and the header texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Longest string value taken from a parameter file, in bytes; longer values are cut.
constexpr std::size_t kParameterValueMax = 260;

// Splits a header-text value "n:text" into the text after the first ":" and the 0-based
// column n - 1. A number below 1, no number, or one beyond the 16-bit range gives the
// column 65535. Returns 1 when the value holds ":", else 0.
int ParseColumnText(std::string_view value, std::string& text, std::uint16_t& column);
