// CALS type 1 raster files: a 2048-byte header of sixteen 128-byte text records
// (MIL-R-28002) followed by the image coded in T.6.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/CodecGlue.h"
#include "imaging/codecs/StandardCodecs.h"
#include "platform/AsciiText.h"

namespace imgkit::codec {
namespace {

constexpr int kRecordBytes = 128;
constexpr int kRecords = kCalsHeaderBytes / kRecordBytes;

// The length n bounds the comparison, so a key never matches past the end of the record or of the
// bytes given.
bool StartsNoCase(const uint8_t* p, size_t n, std::string_view key) {
    return platform::StartsWithNoCase(std::string_view(reinterpret_cast<const char*>(p), n), key);
}

// The value of a record "key: value" with blanks trimmed, or false when the record
// holds another key.
bool RecordValue(const uint8_t* rec, std::string_view key, std::string& value) {
    // Leading blanks are skipped before the case-insensitive key test, so "  RTYPE: 1" still
    // matches "rtype:".
    size_t i = 0;
    while (i < kRecordBytes && rec[i] == ' ') {
        ++i;
    }
    if (!StartsNoCase(rec + i, kRecordBytes - i, key)) {
        return false;
    }
    i += key.size();
    // Trailing blanks, NULs and line ends are trimmed. For example, "rtype: 1" padded with spaces
    // gives i after "rtype:", end just after "1", and the value "1".
    size_t end = kRecordBytes;
    while (end > i && (rec[end - 1] == ' ' || rec[end - 1] == 0 || rec[end - 1] == '\r' ||
                       rec[end - 1] == '\n')) {
        --end;
    }
    while (i < end && rec[i] == ' ') {
        ++i;
    }
    value.assign(reinterpret_cast<const char*>(rec + i), end - i);
    return true;
}

// Reads the unsigned decimal numbers of a text such as "002550,003300"; false when a
// number is missing or out of range.
bool ParseNumbers(const std::string& text, int* out, int count) {
    // A comma is skipped only before the second and later numbers, and text after the last number
    // is ignored. For example, "002550,003300" yields 2550 and then 3300.
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        while (i < text.size() && (text[i] == ' ' || (k > 0 && text[i] == ','))) {
            ++i;
        }
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        int64_t v = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            v = v * 10 + (text[i] - '0');
            // This cap keeps each value well inside int range before the cast below.
            if (v > 100000000) {
                return false;
            }
            ++i;
        }
        out[k] = int(v);
    }
    return true;
}

// At most 128 bytes are copied and no terminator is written, so the rest of the record keeps the
// spaces set by EncodeCals.
void PutRecord(uint8_t* header, int index, const std::string& text) {
    std::memcpy(header + index * kRecordBytes, text.data(),
                std::min<size_t>(text.size(), kRecordBytes));
}

}  // namespace

// The test only looks at the first 10 bytes. "rtype: " includes its blank so that it fits that
// window.
bool CalsSignature(const uint8_t* p) {
    return StartsNoCase(p, 10, "srcdocid:") || StartsNoCase(p, 10, "rtype: ") ||
           StartsNoCase(p, 10, "dstdocid:");
}

