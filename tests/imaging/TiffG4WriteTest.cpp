// TIFF Group 4 pages as our writer codes them: libtiff's reader and tools decode them to
// the rows we gave, in both fill orders, for narrow, odd, wide, flat and noisy pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImgKitTestUtil.h"
#include "imaging/imgkit.h"

namespace {

// Kind chooses how Page::Black fills the page: all white, all black, a fixed hashed scatter of
// single pixels, or runs whose length changes from row to row.
enum class Kind { White, Black, Noise, Runs };

// A 1-bit page given pixel by pixel; whiteZero: palette 0 white, 1 black (else the
// library's 0 black, 1 white).
struct Page {
    // The page size in pixels: Header hands it to the writer, and ExpectPixels requires the
    // decoded directory to report the same width and length.
    int width;
    int height;
    Kind kind;
    bool whiteZero = false;
    int failAt = -1;  // row at which the row source fails

    // Black is the reference picture, and it depends only on x, y and kind. Row codes the page
    // from it and ExpectPixels judges every decoded pixel against it, so writer input and expected
    // output cannot drift apart.
    bool Black(int x, int y) const {
        switch (kind) {
            case Kind::White:
                return false;
            case Kind::Black:
                return true;
            case Kind::Noise: {
                // Noise mixes x and y by multiplying and XOR-ing, then takes one bit of a further
                // product, so the scatter is the same on every run and on every call.
                uint32_t v =
                    static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
                v *= 2654435761u;
                return (v >> 17) & 1u;
            }
            // Worked example: at y = 0 the divisor is 1, so the colour alternates every column. At
            // y = 1 the divisor is 38 and the start is shifted by 3, so the first run is 35 pixels
            // and later runs are 38. The divisor wraps at 2600, so the 2700-row page meets every
            // run length up to its full 2600-pixel width.
            case Kind::Runs:
                // Runs of every length from 1 to a whole row, shifting from row to row.
                return ((x + 3 * y) / (1 + (y * 37) % 2600)) % 2 == 1;
        }
        // Reached only for a Kind value outside the four listed.
        return false;
    }

    // Header describes the page as a 1-bit image with both resolution fields set to 400. The order
    // of the two palette entries follows whiteZero, so one picture can be saved with either index
    // meaning black.
    ImgKitHeader Header() const {
        ImgKitHeader h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 1;
        h.biXPelsPerMeter = 400;
        h.biYPelsPerMeter = 400;
        const ImgKitRgbQuad black{0, 0, 0, 0};
        const ImgKitRgbQuad white{255, 255, 255, 0};
        // With whiteZero, index 0 is white and index 1 is black. Otherwise index 0 is black and
        // index 1 is white, and Row sets its bits to match whichever order is used.
        h.palette[0] = whiteZero ? white : black;
        h.palette[1] = whiteZero ? black : white;
        return h;
    }

    // Row clears n bytes, then sets the bit of every pixel whose palette index is 1, most
    // significant bit first. For example, x = 10 lands in byte 1 with mask 0x20. n must be at
    // least (width + 7) / 8.
    void Row(int y, uint8_t* row, int n) const {
        std::fill(row, row + n, 0);
        for (int x = 0; x < width; ++x) {
            // The bit is set when the pixel is white on a black-zero palette, or black on a
            // white-zero palette, so index 1 always names the right colour.
            if (Black(x, y) == whiteZero) {
                row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
        }
    }
};

// PageRows is the row source given to IMGLOW_save_bitmap. The context is the Page, y is the row
// asked for and n is the buffer size. It returns IMGERR_READ at failAt, so the tests can make the
// source fail, and 0 otherwise.
int PageRows(void* context, uint8_t* buffer, int y, int n) {
    const Page& p = *static_cast<const Page*>(context);
    if (y == p.failAt) {
        return IMGERR_READ;
    }
    p.Row(y, buffer, n);
    return 0;
}

// Builds the trace label, for example "17x9 runs white-zero". kKinds must stay in the same order
// as Kind.
std::string Describe(const Page& p) {
    static const char* const kKinds[] = {"white", "black", "noise", "runs"};
    return std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
           kKinds[static_cast<int>(p.kind)] + (p.whiteZero ? " white-zero" : "");
}

class TiffG4Write : public testing::Test {
protected:
    // The library is reset before and after each test, so images left by one test do not reach the
    // next.
    void SetUp() override { IMGLOW_reset(); }
    void TearDown() override { IMGLOW_reset(); }

    // Writes the page through the streaming save.
    int Save(const Page& p, int type, const std::string& path) {
        // O_TRUNC lets a reused path hold only this save's output. The method returns -1 when the
        // file cannot be opened.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            return -1;
        }
        const ImgKitHeader h = p.Header();
        // The callback context takes a non-const pointer, but PageRows only reads it back as
        // const.
        const int rc = IMGLOW_save_bitmap(fd, &h, type, PageRows, const_cast<Page*>(&p));
        ::close(fd);
        return rc;
    }

