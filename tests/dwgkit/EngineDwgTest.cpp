// The engine's side of the drawing toolkit: colour tables, the drawing builder, the
// environment's start-up and shut-down, and the host streams that feed the readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "dwgkit/DwgKit.h"
#include "engine/ColorTables.h"
#include "engine/DwgEnvironment.h"
#include "engine/DwgHostIo.h"
#include "engine/OpenDwg.h"
#include "platform/ReportSink.h"
#include "tests/support/ReportRecorder.h"

using namespace dwgkit_test;

namespace {

TEST(ColorTables, NearestColorIndexCases) {
    const struct {
        std::int32_t colour;
        int index;
    } cases[] = {
        {-1, 256},
        {PackRgb(255, 255, 255), 0},
        {PackRgb(0, 0, 0), 7},
        {PackRgb(255, 0, 0), 1},
        {PackRgb(200, 0, 0), 12},
        {PackRgb(0, 0, 255), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearestColorIndex(c.colour), c.index) << c.colour;
    }
    // BYLAYER, BYBLOCK and switched-off indexes stay inside the table.
    EXPECT_EQ(ColorOfIndex(256).r, EntityColorTable[7].r);
    EXPECT_EQ(ColorOfIndex(-3).g, EntityColorTable[3].g);
    EXPECT_EQ(ColorOfIndex(0).b, 255);
    EXPECT_EQ(ColorOfIndex(32767).r, 0);
}

TEST(OpenDwg, BuilderHoldsANewDrawingAndHandsItOver) {
    ASSERT_EQ(InitDwgEnvironment(nullptr), 1);
    ASSERT_TRUE(DwgEnvironmentStarted());
    DwgKitDrawing* detached = nullptr;
    {
        COpenDWG b;
        ASSERT_NE(b.m_drawing, nullptr);
        ASSERT_NE(b.m_modelSpace, nullptr);
        EXPECT_EQ(b.m_header->codePage, 30);  // ansi_1252
        EXPECT_EQ(b.m_header->tilemode, 1);
        b.GrowExtents(10, 20, 3, -5, 2, 1);  // corners reversed
        EXPECT_EQ(b.m_header->extmin.x, -5);
        EXPECT_EQ(b.m_header->extmin.y, 2);
        EXPECT_EQ(b.m_header->extmin.z, 1);
        EXPECT_EQ(b.m_header->extmax.x, 10);
        EXPECT_EQ(b.m_header->extmax.y, 20);
        b.GrowExtents(0, 5, 2, 1, 6, 2);  // inside: no change
        EXPECT_EQ(b.m_header->extmax.x, 10);
        EXPECT_EQ(b.m_header->extmin.y, 2);
        detached = b.Detach();
        EXPECT_NE(detached, nullptr);
        EXPECT_EQ(b.Detach(), nullptr);
        b.Close();
    }
    // The handed-over drawing outlives the builder.
    DwgKitHandle ms = 0;
    EXPECT_EQ(DwgKitFindBlock(detached, "*MODEL_SPACE", &ms), 1);
    DwgKitFreeDrawing(detached);
    // A builder deleted while holding its drawing frees it (the leak checker watches).
    COpenDWG held;
    EXPECT_NE(held.m_drawing, nullptr);
}

// Toolkit stand-ins that count calls and fail where told.
struct FakeKit {
    static inline int init, installDwg, installDxf, initRender, flag, doneRender, done;
    static inline bool initOk, renderOk;
    static void Reset(bool i, bool r) {
        init = installDwg = installDxf = initRender = flag = doneRender = done = 0;
        initOk = i;
        renderOk = r;
    }
    static DwgToolkitOps Ops() {
        DwgToolkitOps o{};
        o.setInitOpen = [](int (*)()) {};
        o.setInitGetc = [](int (*)()) {};
        o.setInitRead = [](unsigned (*)(void*, unsigned)) {};
        o.setInitClose = [](void (*)()) {};
        o.init = [](const char*, int, int* e) {
            ++init;
            if (e)
                *e = initOk ? 0 : 1;
            return initOk ? 1 : 0;
        };
        o.installDwgReader = [] { ++installDwg; };
        o.installDxfReader = [] { ++installDxf; };
        o.initRender = [] { return ++initRender, renderOk ? 1 : 0; };
        o.setRenderFlag = [](int f) { flag = f; };
        o.doneRender = [] { ++doneRender; };
        o.done = [] { ++done; };
        return o;
    }
};

TEST(DwgEnvironment, StartAndStopAsFarAsTheStepsSucceeded) {
    FakeKit::Reset(false, true);
    {
        CDwgEnvironment env(nullptr, FakeKit::Ops());
        EXPECT_FALSE(env.KitStarted());
        EXPECT_EQ(FakeKit::installDwg + FakeKit::initRender, 0);
    }
    EXPECT_EQ(FakeKit::doneRender + FakeKit::done, 0);

    FakeKit::Reset(true, false);
    {
        CDwgEnvironment env(nullptr, FakeKit::Ops());
        EXPECT_TRUE(env.KitStarted());
        EXPECT_FALSE(env.RendererStarted());
        EXPECT_EQ(FakeKit::installDwg, 1);
        EXPECT_EQ(FakeKit::installDxf, 1);
        // Once more: only the renderer is tried again.
        FakeKit::renderOk = true;
        env.Init(nullptr);
        EXPECT_TRUE(env.RendererStarted());
        EXPECT_EQ(FakeKit::init, 1);
        EXPECT_EQ(FakeKit::flag, 1);
        env.Cleanup();
        EXPECT_EQ(FakeKit::doneRender, 1);
        EXPECT_EQ(FakeKit::done, 1);
    }
    EXPECT_EQ(FakeKit::done, 1);  // nothing stopped twice

    FakeKit::Reset(true, false);
    { CDwgEnvironment env(nullptr, FakeKit::Ops()); }
    EXPECT_EQ(FakeKit::doneRender, 0);
    EXPECT_EQ(FakeKit::done, 1);
}

TEST(DwgEnvironment, InitDataReaders) {
    // The real toolkit refuses a module without init data and accepts the program's own.
    static const std::uint8_t bad[] = {'X', 'Y'};
    DwgResourceModule none{nullptr, 0}, wrong{bad, sizeof bad};
    CDwgEnvironment a(&none, DwgToolkitOps::Real());
    EXPECT_FALSE(a.KitStarted());
    CDwgEnvironment b(&wrong, DwgToolkitOps::Real());
    EXPECT_FALSE(b.KitStarted());

    CDwgEnvironment d(&none, DwgToolkitOps::Real());
    ASSERT_EQ(ReadInitDataOpen(), 0);  // the module being started has no resource
    static const std::uint8_t data[] = {1, 2, 3};
    DwgResourceModule m{data, sizeof data};
    CDwgEnvironment c(&m, DwgToolkitOps::Real());  // signature wrong: not started
    ASSERT_EQ(ReadInitDataOpen(), 1);
    std::uint8_t buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ReadInitDataBlock(buf, 0), 0u);
    EXPECT_EQ(ReadInitDataByte(), 1);
    EXPECT_EQ(ReadInitDataBlock(buf, 70000), 2u);  // not cut to 16 bits, not past the end
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(buf[2], 9);
    EXPECT_EQ(ReadInitDataByte(), -1);
}

