// The Calcomp reader on small plots built byte by byte: header detection, the move table,
// radix, pens, pen-up moves, skipped operands, record ends, bad lead-ins and cut operands,
// and the drawing it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RasterizeTestSupport.h"
#include "dwgkit/DwgKit.h"
#include "engine/CalcompReader.h"
#include "engine/Dwg.h"

using namespace rasterize_test;

namespace {

struct Line {
    double x1, y1, x2, y2;
    int pen;
    bool operator==(const Line& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && pen == o.pen;
    }
};

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ") pen " << l.pen;
}

class CalcompTest : public ::testing::Test {
protected:
    // Reads the plot; the lines it drew, and whether it was read.
    bool Read(const std::string& bytes, std::vector<Line>& lines, CCalcompReader** keep = nullptr) {
        const std::string path = dir / "plot.cal";
        WriteFile(path, bytes);
        reader = std::make_unique<CCalcompReader>(path);
        lines.clear();
        const bool ok = reader->ReadPlot([&](double x1, double y1, double x2, double y2, int pen) {
            lines.push_back({x1, y1, x2, y2, pen});
            return true;
        });
        if (keep) {
            *keep = reader.get();
        }
        return ok;
    }
    ReportRecorder sink;
    ScratchDir dir{"calcomp"};
    std::unique_ptr<CCalcompReader> reader;
};

TEST_F(CalcompTest, HeaderDetection) {
    const std::string data = CalcompPlot{}.Values({2, 24, 1, 1}).Build();
    struct Case {
        const char* what;
        std::string prefix;
        bool ok;
    } cases[] = {
        {"no header, data from the first byte", "", true},
        {"header with Unix line ends", "&&&&CALCOMP DEVICE CONTROL\nJOB 7\n^^^^END OF FILE\n",
         true},
        {"header with Windows line ends",
         "&&&&CALCOMP DEVICE CONTROL\r\nJOB 7\r\n^^^^END OF FILE\r\n", true},
        // Without its end line the header is read as data and its text fails the lead-in.
        {"header without end line", "&&&&CALCOMP DEVICE CONTROL\r\nJOB 7\r\n", false},
        // Another first line is data too.
        {"other first line", "&&&&CALCOMP\n^^^^END OF FILE\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.prefix + data;
        std::vector<Line> lines;
        WriteFile(dir / "h.cal", bytes);
        const long offset = CCalcompReader::FindData(dir / "h.cal");
        if (c.ok && !c.prefix.empty()) {
            EXPECT_EQ(offset, static_cast<long>(c.prefix.size()));
        }
        ASSERT_EQ(Read(bytes, lines), c.ok);
        if (c.ok) {
            EXPECT_EQ(lines, (std::vector<Line>{{0, 0, 1, 1, 1}}));
        }
    }
    EXPECT_EQ(CCalcompReader::FindData(dir / "missing.cal"), 0);
}

// Every move opcode with all digits 1 in radix 64: a digit count k gives 1, 65 or 4161.
TEST_F(CalcompTest, MoveTable) {
    const double d1 = 1, d2 = 65, d3 = 4161;
    struct Case {
        int op;
        double dx, dy;
    } cases[] = {
        {16, d3, d3}, {17, -d3, d3}, {18, d3, -d3}, {19, -d3, -d3},  // 3 and 3
        {20, d2, d2}, {21, -d2, d2}, {22, d2, -d2}, {23, -d2, -d2},  // 2 and 2
        {24, d1, d1}, {25, -d1, d1}, {26, d1, -d1}, {27, -d1, -d1},  // 1 and 1
        {28, 0, d3},  {29, -d3, 0},  {30, d3, 0},   {31, 0, -d3},    // one axis, 3
        {32, 0, d2},  {33, -d2, 0},  {34, d2, 0},   {35, 0, -d2},    // one axis, 2
        {36, 0, d1},  {37, -d1, 0},  {38, d1, 0},   {39, 0, -d1},    // one axis, 1
        {40, d2, d3}, {41, -d2, d3}, {42, d2, -d3}, {43, -d2, -d3},  // 2 and 3
        {44, d1, d3}, {45, -d1, d3}, {46, d1, -d3}, {47, -d1, -d3},  // 1 and 3
        {48, d3, d2}, {49, -d3, d2}, {50, d3, -d2}, {51, -d3, -d2},  // 3 and 2
        {52, d3, d1}, {53, -d3, d1}, {54, d3, -d1}, {55, -d3, -d1},  // 3 and 1
        {56, d1, d2}, {57, -d1, d2}, {58, d1, -d2}, {59, -d1, -d2},  // 1 and 2
        {60, d2, d1}, {61, -d2, d1}, {62, d2, -d1}, {63, -d2, -d1},  // 2 and 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // Six digits of 1 are as many as any opcode reads; the ones left over read as opcode
        // 1, whose three operand bytes the zeros at the end always fill.
        CalcompPlot plot;
        plot.Values({2, c.op, 1, 1, 1, 1, 1, 1, 0, 0, 0});
        std::vector<Line> lines;
        ASSERT_TRUE(Read(plot.Build(), lines));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], (Line{0, 0, c.dx, c.dy, 1}));
    }
}

