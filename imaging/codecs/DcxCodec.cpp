// DCX files: a table of page offsets in front of PCX pages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/CodecEntryPoints.h"
#include "imaging/codecs/StandardCodecs.h"

namespace imgkit::codec {
namespace {

// Every DCX file starts with this value as a little-endian 32-bit word; DcxSignature and both
// table scans compare against it.
constexpr uint32_t kDcxMagic = 987654321;
// At most 1023 pages are listed. The table has room for one more slot, which must stay zero as the
// end marker.
constexpr int kMaxPages = 1023;
// The magic word plus 1024 four-byte slots gives 4 + 4 × 1024 = 4100 bytes. EncodeDcx always
// writes the table at this full size, so later appends find free zero slots in front of the first
// page.
constexpr size_t kTableBytes = 4 + 4 * (kMaxPages + 1);

}  // namespace

bool DcxSignature(const uint8_t* p) {
    return Le32(p) == kDcxMagic;
}

// Collects page offsets from slot 1 onward and stops at the first zero slot or where the data
// ends. Every offset must lie in [8, file size). A non-zero value in slot 1024 (i == 1023, byte
// 4096) means the list is unterminated and is rejected. An empty list is also bad data. Offsets
// are kept in table order and may be unsorted or repeated.
int DcxPageOffsets(std::span<const uint8_t> file, std::vector<uint32_t>& offsets) {
    offsets.clear();
    if (file.size() < 8) {
        return kShortHeader;
    }
    if (Le32(file.data()) != kDcxMagic) {
        return kBadData;
    }
    for (int i = 0; i <= kMaxPages; ++i) {
        size_t at = 4 + 4 * size_t(i);
        // A table cut short by the end of the data is accepted with the entries read so far.
        if (at + 4 > file.size()) {
            break;
        }
        uint32_t off = Le32(file.data() + at);
        if (off == 0) {
            break;
        }
        if (i == kMaxPages || off < 8 || off >= file.size()) {
            return kBadData;
        }
        offsets.push_back(off);
    }
    return offsets.empty() ? kBadData : kOk;
}

int DecodeDcx(std::span<const uint8_t> file, int page, const HeaderFn& header,
              const RowEmitFn& emit) {
    std::vector<uint32_t> offsets;
    int rc = DcxPageOffsets(file, offsets);
    if (rc < 0) {
        return rc;
    }
    if (page < 0 || size_t(page) >= offsets.size()) {
        return kPageNotFound;
    }
    const size_t start = offsets[size_t(page)];
    // A page ends where the next page in the file begins.
    size_t end = file.size();
    // The end is the smallest offset above start, so pages stored out of table order still end
    // correctly. Example: offsets {4100, 9000, 6000}, page 0 spans 4100..6000. An offset equal to
    // start is ignored, so a repeated entry does not make an empty page.
    for (uint32_t o : offsets) {
        if (o > start && o < end) {
            end = o;
        }
    }
    return DecodePcx(file.subspan(start, end - start), header, emit);
}

// Writes a fresh one-page file. Slot 1 holds 4100, the size of the table itself, so the PCX page
// follows the table directly. All other slots stay zero, both to end the list and to leave room
// for DcxWrite's appends.
int EncodeDcx(const ImageInfo& info, const RowFetchFn& fetch, const WriteFn& write) {
    uint8_t table[kTableBytes] = {};
    PutLe32(table, kDcxMagic);
    PutLe32(table + 4, uint32_t(kTableBytes));
    if (!write(table, sizeof table)) {
        return kWriteError;
    }
    return EncodePcx(info, fetch, write);
}

// Finds the byte position of the first zero slot, where an appended page's offset goes. Unlike
// DcxPageOffsets, the table must be readable up to that zero slot. It also tracks the lowest page
// offset, because the table may not grow into page data. Example: a file from EncodeDcx has first
// = 4100, count = 1, so slot = 8, and 8 + 8 ≤ 4100 passes.
int DcxAppendSlot(std::span<const uint8_t> table, uint64_t fileLength, size_t& slot) {
    if (table.size() < 8 || Le32(table.data()) != kDcxMagic) {
        return kBadData;
    }
    uint32_t first = 0;
    size_t count = 0;
    for (; count < size_t(kMaxPages); ++count) {
        const size_t at = 4 + 4 * count;
        if (at + 4 > table.size()) {
            return kBadData;
        }
        const uint32_t off = Le32(table.data() + at);
        if (off == 0) {
            break;
        }
        if (off < 8 || off >= fileLength) {
            return kBadData;
        }
        first = first == 0 ? off : std::min(first, off);
    }
    if (count == 0) {
        return kBadData;
    }
    // The loop runs out without a zero slot only after 1023 entries, which is the most the table
    // can list.
    if (count >= size_t(kMaxPages)) {
        return kUnsupported;  // the table is full
    }
    slot = 4 + 4 * count;
    // The new entry and the zero after it must lie before the first page.
    if (slot + 8 > first) {
        return kBadData;
    }
    return kOk;
}

}  // namespace imgkit::codec

