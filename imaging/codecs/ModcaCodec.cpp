// MO:DCA documents of IOCA images, one image per page.
//
// A document is a chain of structured fields, each the carriage control byte 0x5A, a
// 16-bit length (of the field without the 0x5A), a three-byte identifier, a flag byte and
// two reserved bytes, then its data. Ours nest as
//
//   BDT  Begin Document
//     BPG  Begin Page            (one group per page)
//       BAG  Begin Active Environment Group
//         PGD  Page Descriptor: the page's size and resolution
//       EAG  End Active Environment Group
//       BIM  Begin Image Object
//         BOG  Begin Object Environment Group
//           OBD  Object Area Descriptor: the image area's size
//           OBP  Object Area Position: at the page origin, not rotated
//           MIO  Map Image Object: image positioned, not scaled
//           IDD  Image Data Descriptor: the image's size and resolution
//         EOG  End Object Environment Group
//         IPD  Image Picture Data (as many as needed): the IOCA image segment
//       EIM  End Image Object
//     EPG  End Page
//   EDT  End Document
//
// The image segment is IOCA function set 10 (bilevel): Begin Segment, Begin Image Content,
// Image Size (resolution in points per 10 inches), Image Encoding (G4 MMR, RIDIC
// recording), IDE Size 1, the coded data in Image Data parameters, End Image Content, End
// Segment. Sizes are at most 32767 points and resolutions at most 3276 dpi.
//
// Saving onto an existing document adds a page: the new page and a new End Document go to
// the end of the file first, and only then is the old End Document overwritten by a No
// Operation field of the same length, so a failed save leaves the earlier pages readable.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/ccitt/CcittCoder.h"
#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

constexpr uint8_t kCarriageControl = 0x5A;
constexpr size_t kIntroducerBytes = 8;  // the length counts these and the data
constexpr size_t kMaxFieldData = 32767 - kIntroducerBytes;
constexpr size_t kImageDataPiece = 8188;  // coded bytes per Image Data parameter and IPD
constexpr int kMaxPoints = 32767;
constexpr int kMaxDpi = kMaxPoints / 10;

enum : uint32_t {
    kBDT = 0xD3A8A8,
    kEDT = 0xD3A9A8,
    kBPG = 0xD3A8AF,
    kEPG = 0xD3A9AF,
    kBAG = 0xD3A8C9,
    kEAG = 0xD3A9C9,
    kPGD = 0xD3A6AF,
    kBIM = 0xD3A8FB,
    kEIM = 0xD3A9FB,
    kBOG = 0xD3A8C7,
    kEOG = 0xD3A9C7,
    kOBD = 0xD3A66B,
    kOBP = 0xD3AC6B,
    kMIO = 0xD3ABFB,
    kIDD = 0xD3A6FB,
    kIPD = 0xD3EEFB,
    kNOP = 0xD3EEEE,
};

int PlanModca(ImageInfo& info, int) {
    const int rc = PlanImage(info, true, kMaxPoints);
    return rc == kOk && info.dpiX > kMaxDpi ? kUnsupported : rc;
}

// An eight-character name in EBCDIC: letters, digits and blanks.
std::vector<uint8_t> EbcdicName(const char* text) {
    std::vector<uint8_t> out(8, 0x40);
    for (size_t i = 0; i < 8 && text[i]; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            out[i] = uint8_t(0xF0 + (c - '0'));
        } else if (c >= 'A' && c <= 'I') {
            out[i] = uint8_t(0xC1 + (c - 'A'));
        } else if (c >= 'J' && c <= 'R') {
            out[i] = uint8_t(0xD1 + (c - 'J'));
        } else if (c >= 'S' && c <= 'Z') {
            out[i] = uint8_t(0xE2 + (c - 'S'));
        }
    }
    return out;
}

void AppendField(ByteBuilder& out, uint32_t id, const std::vector<uint8_t>& data = {}) {
    out.U8(kCarriageControl).Be16(uint32_t(kIntroducerBytes + data.size())).Be24(id);
    out.U8(0).Be16(0).Bytes(data.data(), data.size());
}

std::vector<uint8_t> PageName(const char* prefix, int page) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%06d", prefix, page % 1000000);
    return EbcdicName(text);
}

