// Encapsulated PostScript files holding one image, sized by its resolution: the bounding
// box is the image's size in points (pixels x 72 / dpi), and the image fills it.
//
// "EPS, PostScript" is PostScript language level 1 with the samples in hexadecimal
// text: 1-bit images through image (a set bit white), others through colorimage as 8-bit
// red, green and blue. "EPS, XEROX EPS" carries a 1-bit image the way Xerox's printers
// take bilevel images in PostScript: coded with CCITT Group 4 and decoded by the
// CCITTFaxDecode filter (level 2), here behind ASCII85 so that the file stays 7-bit text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"
#include "imaging/codecs/BilevelRows.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// 32 bytes per line gives 64 hexadecimal digits per line of sample text.
constexpr size_t kHexBytesPerLine = 32;
// Characters per ASCII85 line before Char inserts a line break.
constexpr size_t kA85CharsPerLine = 75;
// Longest comment text CommentText keeps. Longer artist or time texts are cut at 200 characters.
constexpr size_t kMaxCommentText = 200;

// One planner serves both EPS types, bounded by kMaxSide. Only the Xerox type passes true to
// PlanImage.
int PlanEps(ImageInfo& info, int type) {
    return PlanImage(info, type == IMGTYPE_XEROX_EPS, kMaxSide);
}

// A text for a comment line: printable ASCII only, shortened.
std::string CommentText(const char* text) {
    // A null text gives an empty string. Control characters such as a newline become '?', so the
    // text cannot end its comment line early.
    std::string out;
    for (const char* p = text ? text : ""; *p && out.size() < kMaxCommentText; ++p) {
        out += (*p >= 32 && *p < 127) ? *p : '?';
    }
    return out;
}

// Fixed four decimals, so sizes print alike in the high-resolution box and in the scale operands.
std::string Points(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

// Sizes in points are pixels × 72 / dpi. Example: 101 pixels at 300 dpi is 24.24 points, printed
// as 24.2400 and rounded up to 25 in the integer bounding box so the image is never clipped. The
// save here pairs with the restore in kTrailer.
std::string Header(const ImageInfo& info, int dpi, int type, const ImgKitSaveInfo* save) {
    const double w = info.width * 72.0 / dpi;
    const double h = info.height * 72.0 / dpi;
    const bool xerox = type == IMGTYPE_XEROX_EPS;
    std::string s = "%!PS-Adobe-3.0 EPSF-3.0\n";
    s += "%%Creator: " + CommentText(save ? save->artist : "") + "\n";
    s += "%%CreationDate: " + CommentText(save ? save->timeText : "") + "\n";
    s += "%%BoundingBox: 0 0 " + std::to_string(long(std::ceil(w))) + " " +
         std::to_string(long(std::ceil(h))) + "\n";
    s += "%%HiResBoundingBox: 0 0 " + Points(w) + " " + Points(h) + "\n";
    s += std::string("%%LanguageLevel: ") + (xerox ? "2" : "1") + "\n";
    // colorimage is not in base level 1 but in its CMYK extension, so only colour output declares
    // it.
    if (!xerox && info.bits != 1) {
        s += "%%Extensions: CMYK\n";
    }
    s += "%%DocumentData: Clean7Bit\n%%Pages: 1\n%%EndComments\n";
    s += "%%BeginProlog\n%%EndProlog\n%%Page: 1 1\n";
    s += "save\n" + Points(w) + " " + Points(h) + " scale\n";
    const std::string W = std::to_string(info.width);
    const std::string H = std::to_string(info.height);
    // The matrix maps the image onto the unit square that the scale stretches to w × h. The
    // negated height puts the first row at the top of the box.
    const std::string matrix = "[" + W + " 0 0 -" + H + " 0 " + H + "]";
    if (xerox) {
        // /K -1 selects pure two-dimensional (Group 4) coding, matching the T6 scheme EpsWrite
        // encodes with. The data follows inline in the file, read through ASCII85 decoding.
        s += W + " " + H + " 1 " + matrix +
             "\ncurrentfile /ASCII85Decode filter\n<< /K -1 /Columns " + W + " /Rows " + H +
             " /EndOfBlock true /BlackIs1 false >> /CCITTFaxDecode filter\n" + "image\n";
    } else if (info.bits == 1) {
        // The procedure reads one packed row per call, e.g. 10 pixels → (10 + 7) / 8 = 2 bytes.
        s += "/row " + std::to_string((info.width + 7) / 8) + " string def\n" + W + " " + H +
             " 1 " + matrix + "\n{currentfile row readhexstring pop} image\n";
    } else {
        // Three bytes per pixel, red, green, blue, matching the order WriteHexSamples builds.
        s += "/row " + std::to_string(info.width * 3) + " string def\n" + W + " " + H + " 8 " +
             matrix + "\n{currentfile row readhexstring pop} false 3 colorimage\n";
    }
    return s;
}

const char* const kTrailer = "restore\nshowpage\n%%Trailer\n%%EOF\n";

// Hexadecimal lines of a row.
void AppendHex(const uint8_t* data, size_t n, std::string& out) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
        if (i % kHexBytesPerLine == kHexBytesPerLine - 1 || i + 1 == n) {
            out += '\n';
        }
    }
}

