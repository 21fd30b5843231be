// "WTI" fax containers: a chain of pages, each a block with its size and the place of
// its T.6 coded rows; the block of page n + 1 follows the data of page n.
#include <set>

#include "imaging/vendor/VendorUtil.h"

namespace imgkit::vendor {
namespace {

// Page numbers are 16-bit; no chain is followed further.
constexpr int kMaxPages = 65536;

struct WtiPage {
    int width = 0;
    int height = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

int mag_test(const uint8_t* first, ImgKitFile*) {
    return first[0] == 'W' && first[1] == 'T' && first[2] == 'I';
}

bool ReadPair(ImgKitFile* file, int64_t pos, uint32_t* offset, uint32_t* length) {
    uint8_t b[8];
    if (!ReadAt(file, pos, b, sizeof b)) {
        return false;
    }
    *offset = Le32(b);
    *length = Le32(b + 4);
    return true;
}

// Follows the chain from page 0's data pair to the block of the next page. Returns the
// block start, or -1 when the chain ends there (unreadable block, a block outside the
// file, or a block already visited).
int64_t NextBlock(ImgKitFile* file, int64_t base, const WtiPage& page, std::set<int64_t>& seen,
                  uint32_t* offset, uint32_t* length) {
    const int64_t block = base + int64_t{page.offset} + int64_t{page.length};
    const int64_t fileLength = imgk_file_length(file);
    if (fileLength >= 0 && block >= fileLength) {
        return -1;
    }
    if (!seen.insert(block).second) {
        return -1;
    }
    if (!ReadPair(file, block + 100, offset, length)) {
        return -1;
    }
    return block;
}

int mag_read(uint32_t first, ImgKitRowSink rowSink, void* context, ImgKitHeaderSink headerSink,
             ImgKitFile* file) {
    int page = 0;
    int64_t base = int64_t(first);
    if (first & IMGK_PAGE_FLAG) {
        page = int(first & 0xFFFF);
        base = 0;
    }
    uint8_t size[4];
    WtiPage p;
    if (!ReadAt(file, base + 155, size, sizeof size) ||
        !ReadPair(file, base + 249, &p.offset, &p.length)) {
        return IMGERR_HEADER;
    }
    p.width = LeI16(size);
    p.height = LeI16(size + 2);
    std::set<int64_t> seen;
    seen.insert(base + 149);
    for (int i = 0; i < page; ++i) {
        WtiPage next;
        const int64_t block = NextBlock(file, base, p, seen, &next.offset, &next.length);
        if (block < 0 || !ReadAt(file, block + 6, size, sizeof size)) {
            return IMGERR_NOPAGE;
        }
        next.width = LeI16(size);
        next.height = LeI16(size + 2);
        p = next;
    }
    if (p.offset == 0 || p.length == 0) {
        return IMGERR_NOPAGE;
    }
    return ReadFaxImage(file, base + int64_t{p.offset}, p.width, p.height, 300, 300, IMGK_FAX_T6,
                        IMGK_FAX_LSB_FIRST, rowSink, context, headerSink);
}

int mag_page_count(ImgKitFile* file) {
    WtiPage p;
    if (!ReadPair(file, 249, &p.offset, &p.length)) {
        return 1;
    }
    std::set<int64_t> seen;
    seen.insert(149);
    int count = 1;
    while (count < kMaxPages && p.offset != 0 && p.length != 0) {
        WtiPage next;
        if (NextBlock(file, 0, p, seen, &next.offset, &next.length) < 0 || next.offset == 0 ||
            next.length == 0) {
            break;
        }
        ++count;
        p = next;
    }
    return count;
}

const ImgKitRegisterFormat kWtiFormat(
    {.ext = "mag", .test = mag_test, .read = mag_read, .pages = mag_page_count});

}  // namespace
}  // namespace imgkit::vendor