    imgtest::ScratchDir dir_;
};

// Compares the current directory of an open TIFF (1 bit, MinIsWhite) with the page.
void ExpectPixels(TIFF* tif, const Page& p) {
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, photometric = 99;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h));
    ASSERT_EQ(w, static_cast<uint32_t>(p.width));
    ASSERT_EQ(h, static_cast<uint32_t>(p.height));
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits));
    ASSERT_EQ(bits, 1);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
    // The check requires MinIsWhite, where a 1 bit is black. This lets the loop below read each
    // bit as black directly, whichever palette order the page was saved with.
    ASSERT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    // The scanline must hold every pixel of the page before bits are taken from it.
    ASSERT_GE(row.size(), static_cast<size_t>((p.width + 7) / 8));
    int wrong = 0;
    // The check stops after five wrong rows, and each wrong row reports only its first wrong
    // pixel, which keeps the failure output short.
    for (int y = 0; y < p.height && wrong < 5; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1) << "row " << y;
        for (int x = 0; x < p.width; ++x) {
            // The bit is taken most significant first. The check expects libtiff to hand the row
            // back in that order whatever FillOrder the file carries.
            const bool black = (row[x >> 3] >> (7 - (x & 7))) & 1;
            if (black != p.Black(x, y)) {
                ADD_FAILURE() << "pixel " << x << "," << y;
                ++wrong;
                break;
            }
        }
    }
}

// Opened owns a TIFF handle and closes it when it goes out of scope. tif is null when TIFFOpen
// fails, and each caller asserts on that.
struct Opened {
    explicit Opened(const std::string& path) : tif(TIFFOpen(path.c_str(), "r")) {}
    ~Opened() {
        if (tif) {
            TIFFClose(tif);
        }
    }
    TIFF* tif;
};

TEST_F(TiffG4Write, PagesDecodeToTheirRowsInLibtiffAndItsTools) {
    // Without both tools, each page is checked with libtiff's reader only.
    const bool tools = imgtest::HaveTool("tiffinfo") && imgtest::HaveTool("tiffcp");
    // The widths cover 1, odd 17, 1727 against 1728 (a multiple of 8, while 1727 is one pixel
    // short), and 17600. The heights include 1-row runs and the 2700-row page, whose runs wrap.
    const Page pages[] = {
        {1, 7, Kind::Noise},      {1, 3, Kind::Black},       {17, 13, Kind::Noise},
        {17, 5, Kind::White},     {17, 9, Kind::Runs, true}, {1727, 40, Kind::Runs},
        {1727, 31, Kind::Noise},  {1728, 6, Kind::Black},    {64, 8, Kind::White, true},
        {17600, 24, Kind::Runs},  {17600, 48, Kind::Noise},  {17600, 4, Kind::Black, true},
        {2600, 2700, Kind::Runs},
    };
    // Each type code is paired with the FillOrder tag the written file must carry.
    const struct {
        int type;
        uint16_t fillOrder;
    } types[] = {{IMGTYPE_TIF_G4, FILLORDER_MSB2LSB}, {IMGTYPE_TIF_G4_FO, FILLORDER_LSB2MSB}};
    for (const Page& p : pages) {
        for (const auto& t : types) {
            SCOPED_TRACE(Describe(p) + " type " + std::to_string(t.type));
            const std::string path = dir_.Path("page.tif");
            ASSERT_EQ(Save(p, t.type, path), 0);
            {
                Opened f(path);
                ASSERT_NE(f.tif, nullptr);
                uint16_t compression = 0, fillOrder = 0;
                uint32_t rowsPerStrip = 0;
                ASSERT_TRUE(TIFFGetField(f.tif, TIFFTAG_COMPRESSION, &compression));
                EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
                ASSERT_TRUE(TIFFGetField(f.tif, TIFFTAG_FILLORDER, &fillOrder));
                EXPECT_EQ(fillOrder, t.fillOrder);
                ASSERT_TRUE(TIFFGetField(f.tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip));
                // The writer must put every row into one strip.
                EXPECT_EQ(rowsPerStrip, static_cast<uint32_t>(p.height));
                EXPECT_EQ(TIFFNumberOfStrips(f.tif), 1u);
                ExpectPixels(f.tif, p);
            }
            if (!tools) {
                continue;
            }
            std::string out;
            ASSERT_EQ(imgtest::Run({"tiffinfo", path}, &out), 0) << out;
            EXPECT_NE(out.find("Compression Scheme: CCITT Group 4"), std::string::npos) << out;
            // "rror" matches both "Error" and "error" in the tool output.
            EXPECT_EQ(out.find("rror"), std::string::npos) << out;
            const std::string plain = dir_.Path("plain.tif");
            // tiffcp rewrites the page uncompressed, so reading plain.tif checks the pixels as
            // tiffcp's own G4 decoder produced them.
            ASSERT_EQ(imgtest::Run({"tiffcp", "-c", "none", path, plain}, &out), 0) << out;
            EXPECT_EQ(out.find("rror"), std::string::npos) << out;
            Opened c(plain);
            ASSERT_NE(c.tif, nullptr);
            uint16_t compression = 0;
            ASSERT_TRUE(TIFFGetField(c.tif, TIFFTAG_COMPRESSION, &compression));
            ASSERT_EQ(compression, COMPRESSION_NONE);
            ExpectPixels(c.tif, p);
        }
    }
    // The skip comes after the loop, so the library checks still run before the test is marked
    // skipped.
    if (!tools) {
        GTEST_SKIP() << "tiffinfo or tiffcp missing: checked with libtiff's reader only";
    }
}