TEST_F(CalcompTest, PlotsByTable) {
    struct Case {
        const char* what;
        CalcompPlot plot;
        std::vector<Line> lines;
        int radix;
    } cases[] = {
        {"radix 64: opcode 16 with 1 2 3 0 0 5",
         CalcompPlot{}.Values({2, 16, 1, 2, 3, 0, 0, 5}),
         {{0, 0, 4227, 5, 1}},
         64},
        {"radix 10 from opcode 7 with 9",
         CalcompPlot{}.Values({7, 9, 2, 20, 1, 2, 3, 4}),
         {{0, 0, 12, 34, 1}},
         10},
        {"pens: select 3, then 0 selects pen 1 and lifts the pen",
         CalcompPlot{}.Values({4, 3, 2, 24, 1, 1, 4, 0, 24, 1, 1, 2, 24, 1, 1}),
         {{0, 0, 1, 1, 3}, {2, 2, 3, 3, 1}},
         64},
        {"pen-up moves change the position and draw nothing",
         CalcompPlot{}.Values({30, 0, 0, 7, 36, 5, 2, 38, 2, 3, 37, 2}),
         {{7, 5, 9, 5, 1}},
         64},
        {"operands of skipped opcodes are read past",
         CalcompPlot{}.Values({1,  24, 24, 24,               // three bytes of 1
                               8,  4,  2,  24,  24, 24, 24,  // 8/4: n and 2n bytes
                               8,  2,  24, 8,   9,           // 8/2: one byte; 8/9 none
                               9,  24,                       // one byte
                               14, 13, 24, 24,  1,  24, 24,  // 14/13: 3 and 2 x third
                               14, 6,  2,  24,  24, 14, 30,  // 14/6: n and n; 14/30: 12
                               24, 24, 24, 24,  24, 24, 24, 24, 24, 24,
                               24, 24, 14, 28,  24, 24, 24, 24, 14, 40,  // 14/28: 4; 14/40 none
                               0,  10, 64, 200,                          // no-ops
                               2,  24, 1,  1}),
         {{0, 0, 1, 1, 1}},
         64},
        {"opcode 5 skips raw bytes",
         CalcompPlot{}.Values({5, 3}).Raw("\r\n!").Values({2, 24, 1, 1}),
         {{0, 0, 1, 1, 1}},
         64},
        {"resync: raw bytes up to the sync run, the run and one more byte",
         CalcompPlot{}.Values({15}).Raw("xyz!!!q").Values({2, 24, 1, 1}),
         {{0, 0, 1, 1, 1}},
         64},
        {"record end: a high byte before a carriage return, then the lead-in",
         CalcompPlot{}.Values({2}).Raw("\x7F\r!!").Values({0, 24, 1, 1}),
         {{0, 0, 1, 1, 1}},
         64},
        {"line feeds between bytes are dropped",
         CalcompPlot{}.Values({2, 24}).Raw("\n").Values({1}).Raw("\n").Values({1}),
         {{0, 0, 1, 1, 1}},
         64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Line> lines;
        CCalcompReader* r = nullptr;
        ASSERT_TRUE(Read(c.plot.Build(), lines, &r));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(r->Radix, c.radix);
    }
}

TEST_F(CalcompTest, RefusedPlots) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"only blanks", "     "},
        {"sync run without bias", "  !!!!"},
        {"initialisation 1 0 0 2", CalcompPlot{}.Init({1, 0, 0, 2}).Build()},
        {"initialisation cut short", CalcompPlot{}.Init({1, 0}).Build()},
        {"move digits cut short", CalcompPlot{}.Values({2, 16, 1, 2, 3, 0}).Build()},
        {"pen number missing", CalcompPlot{}.Values({4}).Build()},
        {"radix missing", CalcompPlot{}.Values({7}).Build()},
        {"raw bytes cut short", CalcompPlot{}.Values({5, 4}).Raw("ab").Build()},
        {"8/4 operands cut short", CalcompPlot{}.Values({8, 4, 3, 1}).Build()},
        {"14/30 operands cut short", CalcompPlot{}.Values({14, 30, 1, 2}).Build()},
        {"3 bytes of opcode 1 cut short", CalcompPlot{}.Values({1, 5}).Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Line> lines;
        EXPECT_FALSE(Read(c.bytes, lines));
    }
    CCalcompReader missing(dir / "missing.cal");
    EXPECT_FALSE(missing.ReadPlot([](double, double, double, double, int) { return true; }));
}