// Each row is converted and written at once, so only one row of text is held. 1-bit rows are
// passed through BilevelRows packed. Other depths go pixel by pixel through PixelColour into 8-bit
// red, green, blue.
int WriteHexSamples(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write) {
    std::string text;
    if (info.bits == 1) {
        BilevelRows rows(info, fetch, false);
        for (int y = 0; y < info.height; ++y) {
            const int rc = rows.Next();
            if (rc < 0) {
                return rc;
            }
            AppendHex(rows.Row(), rows.Bytes(), text);
            if (!write(text.data(), text.size())) {
                return kWriteError;
            }
            text.clear();
        }
        return kOk;
    }
    std::vector<uint8_t> source(info.RowBytes(), 0);
    std::vector<uint8_t> rgb(size_t(info.width) * 3, 0);
    for (int y = 0; y < info.height; ++y) {
        const int rc = fetch(source.data(), y);
        if (rc < 0) {
            return rc;
        }
        for (int x = 0; x < info.width; ++x) {
            const Color c = PixelColour(info, source.data(), x);
            uint8_t* px = rgb.data() + size_t(x) * 3;
            px[0] = c.r;
            px[1] = c.g;
            px[2] = c.b;
        }
        AppendHex(rgb.data(), rgb.size(), text);
        if (!write(text.data(), text.size())) {
            return kWriteError;
        }
        text.clear();
    }
    return kOk;
}

// ASCII85 text of a byte stream, written as the bytes come; Finish ends it with "~>".
class Ascii85Writer {
public:
    // Holds a reference to write, so the WriteFn must outlive the writer.
    explicit Ascii85Writer(const WriteFn& write) : write_(write) {}

    // Bytes are grouped by four across calls; a partial group waits for the next Put or for
    // Finish. All text made so far is written before returning.
    bool Put(const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            group_[count_++] = data[i];
            if (count_ == 4) {
                EmitGroup(4);
                count_ = 0;
            }
        }
        return Flush();
    }
    // A partial group of n bytes is padded with zeros and emitted as n + 1 digits, so the decoder
    // drops the padding. Example: 2 leftover bytes give 3 characters.
    bool Finish() {
        if (count_ > 0) {
            std::fill(group_ + count_, group_ + 4, uint8_t(0));
            EmitGroup(count_);
            count_ = 0;
        }
        text_ += "~>\n";
        return Flush();
    }

private:
    void EmitGroup(size_t bytes) {
        const uint32_t v = uint32_t(group_[0]) << 24 | uint32_t(group_[1]) << 16 |
                           uint32_t(group_[2]) << 8 | group_[3];
        // Only a full group of zeros may be shortened to 'z'. A partial group needs its n + 1
        // digits.
        if (v == 0 && bytes == 4) {
            Char('z');
            return;
        }
        char digits[5];
        uint32_t rest = v;
        // Digits are filled from the last place, so digits[0] is the most significant. Each is
        // offset from '!', keeping all characters in '!'..'u'.
        for (int i = 4; i >= 0; --i) {
            digits[i] = char('!' + rest % 85);
            rest /= 85;
        }
        for (size_t i = 0; i <= bytes; ++i) {
            Char(digits[i]);
        }
    }
    // The column carries across calls, so breaks fall every 75 characters of the whole stream. The
    // final "~>" bypasses Char and is not counted.
    void Char(char c) {
        text_ += c;
        if (++column_ == kA85CharsPerLine) {
            text_ += '\n';
            column_ = 0;
        }
    }
    // Pending text is dropped even when the write fails; the false result is the only sign of the
    // failure.
    bool Flush() {
        const bool ok = text_.empty() || write_(text_.data(), text_.size());
        text_.clear();
        return ok;
    }

    const WriteFn& write_;
    uint8_t group_[4] = {};
    size_t count_ = 0;
    size_t column_ = 0;
    std::string text_;
};

// Without save info the type is plain EPS. Sizes come from info, but both axes use plan.dpiX as
// the resolution. Finish runs only after encoding succeeded, and the trailer is written only when
// the samples were.
int EpsWrite(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows, void* context,
             const ImgKitSaveInfo* save) {
    const int type = save ? save->type : IMGTYPE_EPS;
    ImageInfo info, plan;
    int rc = PlannedImage<PlanEps>(*header, type, info, plan);
    if (rc < 0) {
        return rc;
    }
    const RowFetchFn fetch = FetchFrom(rows, context, header);
    const WriteFn write = WriteTo(file);
    const std::string head = Header(info, plan.dpiX, type, save);
    if (!write(head.data(), head.size())) {
        return kWriteError;
    }
    if (type == IMGTYPE_XEROX_EPS) {
        Ascii85Writer a85(write);
        ccitt::Options g4;
        g4.scheme = ccitt::Scheme::T6;
        // EncodeFaxRows inverts rows whose palette keeps white at entry 0. Every coded byte is
        // streamed straight through the ASCII85 writer.
        rc = EncodeFaxRows(info, fetch, g4, [&a85](const void* data, size_t n) {
            return a85.Put(static_cast<const uint8_t*>(data), n);
        });
        if (rc == kOk && !a85.Finish()) {
            rc = kWriteError;
        }
    } else {
        rc = WriteHexSamples(info, fetch, write);
    }
    if (rc < 0) {
        return rc;
    }
    return write(kTrailer, std::string_view(kTrailer).size()) ? kOk : kWriteError;
}

// Both types share EpsWrite, which tells them apart by save->type.
const ImgKitRegisterWriter kEpsWriter(
    {.type = IMGTYPE_EPS, .ext = "eps", .write = EpsWrite, .plan = PlanEntry<PlanEps>});
const ImgKitRegisterWriter kXeroxEpsWriter(
    {.type = IMGTYPE_XEROX_EPS, .ext = "eps", .write = EpsWrite, .plan = PlanEntry<PlanEps>});

}  // namespace
}  // namespace imgkit::codec