TEST_F(TiffG4Write, PagesAddedToAFileDecodeEachInTurn) {
    const Page pages[] = {
        {1727, 30, Kind::Runs}, {17, 11, Kind::Noise, true}, {300, 5, Kind::Black}};
    const std::string path = dir_.Path("pages.tif");
    for (const Page& p : pages) {
        const ImgKitHeader h = p.Header();
        // Each page is built as an image in memory, then saved to the same path.
        const int img = IMG_create_bitmap(&h, 0);
        ASSERT_GE(img, 0);
        // imgk_row_bytes may exceed (width + 7) / 8, and Row clears the whole buffer, padding
        // included.
        std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(p.width, 1)));
        for (int y = 0; y < p.height; ++y) {
            p.Row(y, row.data(), static_cast<int>(row.size()));
            ASSERT_GE(IMGLOW_put_row(img, y, row.data(), static_cast<int>(row.size())), 0);
        }
        // Saving to an existing TIFF is expected to add a page, so three saves must leave three
        // directories.
        ASSERT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_G4), 0);
        IMG_delete_bitmap(img);
    }
    Opened f(path);
    ASSERT_NE(f.tif, nullptr);
    for (size_t i = 0; i < std::size(pages); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        ASSERT_TRUE(TIFFSetDirectory(f.tif, static_cast<uint16_t>(i)));
        ExpectPixels(f.tif, pages[i]);
    }
    EXPECT_EQ(TIFFNumberOfDirectories(f.tif), std::size(pages));
}

// The strip as read back raw, in the file's bit order.
std::vector<uint8_t> RawStrip(const std::string& path) {
    Opened f(path);
    if (!f.tif || TIFFNumberOfStrips(f.tif) != 1) {
        return {};
    }
    std::vector<uint8_t> raw(static_cast<size_t>(TIFFRawStripSize(f.tif, 0)));
    if (TIFFReadRawStrip(f.tif, 0, raw.data(), static_cast<tmsize_t>(raw.size())) !=
        static_cast<tmsize_t>(raw.size())) {
        return {};
    }
    return raw;
}

// Coding while pinned to one CPU must give the same bytes as coding across CPUs, and a failing
// source must give the same error both ways.
TEST_F(TiffG4Write, PagesCodedOnThreadsAreThePagesCodedOnOneCpu) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) {
        GTEST_SKIP() << "one CPU: pages are coded on the writing thread only";
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    // The lowest CPU in the allowed set becomes the only one.
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    }
    // Pages of several batches of rows; the last one fails half-way.
    const Page pages[] = {{2000, 700, Kind::Runs},
                          {2001, 600, Kind::Noise, true},
                          {2001, 900, Kind::Runs, false, 555}};
    for (const Page& p : pages) {
        for (const int type : {IMGTYPE_TIF_G4, IMGTYPE_TIF_G4_FO}) {
            SCOPED_TRACE(Describe(p) + " type " + std::to_string(type));
            const std::string threaded = dir_.Path("threaded.tif");
            const std::string single = dir_.Path("single.tif");
            // Only the page with failAt set is expected to fail, with IMGERR_READ.
            const int rc = p.failAt < 0 ? 0 : IMGERR_READ;
            ASSERT_EQ(Save(p, type, threaded), rc);
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            const int rcSingle = Save(p, type, single);
            // The full CPU set is restored before the result is asserted, so a failed assert does
            // not leave the thread pinned to one CPU.
            ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
            ASSERT_EQ(rcSingle, rc);
            if (rc != 0) {
                continue;
            }
            const std::vector<uint8_t> raw = RawStrip(threaded);
            ASSERT_FALSE(raw.empty());
            // The two strips must be identical byte for byte, not just decode alike.
            EXPECT_TRUE(raw == RawStrip(single));
            Opened f(threaded);
            ASSERT_NE(f.tif, nullptr);
            ExpectPixels(f.tif, p);
        }
    }
}

// failAt 0 fails on the very first row. Row 70 of an 80-row, 17600-wide page comes after earlier
// rows have been coded.
TEST_F(TiffG4Write, ARowSourceFailureStopsTheSave) {
    // Fails before and after the first piece of coded data has gone to the file.
    for (const Page& p :
         {Page{1727, 40, Kind::Noise, false, 0}, Page{17600, 80, Kind::Noise, false, 70}}) {
        SCOPED_TRACE(Describe(p) + " failing at row " + std::to_string(p.failAt));
        EXPECT_EQ(Save(p, IMGTYPE_TIF_G4, dir_.Path("failed.tif")), IMGERR_READ);
    }
}

}  // namespace