TEST_F(CalcompTest, UnsupportedOpcodeIsShownOnceAndSkipped) {
    std::vector<Line> lines;
    CCalcompReader* r = nullptr;
    ASSERT_TRUE(Read(CalcompPlot{}.Values({11, 6, 2, 24, 1, 1}).Build(), lines, &r));
    EXPECT_EQ(lines, (std::vector<Line>{{0, 0, 1, 1, 1}}));
    EXPECT_EQ(r->UnsupportedOpcode, 11);
    ASSERT_EQ(sink.status.size(), 1u);
    EXPECT_EQ(sink.status[0], "Unsupported Calcomp file format (B)");
}

TEST_F(CalcompTest, ConvertWritesADrawingOfLines) {
    // A 200 x 100 step rectangle in pen 2 and a pen-up move away from it.
    const std::string bytes =
        CalcompPlot{}
            .Values({4, 2, 2, 34, 3, 8, 32, 1, 36, 33, 3, 8, 35, 1, 36, 3, 30, 0, 10, 0})
            .Build();
    const std::string in = dir / "rect.cal";
    WriteFile(in, bytes);
    CCalcompReader conv(in);
    conv.OutputPath = dir / "rect.tmp";
    ASSERT_TRUE(conv.Convert());

    // The drawing is found by its content, whatever its name.
    DwgKitDrawing* d = DwgKitOpenFile(conv.OutputPath.c_str(), 1, 1);
    ASSERT_NE(d, nullptr);
    DwgKitHeader* h = DwgKitGetHeader(d);
    ASSERT_NE(h, nullptr);
    EXPECT_DOUBLE_EQ(h->extmin.x, 0);
    EXPECT_DOUBLE_EQ(h->extmin.y, 0);
    EXPECT_DOUBLE_EQ(h->extmax.x, 200);
    EXPECT_DOUBLE_EQ(h->extmax.y, 100);
    DwgKitFreeDrawing(d);

    // The same plot opened as a drawing: four lines of colour 2.
    CDwg dwg(0, conv.OutputPath, "", nullptr, nullptr, 0, 1, 1, 0);
    ASSERT_NE(dwg.Handle, nullptr);
    EXPECT_NEAR(dwg.SizeX, 200, 1e-6);
    EXPECT_NEAR(dwg.SizeY, 100, 1e-6);

    // A failed read writes nothing.
    WriteFile(in, CalcompPlot{}.Values({2, 16, 1}).Build());
    CCalcompReader bad(in);
    bad.OutputPath = dir / "bad.tmp";
    EXPECT_FALSE(bad.Convert());
    EXPECT_FALSE(std::filesystem::exists(bad.OutputPath));
}

}  // namespace
