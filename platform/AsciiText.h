// Trimming and case-free comparison by the ASCII rules: only the letters A to Z and a to z
// have a case, whatever the locale, so a byte of a UTF-8 sequence never matches a letter.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Blank and tab: what surrounds values in settings, parameter files and lists.
inline constexpr std::string_view kBlanks = " \t";
// Every white-space character of the C locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view TrimLeft(std::string_view s, std::string_view chars = kBlanks);
std::string_view TrimRight(std::string_view s, std::string_view chars = kBlanks);
std::string_view Trim(std::string_view s, std::string_view chars = kBlanks);

// The value of a hexadecimal digit (either case), or -1.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

}  // namespace platform
