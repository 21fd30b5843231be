// Images: the host hands the file's bytes, regeneration hands back a header and one record
// a row with the row's device start, end, step and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RegenRecorder.h"
#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfWriter.h"
#include "dwgkit/RegenImage.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

void Le(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An uncompressed BMP; rows given top first, each already padded.
std::vector<std::uint8_t> Bmp(int w, int h, int bits, const std::vector<std::uint32_t>& palette,
                              const std::vector<std::vector<std::uint8_t>>& rowsTopFirst) {
    std::vector<std::uint8_t> b{'B', 'M'};
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size());
    Le(b, 0, 4), Le(b, 0, 4), Le(b, offset, 4);
    Le(b, 40, 4), Le(b, static_cast<std::uint32_t>(w), 4), Le(b, static_cast<std::uint32_t>(h), 4);
    Le(b, 1, 2), Le(b, static_cast<std::uint32_t>(bits), 2), Le(b, 0, 4), Le(b, 0, 4);
    Le(b, 2835, 4), Le(b, 2835, 4), Le(b, static_cast<std::uint32_t>(palette.size()), 4);
    Le(b, 0, 4);
    for (auto c : palette)
        Le(b, c, 4);  // 0x00RRGGBB little-endian: blue, green, red, 0
    for (auto it = rowsTopFirst.rbegin(); it != rowsTopFirst.rend(); ++it)
        b.insert(b.end(), it->begin(), it->end());
    return b;
}

std::vector<std::uint8_t> g_file;
std::vector<std::uint8_t> g_records;

struct Row {
    double a0, a1, b0, b1, dx, dy;
    int count;
    std::vector<std::uint8_t> pixels;
};

// Splits the records back up (the test knows the pixel kind and width).
bool Parse(int& w, int& h, int& kind, std::vector<Row>& rows) {
    const auto& r = g_records;
    std::size_t at = 0;
    auto i32 = [&](std::size_t p) {
        std::int32_t v;
        std::memcpy(&v, r.data() + p, 4);
        return v;
    };
    auto f64 = [&](std::size_t p) {
        double v;
        std::memcpy(&v, r.data() + p, 8);
        return v;
    };
    if (r.size() < 16 || i32(0) != kImageTagHeader)
        return false;
    w = i32(4), h = i32(8), kind = i32(12);
    at = 16;
    while (at < r.size()) {
        if (at + 120 > r.size() || i32(at) != kImageTagRow)
            return false;
        // A row holds its own pixel count (a clipped row fewer than the image width).
        const std::int32_t n = i32(at + 100);
        if (n <= 0 || n > w)
            return false;
        const std::size_t rowBytes = kind == kImageKindBits ? static_cast<std::size_t>(n + 7) / 8
                                                            : static_cast<std::size_t>(n) * 3;
        if (at + 120 + rowBytes > r.size())
            return false;
        Row row{f64(at + 4),   f64(at + 12),  f64(at + 52),  f64(at + 60),
                f64(at + 104), f64(at + 112), i32(at + 100), {}};
        EXPECT_EQ(f64(at + 4 + 32), 1.0);  // phase
        row.pixels.assign(r.begin() + static_cast<std::ptrdiff_t>(at + 120),
                          r.begin() + static_cast<std::ptrdiff_t>(at + 120 + rowBytes));
        rows.push_back(row);
        at += 120 + rowBytes;
    }
    return true;
}

struct ImageFixture {
    std::unique_ptr<Drawing> d = Drawing::CreateDefault(6);
    Entity* e = nullptr;
    ImageFixture(double w, double h) {
        ImageDef def;
        def.handle = d->allocHandle();
        def.fileName = "pic.bmp";
        def.width = w, def.height = h;
        d->imageDefs.push_back(def);
        e = &AddEntity(*d, kEntImage);
        auto& g = e->as<ImageGeom>();
        g.imageDef = def.handle;
        g.u = {10, 0, 0}, g.v = {0, 10, 0};
        g.width = w, g.height = h;
    }
    void run() {
        g_records.clear();
        RegenCallbacks cb;
        cb.imageFile = [](const char* path, BlockChainRef* result) {
            if (std::strcmp(path, "pic.bmp") != 0 || g_file.empty())
                return;
            *result = std::make_shared<BlockChain>(4096);
            (*result)->openWrite();
            (*result)->write(g_file.data(), g_file.size());
            (*result)->closeWrite();
        };
        cb.imageRow = [](const unsigned char* data, int n) {
            g_records.insert(g_records.end(), data, data + n);
        };
        RegenView v;  // 10 device units a drawing unit
        v.centerX = 50, v.centerY = 50, v.width = 100, v.height = 100;
        v.window[2] = v.window[3] = 1000;
        Regenerate(*d, v, cb, {});
    }
};