// The fields of a page before its image data.
ByteBuilder PageStart(const ImageInfo& info, int page) {
    const uint32_t units = uint32_t(info.dpiX) * 10;
    const uint32_t w = uint32_t(info.width);
    const uint32_t h = uint32_t(info.height);
    ByteBuilder out;
    AppendField(out, kBPG, PageName("PG", page));
    AppendField(out, kBAG);
    AppendField(
        out, kPGD,
        ByteBuilder().U8(0).U8(0).Be16(units).Be16(units).Be24(w).Be24(h).Zeros(3).Buffer());
    AppendField(out, kEAG);
    AppendField(out, kBIM, PageName("IM", page));
    AppendField(out, kBOG);
    ByteBuilder obd;
    obd.U8(3).U8(0x43).U8(1);                                // descriptor position 1
    obd.U8(8).U8(0x4B).U8(0).U8(0).Be16(units).Be16(units);  // measurement units
    obd.U8(9).U8(0x4C).U8(2).Be24(w).Be24(h);                // object area size
    AppendField(out, kOBD, obd.Buffer());
    ByteBuilder obp;
    obp.U8(1).U8(23).Be24(0).Be24(0).Be16(0).Be16(0x2D00).U8(0);  // area at the origin
    obp.Be24(0).Be24(0).Be16(0).Be16(0x2D00).U8(1);               // content at the area origin
    AppendField(out, kOBP, obp.Buffer());
    AppendField(out, kMIO, ByteBuilder().Be16(5).U8(3).U8(0x04).U8(0x00).Buffer());
    AppendField(out, kIDD, ByteBuilder().U8(0).Be16(units).Be16(units).Be16(w).Be16(h).Buffer());
    AppendField(out, kEOG);
    ByteBuilder segment;
    segment.U8(0x70).U8(0);                                                // Begin Segment
    segment.U8(0x91).U8(1).U8(0xFF);                                       // Begin Image Content
    segment.U8(0x94).U8(9).U8(0).Be16(units).Be16(units).Be16(w).Be16(h);  // Image Size
    segment.U8(0x95).U8(2).U8(0x82).U8(0x01);                              // G4 MMR, RIDIC
    segment.U8(0x96).U8(1).U8(1);                                          // one bit per point
    AppendField(out, kIPD, segment.Buffer());
    return out;
}

// The fields of a page after its image data.
ByteBuilder PageEnd(int page) {
    ByteBuilder out;
    AppendField(out, kIPD, ByteBuilder().U8(0x93).U8(0).U8(0x71).U8(0).Buffer());
    AppendField(out, kEIM, PageName("IM", page));
    AppendField(out, kEPG, PageName("PG", page));
    return out;
}

ByteBuilder DocumentEnd() {
    ByteBuilder out;
    AppendField(out, kEDT, EbcdicName("PLOTMILL"));
    return out;
}

// Coded image data, cut into Image Data parameters of one IPD field each.
class ImageDataFields {
public:
    explicit ImageDataFields(const WriteFn& write) : write_(write) {}
    bool Put(const uint8_t* data, size_t n) {
        pending_.insert(pending_.end(), data, data + n);
        size_t at = 0;
        bool ok = true;
        while (ok && pending_.size() - at >= kImageDataPiece) {
            ok = Emit(pending_.data() + at, kImageDataPiece);
            at += kImageDataPiece;
        }
        pending_.erase(pending_.begin(), pending_.begin() + long(at));
        return ok;
    }
    bool Finish() { return pending_.empty() || Emit(pending_.data(), pending_.size()); }

private:
    bool Emit(const uint8_t* data, size_t n) {
        ByteBuilder field;
        field.U8(kCarriageControl).Be16(uint32_t(kIntroducerBytes + 4 + n)).Be24(kIPD);
        field.U8(0).Be16(0).Be16(0xFE92).Be16(uint32_t(n)).Bytes(data, n);
        return write_(field.Data(), field.Size());
    }
    const WriteFn& write_;
    std::vector<uint8_t> pending_;
};

static_assert(kImageDataPiece + 4 <= kMaxFieldData);