int DecodeCals(std::span<const uint8_t> file, const HeaderFn& header, const RowEmitFn& emit) {
    if (file.size() < size_t(kCalsHeaderBytes)) {
        return kShortHeader;
    }
    int size[2] = {0, 0};
    int density = 0;
    bool haveSize = false;
    bool typeOne = true;
    std::string value;
    // A key that appears again overrides the earlier record. A header with no rtype record is
    // treated as type 1.
    for (int r = 0; r < kRecords; ++r) {
        const uint8_t* rec = file.data() + r * kRecordBytes;
        if (RecordValue(rec, "rpelcnt:", value)) {
            // A later rpelcnt record that does not parse clears haveSize, even after a good one.
            haveSize = ParseNumbers(value, size, 2);
        } else if (RecordValue(rec, "rdensty:", value)) {
            if (!ParseNumbers(value, &density, 1)) {
                density = 0;
            }
        } else if (RecordValue(rec, "rtype:", value)) {
            // The value must match exactly after trimming, so "01" is rejected.
            typeOne = value == "1";
        }
    }
    if (!typeOne) {
        return kUnsupported;
    }
    if (!haveSize || size[0] <= 0 || size[1] <= 0) {
        return kBadData;
    }
    ImageInfo info;
    // The size is checked against the reader limits here, before any T.6 data is touched. A
    // density of 0 means none was found.
    int rc = SendBilevelHeader(size[0], size[1], density, header, info);
    if (rc < 0) {
        return rc;
    }
    ccitt::Options opt;
    opt.scheme = ccitt::Scheme::T6;
    // The T.6 data starts right after the fixed header, and each row is decoded at the width sent
    // in the header.
    const std::span<const uint8_t> data = file.subspan(kCalsHeaderBytes);
    ccitt::Decoder decoder(data.data(), data.size(), info.width, opt);
    // The row starts with all bits set, which is white in the library's 1-bit palette.
    std::vector<uint8_t> row(info.RowBytes(), 0xff);
    // Rows are emitted top-down. A failure on any row returns kBadData after the earlier rows have
    // already been emitted.
    for (int y = 0; y < info.height; ++y) {
        int d = decoder.DecodeRow(row.data());
        if (d != ccitt::kOk) {
            return kBadData;
        }
        rc = emit(row.data(), y);
        if (rc < 0) {
            return rc;
        }
    }
    return kOk;
}

int EncodeCals(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write) {
    if (info.bits != 1) {
        return kNeedsOneBit;
    }
    if (info.width <= 0 || info.height <= 0) {
        return kBadData;
    }
    // The rpelcnt fields are written with %06d, so each side must fit in six digits.
    if (info.width > 999999 || info.height > 999999) {
        return kUnsupported;
    }
    // Fields the deployment fills in later (document ids, notes) are left blank so that
    // texts copied over them stand alone.
    int dpi = info.dpiX > 0 ? std::min(info.dpiX, 9999) : 200;
    // A dpi of 0 falls back to 200, and values above 9999 are clamped for %04d. For example, dpiX
    // 0 gives "rdensty: 0200".
    char buf[64];
    uint8_t head[kCalsHeaderBytes];
    // Filling with spaces leaves records 11 to 15, and the tail of every record, blank.
    std::memset(head, ' ', sizeof head);
    PutRecord(head, 0, "srcdocid: ");
    PutRecord(head, 1, "dstdocid: ");
    PutRecord(head, 2, "txtfilid: NONE");
    PutRecord(head, 3, "figid: NONE");
    PutRecord(head, 4, "srcgph: NONE");
    PutRecord(head, 5, "doccls: NONE");
    PutRecord(head, 6, "rtype: 1");
    PutRecord(head, 7, "rorient: 000,270");
    std::snprintf(buf, sizeof buf, "rpelcnt: %06d,%06d", info.width, info.height);
    PutRecord(head, 8, buf);
    std::snprintf(buf, sizeof buf, "rdensty: %04d", dpi);
    PutRecord(head, 9, buf);
    PutRecord(head, 10, "notes: ");
    // The header is written before any row is fetched. EncodeFaxRows then writes the rows as T.6
    // data.
    if (!write(head, sizeof head)) {
        return kWriteError;
    }
    ccitt::Options opt;
    opt.scheme = ccitt::Scheme::T6;
    return EncodeFaxRows(info, fetch, opt, write);
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

// This namespace-scope object registers the signature test, decoder and encoder under "cal" and
// IMGTYPE_CAL when the program starts.
const RegisterStandardFormat<CalsSignature, DecodeCals, EncodeCals> kCals("cal", IMGTYPE_CAL);

}  // namespace