TEST(Image, BilevelRowsPlacedOnTheDevice) {
    // 3 x 2: top row white, black, white; bottom row black, white, black.
    g_file = Bmp(3, 2, 1, {0x000000, 0xffffff}, {{0xA0, 0, 0, 0}, {0x40, 0, 0, 0}});
    ImageFixture f(3, 2);
    f.run();
    int w, h, kind;
    std::vector<Row> rows;
    ASSERT_TRUE(Parse(w, h, kind, rows));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(kind, kImageKindBits);
    ASSERT_EQ(rows.size(), 2u);
    // The top-left corner of the image is (0, 20): device (0, 200), a pixel 100 wide.
    EXPECT_DOUBLE_EQ(rows[0].a0, 0);
    EXPECT_DOUBLE_EQ(rows[0].a1, 200);
    EXPECT_DOUBLE_EQ(rows[0].b0, 300);
    EXPECT_DOUBLE_EQ(rows[0].b1, 200);
    EXPECT_DOUBLE_EQ(rows[0].dx, 100);
    EXPECT_DOUBLE_EQ(rows[0].dy, 0);
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_DOUBLE_EQ(rows[1].a1, 100);
    EXPECT_EQ(rows[0].pixels, std::vector<std::uint8_t>{0xA0});
    EXPECT_EQ(rows[1].pixels, std::vector<std::uint8_t>{0x40});

    // Rotated by 90 degrees: rows step along y.
    auto& g = f.e->as<ImageGeom>();
    g.insert = {50, 50, 0};
    g.u = {0, 10, 0}, g.v = {-10, 0, 0};
    f.run();
    rows.clear();
    ASSERT_TRUE(Parse(w, h, kind, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].a0, 300);  // (50 - 20, 50)
    EXPECT_DOUBLE_EQ(rows[0].a1, 500);
    EXPECT_DOUBLE_EQ(rows[0].dx, 0);
    EXPECT_DOUBLE_EQ(rows[0].dy, 100);
    EXPECT_DOUBLE_EQ(rows[1].a0, 400);
}

TEST(Image, ColourRowsAndSizeFromTheEntity) {
    // 2 x 2 at 24 bits, drawn as a 4 x 4 pixel image: each file pixel twice the size.
    g_file = Bmp(2, 2, 24, {}, {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 255, 255, 255, 0, 0}});
    ImageFixture f(4, 4);
    f.run();
    int w, h, kind;
    std::vector<Row> rows;
    ASSERT_TRUE(Parse(w, h, kind, rows));
    EXPECT_EQ(kind, kImageKindRgb);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].dx, 200);
    EXPECT_DOUBLE_EQ(rows[0].a1, 400);
    EXPECT_DOUBLE_EQ(rows[1].a1, 200);
    EXPECT_EQ(rows[0].pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
    EXPECT_EQ(rows[1].pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255}));
}

TEST(Image, MissingHiddenOrDamagedImagesDrawNothing) {
    ImageFixture f(3, 2);
    g_file.clear();  // the host found no file
    f.run();
    EXPECT_TRUE(g_records.empty());

    const auto good = Bmp(3, 2, 1, {0x000000, 0xffffff}, {{0xA0, 0, 0, 0}, {0x40, 0, 0, 0}});
    for (std::size_t cut : {std::size_t{10}, std::size_t{54}, good.size() - 1}) {
        g_file.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        f.run();
        EXPECT_TRUE(g_records.empty()) << cut;
    }
    auto huge = good;
    huge[18] = 0xff, huge[19] = 0xff, huge[20] = 0xff, huge[21] = 0x7f;  // width claimed huge
    g_file = huge;
    f.run();
    EXPECT_TRUE(g_records.empty());

    g_file = good;
    f.e->as<ImageGeom>().flags = 0;  // not shown
    f.run();
    EXPECT_TRUE(g_records.empty());
}

}  // namespace

namespace {

// Clipping: which pixels of each row reach the host. A 4 x 4 black image, 100 device units
// a pixel, its top row at device y 400; a row is listed by its index from the top with the
// first shown pixel, the pixel count and the black pixels (1) of the record.
struct ClipCase {
    const char* name;
    std::vector<Vec3> boundary;
    bool clipping, inverted;
    int fileSide;                   // pixels a side of the file (the entity is always 4 x 4)
    std::vector<std::string> rows;  // "row first count pixels", pixels as 0/1 (1 black)
};

std::vector<std::string> ClippedRows(const ClipCase& c) {
    const int s = c.fileSide;
    std::vector<std::vector<std::uint8_t>> all(static_cast<std::size_t>(s),
                                               std::vector<std::uint8_t>{0, 0, 0, 0});
    g_file = Bmp(s, s, 1, {0x000000, 0xffffff}, all);
    ImageFixture f(4, 4);
    auto& g = f.e->as<ImageGeom>();
    g.clip = c.boundary;
    g.clipping = c.clipping;
    g.clipType = c.boundary.size() == 2 ? 1 : 2;
    g.clipInverted = c.inverted;
    f.run();
    int w, h, kind;
    std::vector<Row> rows;
    EXPECT_TRUE(Parse(w, h, kind, rows)) << c.name;
    std::vector<std::string> out;
    const double pixel = 400.0 / s;
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(r.dx, pixel) << c.name;
        EXPECT_DOUBLE_EQ(r.b0 - r.a0, pixel * r.count) << c.name;
        std::string bits;
        for (int i = 0; i < r.count; ++i)
            bits += (r.pixels[static_cast<std::size_t>(i / 8)] & (0x80 >> (i % 8))) ? '0' : '1';
        out.push_back(std::to_string(static_cast<int>((400 - r.a1) / pixel)) + " " +
                      std::to_string(static_cast<int>(r.a0 / pixel)) + " " +
                      std::to_string(r.count) + " " + bits);
    }
    return out;
}