// Entry points of the library.
namespace {

using namespace imgkit::codec;

// With the page flag set, the image is loaded from the file's current position, otherwise from
// offset first. Table offsets count from that start, since DecodeDcx indexes into the loaded
// image.
int DcxRead(uint32_t first, ImgKitRowSink rows, void* context, ImgKitHeaderSink header,
            ImgKitFile* file) {
    // A page other than the first is asked for with the file at the image's start.
    const int page = (first & IMGK_PAGE_FLAG) ? int(first & ~IMGK_PAGE_FLAG) : 0;
    std::vector<uint8_t> data;
    int rc = LoadFileImage(first & IMGK_PAGE_FLAG ? IMGK_PAGE_FLAG : first, file, data);
    if (rc < 0) {
        return rc;
    }
    ReadSinks sinks{rows, context, header};
    return DecodeDcx(data, page, sinks.Header(), sinks.Rows());
}

// The page count is the number of table entries, read from the image at offset 0.
int DcxPages(ImgKitFile* file) {
    std::vector<uint8_t> data;
    int rc = LoadFileImage(0, file, data);
    if (rc < 0) {
        return rc;
    }
    std::vector<uint32_t> offsets;
    rc = DcxPageOffsets(data, offsets);
    return rc < 0 ? rc : int(offsets.size());
}

// The header's rows are re-encoded as PCX. Without save info or its append flag, the file gets a
// new one-page DCX.
int DcxWrite(ImgKitFile* file, const ImgKitHeader* header, ImgKitRowSource rows, void* context,
             const ImgKitSaveInfo* info) {
    const ImageInfo image = FromHeader(*header);
    if (!info || !info->append) {
        return EncodeDcx(image, FetchFrom(rows, context, header), WriteTo(file));
    }
    // The page goes to the end of the file first; only then does the table name it,
    // so a failed write leaves the earlier pages readable.
    const int64_t length = imgk_file_length(file);
    // Table entries are 32-bit, so a file longer than 0xffffffff bytes cannot hold a new page
    // offset.
    if (length < 0 || length > 0xffffffffll || imgk_seek(file, 0, 0) != 0) {
        return kBadData;
    }
    uint8_t table[kTableBytes] = {};
    // A file shorter than the table yields a short read. DcxAppendSlot then needs a zero slot
    // within what was read.
    const int64_t got = imgk_read(file, table, int64_t(std::min<int64_t>(length, kTableBytes)));
    if (got < 8) {
        return kShortHeader;
    }
    size_t slot = 0;
    int rc = DcxAppendSlot(std::span<const uint8_t>(table, size_t(got)), uint64_t(length), slot);
    if (rc < 0) {
        return rc;
    }
    // The new page starts exactly at the old length, which becomes its table entry.
    if (imgk_seek(file, 0, 2) != length) {
        return kWriteError;
    }
    rc = EncodePcx(image, FetchFrom(rows, context, header), WriteTo(file));
    if (rc < 0) {
        return rc;
    }
    // The second four bytes rewrite the slot after the new entry as zero, so the list stays
    // terminated.
    uint8_t entry[8] = {};
    PutLe32(entry, uint32_t(length));
    if (imgk_seek(file, int64_t(slot), 0) != int64_t(slot) || imgk_write(file, entry, 8) != 8) {
        return kWriteError;
    }
    return kOk;
}

// Reading is found by signature and supports page counts. Writing is marked multi-page, which is
// how DcxWrite can receive append requests.
const ImgKitRegisterFormat kDcxFormat(
    {.ext = "dcx", .test = TestEntry<DcxSignature>, .read = DcxRead, .pages = DcxPages});
const ImgKitRegisterWriter kDcxWriter(
    {.type = IMGTYPE_DCX, .ext = "dcx", .write = DcxWrite, .multiPage = true});

}  // namespace