class HostStreams : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        platform::RegisterReportSink(&rec_);
        DwgHostResetUseCounter();
    }
    void TearDown() override {
        platform::RegisterReportSink(nullptr);
        RemoveTree(dir_);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string p = dir_ + "/" + name;
        WriteText(p, bytes);
        return p;
    }
    std::string dir_;
    testsupport::ReportRecorder rec_{testsupport::ReportRecorder::Registration::Manual};
};

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

TEST_F(HostStreams, OpenAndRead) {
    EXPECT_EQ(DwgHostStreamOpen(file("empty", "").c_str()), nullptr);
    EXPECT_EQ(DwgHostStreamOpen((dir_ + "/missing").c_str()), nullptr);
    EXPECT_TRUE(rec_.log.empty());

    const std::string data = Pattern(20000);
    DwgHostStream* s = DwgHostStreamOpen(file("d", data).c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DwgHostStreamLength(s), 20000);
    std::vector<char> buf(10000);
    DwgHostStreamSeek(s, 8000, 0);
    EXPECT_EQ(DwgHostStreamRead(buf.data(), 1, 10000, s), 10000u);
    EXPECT_EQ(std::memcmp(buf.data(), data.data() + 8000, 10000), 0);
    EXPECT_EQ(DwgHostStreamTell(s), 18000);
    // 10 items of 4 bytes with 22 left: 5 items and the end.
    DwgHostStreamSeek(s, 19978, 0);
    EXPECT_EQ(DwgHostStreamRead(buf.data(), 4, 10, s), 5u);
    EXPECT_EQ(DwgHostStreamEof(s), 1);
    EXPECT_EQ(DwgHostStreamRead(buf.data(), 0, 10, s), 0u);  // item size 0
    // Seeking past the end succeeds; the next read finds the end.
    DwgHostStreamSeek(s, 5, 0);
    EXPECT_EQ(DwgHostStreamSeek(s, 50000, 0), 0);
    EXPECT_EQ(DwgHostStreamRead(buf.data(), 1, 1, s), 0u);
    EXPECT_EQ(DwgHostStreamEof(s), 1);
    // Relative seeks and single bytes.
    DwgHostStreamSeek(s, 8191, 0);
    EXPECT_EQ(DwgHostStreamGetc(s), static_cast<std::uint8_t>(data[8191]));
    EXPECT_EQ(DwgHostStreamGetc(s), static_cast<std::uint8_t>(data[8192]));
    DwgHostStreamSeek(s, -3, 1);
    EXPECT_EQ(DwgHostStreamGetc(s), static_cast<std::uint8_t>(data[8190]));
    EXPECT_EQ(DwgHostStreamClose(s), 0);
}

