#include "dwgkit/CodePage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "dwgkit/text/CodePages.h"
#include "platform/AsciiText.h"

namespace dwgkit {

namespace {

struct CodePageDef {
    const char* name;   // as in $DWGCODEPAGE
    const char* iconv;  // converter name, nullptr: treat as Windows-1252
};

constexpr std::array<CodePageDef, kCodePageCount> kCodePages = {{
    {"undefined", nullptr},
    {"ascii", "ASCII"},
    {"iso8859-1", "ISO-8859-1"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "ISO-8859-9"},
    {"dos437", "CP437"},
    {"dos850", "CP850"},
    {"dos852", "CP852"},
    {"dos855", "CP855"},
    {"dos857", "CP857"},
    {"dos860", "CP860"},
    {"dos861", "CP861"},
    {"dos863", "CP863"},
    {"dos864", "CP864"},
    {"dos865", "CP865"},
    {"dos869", "CP869"},
    {"dos932", "CP932"},
    {"mac-roman", "MACINTOSH"},
    {"big5", "BIG5"},
    {"ksc5601", "CP949"},
    {"johab", "JOHAB"},
    {"dos866", "CP866"},
    {"ansi_1250", "CP1250"},
    {"ansi_1251", "CP1251"},
    {"ansi_1252", "CP1252"},
    {"gb2312", "GB2312"},
    {"ansi_1253", "CP1253"},
    {"ansi_1254", "CP1254"},
    {"ansi_1255", "CP1255"},
    {"ansi_1256", "CP1256"},
    {"ansi_1257", "CP1257"},
    {"ansi_874", "CP874"},
    {"ansi_932", "CP932"},
    {"ansi_936", "CP936"},
    {"ansi_949", "CP949"},
    {"ansi_950", "CP950"},
}};

const char* IconvName(int index) {
    if (index < 0 || index >= kCodePageCount ||
        !kCodePages[static_cast<std::size_t>(index)].iconv) {
        return "CP1252";
    }
    return kCodePages[static_cast<std::size_t>(index)].iconv;
}

bool IsPlainAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

const char* CodePageName(int index) {
    if (index < 0 || index >= kCodePageCount) {
        return nullptr;
    }
    return kCodePages[static_cast<std::size_t>(index)].name;
}

int CodePageIndex(std::string_view name) {
    for (int i = 0; i < kCodePageCount; ++i) {
        if (platform::EqualsNoCase(name, kCodePages[static_cast<std::size_t>(i)].name)) {
            return i;
        }
    }
    // Spellings seen in files for the ISO pages and Macintosh.
    if (name.size() > 8 && platform::EqualsNoCase(name.substr(0, 7), "iso8859") &&
        (name[7] == '_' || name[7] == '-')) {
        return CodePageIndex(std::string("iso8859-") + std::string(name.substr(8)));
    }
    if (platform::EqualsNoCase(name, "mac_roman")) {
        return 23;
    }
    return -1;
}

void AppendUtf8(std::string& out, unsigned cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// ---- decoder ----

TextDecoder::~TextDecoder() {
    close();
}

void TextDecoder::close() {
    if (cd_) {
        iconv_close(static_cast<iconv_t>(cd_));
        cd_ = nullptr;
    }
}

void TextDecoder::setUtf8() {
    close();
    utf8_ = true;
}

void TextDecoder::setCodePage(int index) {
    close();
    utf8_ = false;
    iconv_t cd = iconv_open("UTF-8", IconvName(index));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = iconv_open("UTF-8", "CP1252");
    }
    cd_ = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

void TextDecoder::convert(std::string_view raw, std::string& out) {
    if (utf8_ || IsPlainAscii(raw)) {
        out.append(raw);
        return;
    }
    if (!cd_) {
        setCodePage(kCodePageAnsi1252);
    }
    if (!cd_) {
        for (char c : raw) {
            AppendUtf8(out, static_cast<unsigned char>(c));
        }
        return;
    }
    auto cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(raw.data());
    std::size_t inLeft = raw.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or cut sequence: one replacement character per byte.
            AppendUtf8(out, 0xFFFD);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

void TextDecoder::decode(std::string_view raw, std::string& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i + 7 <= raw.size(); ++i) {
        if (raw[i] == '\\' && raw[i + 1] == 'U' && raw[i + 2] == '+') {
            unsigned cp = 0;
            bool ok = true;
            for (std::size_t k = 3; k < 7; ++k) {
                const int h = platform::HexDigit(raw[i + k]);
                if (h < 0) {
                    ok = false;
                    break;
                }
                cp = cp * 16 + static_cast<unsigned>(h);
            }
            if (ok) {
                convert(raw.substr(start, i - start), out);
                AppendUtf8(out, cp);
                i += 6;
                start = i + 1;
            }
        }
    }
    convert(raw.substr(start), out);
}

// ---- encoder ----

TextEncoder::~TextEncoder() {
    if (cd_) {
        iconv_close(static_cast<iconv_t>(cd_));
    }
}

void TextEncoder::setUtf8() {
    if (cd_) {
        iconv_close(static_cast<iconv_t>(cd_));
        cd_ = nullptr;
    }
    utf8_ = true;
}

void TextEncoder::setCodePage(int index) {
    setUtf8();
    utf8_ = false;
    iconv_t cd = iconv_open(IconvName(index), "UTF-8");
    cd_ = cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd;
}

void TextEncoder::encode(std::string_view utf8, std::string& out) {
    out.clear();
    if (utf8_ || IsPlainAscii(utf8) || !cd_) {
        out.append(utf8);
        return;
    }
    auto cd = static_cast<iconv_t>(cd_);
    // Character by character, so that one the code page lacks becomes an escape.
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + len > utf8.size()) {
            len = utf8.size() - i;
        }
        if (len == 1) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        char* in = const_cast<char*>(utf8.data() + i);
        std::size_t inLeft = len;
        char buf[8];
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
            out.append(buf, static_cast<std::size_t>(o - buf));
        } else {
            unsigned cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (std::size_t k = 1; k < len; ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            }
            static const char* hex = "0123456789ABCDEF";
            out += "\\U+";
            for (int s = 12; s >= 0; s -= 4) {
                out.push_back(hex[(cp >> s) & 0xF]);
            }
        }
        i += len;
    }
}

}  // namespace dwgkit
