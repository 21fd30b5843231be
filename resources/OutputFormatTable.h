// The output formats of the settings, in the order of their list: list text, the
// imaging library's type code, and whether the settings offer the format.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct OutputFormat {
    std::string_view listText;
    int typeCode;
    bool offered;
};

// The 43 formats in list order.
std::span<const OutputFormat> OutputFormatTable();

// The extension proposed for a list text: the text before the first "," (the whole text
// when it has none).
std::string OutputFormatExtension(std::string_view listText);

// The first row with the type code, or null.
const OutputFormat* FindOutputFormat(int typeCode);