TEST(Image, ClipBoundaryShowsOnlyItsPart) {
    const ClipCase cases[] = {
        // Two corners: the top-left 2 x 2 pixels.
        {"rectangle", {{-0.5, -0.5, 0}, {1.5, 1.5, 0}}, true, false, 4, {"0 0 2 11", "1 0 2 11"}},
        // Corners given the other way round: the same rectangle, bottom right.
        {"rectangle reversed",
         {{3.5, 3.5, 0}, {2.5, 1.5, 0}},
         true,
         false,
         4,
         {"2 3 1 1", "3 3 1 1"}},
        // A triangle over the top-left half: 4, 3, 2, 1 pixels.
        {"triangle",
         {{-0.5, -0.5, 0}, {4, -0.5, 0}, {-0.5, 4, 0}},
         true,
         false,
         4,
         {"0 0 4 1111", "1 0 3 111", "2 0 2 11", "3 0 1 1"}},
        // The closing vertex repeated changes nothing.
        {"triangle closed",
         {{-0.5, -0.5, 0}, {4, -0.5, 0}, {-0.5, 4, 0}, {-0.5, -0.5, 0}},
         true,
         false,
         4,
         {"0 0 4 1111", "1 0 3 111", "2 0 2 11", "3 0 1 1"}},
        // Inverted: the middle is cut out; its pixels go as white.
        {"inverted",
         {{0.5, 0.5, 0}, {2.5, 2.5, 0}},
         true,
         true,
         4,
         {"0 0 4 1111", "1 0 4 1001", "2 0 4 1001", "3 0 4 1111"}},
        // Clipping off: the boundary is kept but the whole image shows.
        {"clipping off",
         {{-0.5, -0.5, 0}, {1.5, 1.5, 0}},
         false,
         false,
         4,
         {"0 0 4 1111", "1 0 4 1111", "2 0 4 1111", "3 0 4 1111"}},
        // A file of 2 x 2 pixels on the 4 x 4 entity: the boundary is in entity pixels.
        {"file pixels larger", {{-0.5, -0.5, 0}, {1.5, 1.5, 0}}, true, false, 2, {"0 0 1 1"}},
        // A boundary outside the image shows nothing.
        {"outside", {{10, 10, 0}, {12, 12, 0}}, true, false, 4, {}},
        // A damaged boundary (one point, or not finite) clips nothing.
        {"one point", {{1, 1, 0}}, true, false, 2, {"0 0 2 11", "1 0 2 11"}},
        {"not finite", {{1, 1, 0}, {std::nan(""), 2, 0}}, true, false, 2, {"0 0 2 11", "1 0 2 11"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClippedRows(c), c.rows) << c.name;
}

}  // namespace

namespace {

// The clip boundary, its kind and the clip flags survive writing and reading, ASCII and
// binary; the inverted flag exists from 2010 on and is dropped by older versions.
TEST(Image, ClipBoundaryWrittenAndReadBack) {
    struct Case {
        int version;
        bool binary, inverted;
    } cases[] = {{kVersion2000, false, false}, {10, false, true}, {12, true, true}};
    for (const auto& c : cases) {
        ImageFixture f(4, 4);
        auto& g = f.e->as<ImageGeom>();
        g.clip = {{-0.5, -0.5, 0}, {4, -0.5, 0}, {-0.5, 4, 0}, {-0.5, -0.5, 0}};
        g.clipping = 1;
        g.clipType = 2;
        g.clipInverted = true;
        const std::string bytes = WriteDxf(*f.d, {c.version, c.binary});
        const auto r = ReadDxf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ASSERT_NE(r.drawing, nullptr) << c.version;
        const Entity* back = nullptr;
        for (const auto& e : r.drawing->modelSpace()->entities.items())
            if (e.type == kEntImage)
                back = &e;
        ASSERT_NE(back, nullptr) << c.version;
        const auto& b = back->as<ImageGeom>();
        EXPECT_EQ(b.clipping, 1) << c.version;
        EXPECT_EQ(b.clipType, 2) << c.version;
        EXPECT_EQ(b.clipInverted, c.inverted) << c.version;
        ASSERT_EQ(b.clip.size(), 4u) << c.version;
        EXPECT_DOUBLE_EQ(b.clip[1].x, 4) << c.version;
        EXPECT_DOUBLE_EQ(b.clip[2].y, 4) << c.version;
    }
}

}  // namespace