TEST_F(HostStreams, NineBlocksReplaceTheOneUsedLongestAgo) {
    DwgHostStream* s = DwgHostStreamOpen(file("nine", Pattern(9 * 8192 + 10)).c_str());
    ASSERT_NE(s, nullptr);
    for (int b = 0; b < 9; ++b) {
        DwgHostStreamSeek(s, b * 8192 + 1, 0);
        DwgHostStreamGetc(s);
    }
    bool block0 = false, block1 = false;
    for (const auto& slot : s->slots) {
        block0 |= slot.blockOffset == 0;
        block1 |= slot.blockOffset == 8192;
    }
    EXPECT_FALSE(block0);
    EXPECT_TRUE(block1);
    const std::int64_t pos = s->filePosition;
    DwgHostStreamSeek(s, 8192 + 5, 0);
    DwgHostStreamGetc(s);
    EXPECT_EQ(s->filePosition, pos);  // served from the cache
    DwgHostStreamClose(s);
}

TEST_F(HostStreams, LinesAsTheReadersSeeThem) {
    char buf[64];
    DwgHostStream* s = DwgHostStreamOpen(file("a", "XY\r\nZW").c_str());
    ASSERT_NE(s, nullptr);
    ASSERT_NE(DwgHostStreamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "XY\r");
    ASSERT_NE(DwgHostStreamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "ZW");
    EXPECT_EQ(DwgHostStreamEof(s), 1);
    EXPECT_EQ(DwgHostStreamGets(buf, sizeof buf, s), nullptr);
    DwgHostStreamClose(s);

    s = DwgHostStreamOpen(file("b", "AB\r").c_str());
    ASSERT_NE(DwgHostStreamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "AB\r");
    EXPECT_EQ(DwgHostStreamEof(s), 0);
    ASSERT_NE(DwgHostStreamGets(buf, sizeof buf, s), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(DwgHostStreamEof(s), 1);
    EXPECT_EQ(DwgHostStreamGets(buf, sizeof buf, s), nullptr);
    DwgHostStreamClose(s);

    s = DwgHostStreamOpen(file("c", "A\rB\nC").c_str());
    DwgHostStreamGets(buf, sizeof buf, s);
    EXPECT_STREQ(buf, "A\r");
    DwgHostStreamGets(buf, sizeof buf, s);
    EXPECT_STREQ(buf, "B\n");
    DwgHostStreamClose(s);

    // A line longer than the buffer: size - 1 bytes, then the rest; no byte is lost.
    s = DwgHostStreamOpen(file("d", "ABCDEFGH\n").c_str());
    char small[5];
    DwgHostStreamGets(small, sizeof small, s);
    EXPECT_STREQ(small, "ABCD");
    DwgHostStreamGets(small, sizeof small, s);
    EXPECT_STREQ(small, "EFGH");
    DwgHostStreamGets(small, sizeof small, s);
    EXPECT_STREQ(small, "\n");
    EXPECT_EQ(DwgHostStreamGets(small, 0, s), nullptr);
    DwgHostStreamClose(s);
}

TEST_F(HostStreams, FaultsMended) {
    // Copies are not cut to 16 bits.
    std::vector<char> src(65537, 'x'), dst(65537, 0);
    EXPECT_EQ(DwgHostMemCopy(dst.data(), src.data(), src.size()), 1);
    EXPECT_EQ(dst.back(), 'x');
    EXPECT_EQ(DwgHostMemInit(), 1);
    // A read error is reported once and ends the stream instead of retrying forever.
    EXPECT_EQ(DwgHostStreamOpen(dir_.c_str()), nullptr);
    ASSERT_EQ(rec_.log.size(), 1u);
    EXPECT_EQ(rec_.log[0], "DWG: File read error");
    // Files above 2 GiB (sparse).
    const std::string big = dir_ + "/big";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const off_t size = off_t(3) << 30;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, "END!", 4, size - 4), 4);
    ::close(fd);
    DwgHostStream* s = DwgHostStreamOpen(big.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DwgHostStreamLength(s), size);
    DwgHostStreamSeek(s, size - 4, 0);
    char buf[4];
    EXPECT_EQ(DwgHostStreamRead(buf, 1, 4, s), 4u);
    EXPECT_EQ(std::string(buf, 4), "END!");
    EXPECT_EQ(DwgHostStreamTell(s), size);
    DwgHostStreamClose(s);
    std::remove(big.c_str());
}

TEST_F(HostStreams, DrawingsAreReadThroughTheStreams) {
    ASSERT_EQ(InitDwgEnvironment(nullptr), 1);
    DwgKitDrawing* d = DwgKitNewDrawing(nullptr, nullptr, 0, 6);
    const std::string path = dir_ + "/x.dwg";
    ASSERT_EQ(DwgKitSaveFile(d, path.c_str(), 0, 6, 0, 6, 1, 1), 1);
    DwgKitFreeDrawing(d);
    DwgKitDrawing* back = DwgKitOpenFile(path.c_str(), 1, 1);
    ASSERT_NE(back, nullptr);
    DwgKitFreeDrawing(back);
    EXPECT_EQ(DwgKitOpenFile((dir_ + "/none.dxf").c_str(), 1, 1), nullptr);
    EXPECT_EQ(DwgKitGetLastError(), kDwgKitErrNoFile);
}

}  // namespace