int EncodePage(const ImageInfo& info, const ImageInfo& plan, const RowFetchFn& fetch, int page,
               const WriteFn& write) {
    ByteBuilder start = PageStart(plan, page);
    if (!write(start.Data(), start.Size())) {
        return kWriteError;
    }
    ImageDataFields fields(write);
    ccitt::Options g4;
    g4.scheme = ccitt::Scheme::T6;
    const int rc = EncodeFaxRows(info, fetch, g4, [&fields](const void* data, size_t n) {
        return fields.Put(static_cast<const uint8_t*>(data), n);
    });
    if (rc < 0) {
        return rc;
    }
    ByteBuilder end = PageEnd(page);
    if (!fields.Finish() || !write(end.Data(), end.Size())) {
        return kWriteError;
    }
    return kOk;
}

int EncodeDocument(const ImageInfo& info, const ImageInfo& plan, const RowFetchFn& fetch,
                   const WriteFn& write) {
    ByteBuilder begin;
    AppendField(begin, kBDT,
                ByteBuilder().Bytes(EbcdicName("PLOTMILL").data(), 8).Be16(0).Buffer());
    if (!write(begin.Data(), begin.Size())) {
        return kWriteError;
    }
    const int rc = EncodePage(info, plan, fetch, 1, write);
    if (rc < 0) {
        return rc;
    }
    ByteBuilder end = DocumentEnd();
    return write(end.Data(), end.Size()) ? kOk : kWriteError;
}

// The structured fields of a document up to its End Document: the number of pages and
// where the End Document stands. A chain that breaks, or a file without an End
// Document, is bad data.
struct DocumentShape {
    int pages = 0;
    int64_t endAt = -1;
    uint16_t endLength = 0;
};

int ReadShape(ImgKitFile* file, DocumentShape& shape) {
    const int64_t length = imgk_file_length(file);
    int64_t pos = 0;
    bool first = true;
    while (pos < length) {
        uint8_t sfi[1 + kIntroducerBytes];
        if (imgk_seek(file, pos, 0) != pos || imgk_read(file, sfi, sizeof sfi) != sizeof sfi) {
            return kBadData;
        }
        const uint16_t fieldLength = Be16(sfi + 1);
        const uint32_t id = uint32_t(sfi[3]) << 16 | uint32_t(sfi[4]) << 8 | sfi[5];
        if (sfi[0] != kCarriageControl || fieldLength < kIntroducerBytes || (first && id != kBDT)) {
            return kBadData;
        }
        first = false;
        if (id == kBPG) {
            ++shape.pages;
        } else if (id == kEDT) {
            shape.endAt = pos;
            shape.endLength = fieldLength;
            return kOk;
        }
        pos += 1 + fieldLength;
    }
    return kBadData;
}

int ModcaWrite(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows, void* context,
               const ImgKitSaveInfo* info) {
    ImageInfo image, plan;
    int rc = PlannedImage<PlanModca>(*header, IMGTYPE_MCA, image, plan);
    if (rc < 0) {
        return rc;
    }
    const RowFetchFn fetch = FetchFrom(rows, context, header);
    if (!info || !info->append) {
        return EncodeDocument(image, plan, fetch, WriteTo(file));
    }
    DocumentShape shape;
    rc = ReadShape(file, shape);
    if (rc < 0) {
        return rc;
    }
    const int64_t length = imgk_file_length(file);
    if (imgk_seek(file, length, 0) != length) {
        return kWriteError;
    }
    const WriteFn write = WriteTo(file);
    rc = EncodePage(image, plan, fetch, shape.pages + 1, write);
    if (rc < 0) {
        return rc;
    }
    ByteBuilder end = DocumentEnd();
    if (!write(end.Data(), end.Size())) {
        return kWriteError;
    }
    ByteBuilder nop;
    AppendField(nop, kNOP, std::vector<uint8_t>(shape.endLength - kIntroducerBytes, 0x40));
    if (imgk_seek(file, shape.endAt, 0) != shape.endAt || !write(nop.Data(), nop.Size())) {
        return kWriteError;
    }
    return kOk;
}

int ModcaPages(ImgKitFile* file) {
    DocumentShape shape;
    const int rc = ReadShape(file, shape);
    if (rc < 0) {
        return rc;
    }
    return shape.pages > 0 ? shape.pages : kBadData;
}

const ImgKitRegisterFormat kModcaFormat({.ext = "mca", .pages = ModcaPages});
const ImgKitRegisterWriter kModcaWriter({.type = IMGTYPE_MCA,
                                         .ext = "mca",
                                         .write = ModcaWrite,
                                         .multiPage = true,
                                         .plan = PlanEntry<PlanModca>});

}  // namespace
}  // namespace imgkit::codec
