// External references through the toolkit's regeneration: the host names the file, the
// referenced drawing's model space is drawn with the insert's transform and colour, each
// file is read once, and missing files and reference cycles draw nothing more.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dwgkit/DwgKit.h"

namespace {

namespace fs = std::filesystem;

struct Seg {
    int x0, y0, x1, y1;
};

// What the host saw during one regeneration.
struct Seen {
    std::vector<Seg> segs;
    std::vector<int> colors;  // colour selected when each segment was drawn
    int penX = 0, penY = 0, color = -1;
    std::vector<std::string> asked, begun, loaded;
    std::string answer;  // what the xref-file callback answers; empty: nothing
};
Seen* g_seen = nullptr;

void OnMove(int x, int y) {
    g_seen->penX = x, g_seen->penY = y;
}
void OnLine(int x, int y) {
    g_seen->segs.push_back({g_seen->penX, g_seen->penY, x, y});
    g_seen->colors.push_back(g_seen->color);
    g_seen->penX = x, g_seen->penY = y;
}
void OnColor(int c) {
    g_seen->color = c;
}
void OnXrefFile(std::string& name, std::string& result) {
    g_seen->asked.push_back(name);
    if (!g_seen->answer.empty())
        result = g_seen->answer;
}
void OnBegin(const char* name) {
    g_seen->begun.push_back(name);
}
void OnLoaded(const char* name) {
    g_seen->loaded.push_back(name);
    // Loaded always follows its begin.
    EXPECT_EQ(g_seen->begun.size(), g_seen->loaded.size());
}

// A DXF drawing: an optional external-reference block XR (base point bx, by; file path)
// followed by the given entities.
std::string Dxf(const std::string& xrefPath, double bx, double by, const std::string& entities) {
    std::string s;
    if (!xrefPath.empty()) {
        s += "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nXR\n70\n4\n10\n" + std::to_string(bx) +
             "\n20\n" + std::to_string(by) + "\n30\n0\n3\nXR\n1\n" + xrefPath +
             "\n0\nENDBLK\n8\n0\n0\nENDSEC\n";
    }
    s += "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
    return s;
}
std::string Line(double x0, double y0, double x1, double y1, int color = 256) {
    return "0\nLINE\n8\n0\n62\n" + std::to_string(color) + "\n10\n" + std::to_string(x0) +
           "\n20\n" + std::to_string(y0) + "\n30\n0\n11\n" + std::to_string(x1) + "\n21\n" +
           std::to_string(y1) + "\n31\n0\n";
}
std::string Insert(double x, double y, double sx, double sy, double rot, int color = 256) {
    return "0\nINSERT\n8\n0\n62\n" + std::to_string(color) + "\n2\nXR\n10\n" + std::to_string(x) +
           "\n20\n" + std::to_string(y) + "\n30\n0\n41\n" + std::to_string(sx) + "\n42\n" +
           std::to_string(sy) + "\n43\n1\n50\n" + std::to_string(rot) + "\n";
}

class Xref : public ::testing::Test {
protected:
    void SetUp() override {
        DwgKitReset();
        dir_ = fs::temp_directory_path() /
               ("plotmill_xref_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        g_seen = &seen_;
        DwgKitSetMoveToCallback(OnMove);
        DwgKitSetLineToCallback(OnLine);
        DwgKitSetSelectColorCallback(OnColor);
        DwgKitSetXrefFileCallback(OnXrefFile);
        DwgKitSetXrefBeginCallback(OnBegin);
        DwgKitSetXrefLoadedCallback(OnLoaded);
    }
    void TearDown() override {
        DwgKitReset();
        g_seen = nullptr;
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Write(const char* name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Opens the host drawing and regenerates it: view 50..150 x 0..100 on a 1000 x 1000
    // window, 10 device units per drawing unit, drawing (100, 50) at device (500, 500).
    void Regen(const std::string& hostPath) {
        DwgKitDrawing* d = DwgKitOpenFile(hostPath.c_str(), 1, 1);
        ASSERT_NE(d, nullptr);
        DwgKitView v;
        v.centerX = 100, v.centerY = 50;
        v.width = v.height = 100;
        const int window[4] = {0, 0, 1000, 1000};
        ASSERT_TRUE(DwgKitSetupView(d, &v, window));
        EXPECT_TRUE(DwgKitRegenAll(d));
        DwgKitFreeDrawing(d);
    }

    fs::path dir_;
    Seen seen_;
};

void ExpectSeg(const Seg& s, int x0, int y0, int x1, int y1) {
    // Either direction; one device unit of rounding.
    const bool fwd = std::abs(s.x0 - x0) <= 1 && std::abs(s.y0 - y0) <= 1 &&
                     std::abs(s.x1 - x1) <= 1 && std::abs(s.y1 - y1) <= 1;
    const bool back = std::abs(s.x0 - x1) <= 1 && std::abs(s.y0 - y1) <= 1 &&
                      std::abs(s.x1 - x0) <= 1 && std::abs(s.y1 - y0) <= 1;
    EXPECT_TRUE(fwd || back) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1 << " expected "
                             << x0 << "," << y0 << " - " << x1 << "," << y1;
}

TEST_F(Xref, ReferencedLinesTakeTheInsertTransformAndColour) {
    // The referenced drawing: a line of 10 units along x from its origin, colour BYBLOCK.
    const std::string sub = Write("sub.dxf", Dxf("", 0, 0, Line(0, 0, 10, 0, 0)));
    struct Case {
        double sx, sy, rot, bx, by;
        int x0, y0, x1, y1;  // device ends
    };
    const Case cases[] = {
        {1, 1, 0, 0, 0, 500, 500, 600, 500},    // plain
        {2, 2, 90, 0, 0, 500, 500, 500, 700},   // scaled and turned
        {1, 1, 0, 5, 0, 450, 500, 550, 500},    // base point moves the origin
        {3, 1, 180, 0, 0, 500, 500, 200, 500},  // stretched and reversed
        {1, 1, 90, 0, -2, 480, 500, 480, 600},  // base below the origin, turned
    };
    for (const Case& c : cases) {
        seen_ = Seen{};
        const std::string host =
            Write("host.dxf", Dxf(sub, c.bx, c.by, Insert(100, 50, c.sx, c.sy, c.rot, 5)));
        Regen(host);
        ASSERT_EQ(seen_.segs.size(), 1u) << c.sx << " " << c.rot;
        ExpectSeg(seen_.segs[0], c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(seen_.colors[0], 5);  // BYBLOCK takes the insert's colour
    }
}

TEST_F(Xref, HostRewritesThePathAndEachFileIsReadOnce) {
    const std::string sub = Write("real.dxf", Dxf("", 0, 0, Line(0, 0, 10, 0)));
    seen_.answer = sub;
    // Two inserts of the same reference, whose path as stored names no file.
    const std::string host =
        Write("host.dxf",
              Dxf("nowhere/real.dxf", 0, 0, Insert(100, 50, 1, 1, 0) + Insert(100, 60, 1, 1, 0)));
    Regen(host);
    ASSERT_EQ(seen_.segs.size(), 2u);
    ExpectSeg(seen_.segs[0], 500, 500, 600, 500);
    ExpectSeg(seen_.segs[1], 500, 600, 600, 600);
    ASSERT_FALSE(seen_.asked.empty());
    EXPECT_EQ(seen_.asked[0], "nowhere/real.dxf");
    EXPECT_EQ(seen_.begun, std::vector<std::string>{"XR"});
    EXPECT_EQ(seen_.loaded, std::vector<std::string>{"XR"});

    // The next regeneration reads the file again (nothing is kept between them).
    seen_ = Seen{};
    seen_.answer = sub;
    Regen(host);
    EXPECT_EQ(seen_.segs.size(), 2u);
    EXPECT_EQ(seen_.begun.size(), 1u);
}

TEST_F(Xref, MissingOrUnreadableFileDrawsNothing) {
    const std::string junk = Write("junk.dxf", "this is not a drawing\n");
    const std::string paths[] = {(dir_ / "absent.dxf").string(), junk, ""};
    for (const std::string& p : paths) {
        seen_ = Seen{};
        // The host's own line beside the reference still draws.
        const std::string host =
            Write("host.dxf", Dxf(p.empty() ? std::string("x") : p, 0, 0,
                                  Insert(100, 50, 1, 1, 0) + Line(50, 0, 60, 0)));
        Regen(host);
        ASSERT_EQ(seen_.segs.size(), 1u) << p;
        ExpectSeg(seen_.segs[0], 0, 0, 100, 0);
        EXPECT_EQ(DwgKitGetLastError(), kDwgKitOk);
    }
}

TEST_F(Xref, ReferenceCycleTerminates) {
    // a.dxf references b.dxf, which references a.dxf; a reference to itself as well.
    const std::string a = (dir_ / "a.dxf").string(), b = (dir_ / "b.dxf").string();
    Write("a.dxf", Dxf(b, 0, 0, Insert(100, 50, 1, 1, 0) + Line(50, 0, 60, 0)));
    Write("b.dxf", Dxf(a, 0, 0, Insert(0, 0, 1, 1, 0) + Line(0, 0, 10, 0)));
    Regen(a);
    // a's line, b's line, and a's once more as b's reference; there it stops.
    EXPECT_EQ(seen_.segs.size(), 3u);
    EXPECT_EQ(seen_.begun.size(), 2u);
    EXPECT_EQ(seen_.loaded.size(), 2u);

    seen_ = Seen{};
    const std::string self = (dir_ / "self.dxf").string();
    Write("self.dxf", Dxf(self, 0, 0, Insert(100, 50, 1, 1, 0) + Line(50, 0, 60, 0)));
    Regen(self);
    EXPECT_EQ(seen_.segs.size(), 2u);
    EXPECT_EQ(seen_.begun.size(), 1u);
}

}  // namespace
