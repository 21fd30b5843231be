// Cutting UTF-8 text to a byte budget without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the longest prefix of text that holds at most maxBytes bytes and does not end
// inside a UTF-8 character. Text that is not valid UTF-8 is cut at maxBytes.
inline std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text.size();
    }
    // A character is at most four bytes: step back over at most three continuation bytes.
    std::size_t n = maxBytes;
    for (int step = 0; step < 3 && n > 0; ++step) {
        if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80) {
            return n;
        }
        --n;
    }
    return (static_cast<unsigned char>(text[n]) & 0xC0) != 0x80 ? n : maxBytes;
}

// The text cut to at most maxBytes bytes on a character boundary.
inline std::string Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8PrefixLength(text, maxBytes)));
}
