// Drawing code pages: the list of code-page names by index, and text conversion between a
// drawing's code page and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dwgkit {

constexpr int kCodePageCount = 42;
constexpr int kCodePageAnsi1252 = 30;

// Name of a code page index ("ansi_1252"); nullptr when out of range.
const char* CodePageName(int index);
// Index of a code-page name (case-insensitive); -1 when not in the list.
int CodePageIndex(std::string_view name);

// Converts text read from a file to UTF-8: single- and multi-byte code pages through iconv,
// "\U+XXXX" escapes to their character. Holds its converter; one per reader.
class TextDecoder {
public:
    TextDecoder() = default;
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // UTF-8 input (files from 2007 on), or input in the code page of this index.
    void setUtf8();
    void setCodePage(int index);

    // Appends the converted text to out (cleared first).
    void decode(std::string_view raw, std::string& out);
    std::string decode(std::string_view raw) {
        std::string s;
        decode(raw, s);
        return s;
    }

private:
    void convert(std::string_view raw, std::string& out);
    void close();
    bool utf8_ = false;
    void* cd_ = nullptr;  // iconv_t
};

// Converts UTF-8 text to a code page for writing; characters the code page lacks are
// written as "\U+XXXX".
class TextEncoder {
public:
    TextEncoder() = default;
    ~TextEncoder();
    TextEncoder(const TextEncoder&) = delete;
    TextEncoder& operator=(const TextEncoder&) = delete;
    void setUtf8();
    void setCodePage(int index);
    void encode(std::string_view utf8, std::string& out);

private:
    bool utf8_ = true;
    void* cd_ = nullptr;
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, unsigned cp);

}  // namespace dwgkit
