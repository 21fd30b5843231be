// Writing drawings as DXF: what our writer puts must come back through our reader and
// through an independent reader (python3-ezdxf).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>

#include "TestSupport.h"
#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfWriter.h"

using namespace dwgkit;
using namespace dwgkit_test;

namespace {

// Entity counts by block and kind, layers with their states, block names.
std::map<std::string, std::string> Summary(Drawing& d) {
    std::map<std::string, std::string> s;
    for (const auto& b : d.blocks) {
        std::map<std::string, int> counts;
        for (const auto& e : b->entities.items()) {
            ++counts[e.type == kEntUnknown ? e.as<UnknownGeom>().name : EntityTypeName(e.type)];
        }
        std::string v;
        for (const auto& [k, n] : counts)
            v += k + "=" + std::to_string(n) + " ";
        s["block " + UpperAscii(b->name)] = v;
    }
    for (const auto& l : d.layers.items()) {
        s["layer " + l.name] = std::to_string(l.color) + "/" + std::to_string(l.flags) + "/" +
                               d.linetypeName(l.linetype);
    }
    for (const auto& st : d.styles.items())
        s["style " + st.name] = st.font;
    const Header& h = d.header;
    s["header"] = std::to_string(h.useri[0]) + " " + std::to_string(h.useri[4]) + " " +
                  std::to_string(h.userr[0]) + " " + std::to_string(h.ltscale) + " " +
                  std::to_string(h.pdmode) + " " + std::to_string(h.pdsize) + " " +
                  std::to_string(h.fillmode) + " " + std::to_string(h.attmode) + " " +
                  std::to_string(h.extmin.x) + " " + std::to_string(h.extmax.y) + " " +
                  std::to_string(h.tilemode);
    return s;
}

std::unique_ptr<Drawing> ReadBack(const std::string& data) {
    DxfReadResult r = ReadDxf(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    EXPECT_EQ(r.status, kDxfOk);
    return std::move(r.drawing);
}

TEST(DxfWriter, NewDrawingWithLinesRoundTripsInEveryForm) {
    auto d = Drawing::CreateDefault(kVersionR14);
    Block* ms = d->modelSpace();
    ASSERT_NE(ms, nullptr);
    for (int i = 0; i < 100; ++i) {
        Entity e;
        e.type = kEntLine;
        ResetGeometry(e);
        e.handle = d->allocHandle();
        e.layer = d->layerHandle("0");
        e.color = static_cast<std::int16_t>(1 + i % 255);
        e.as<LineGeom>().start = {i * 0.1, -i / 3.0, 0};
        e.as<LineGeom>().end = {1e6 + i, 1.0 / (i + 1), 0};
        ms->entities.add(std::move(e));
    }
    d->header.useri[0] = 42;
    d->header.extmin = {-1, -2, 0};
    d->header.extmax = {1e6 + 99, 1, 0};
    const auto before = Summary(*d);
    for (int version : {kVersionR12, kVersionR14, kVersion2000, 12}) {
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " ascii"));
            const std::string data = WriteDxf(*d, {version, binary});
            EXPECT_TRUE(
                LooksLikeDxf(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
            auto back = ReadBack(data);
            ASSERT_TRUE(back);
            EXPECT_EQ(Summary(*back), before);
            EXPECT_EQ(back->header.acadver, VersionName(version));
            // Coordinates come back bit for bit.
            const auto& a = d->modelSpace()->entities.items();
            const auto& b = back->modelSpace()->entities.items();
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].as<LineGeom>().start.y, b[i].as<LineGeom>().start.y);
                EXPECT_EQ(a[i].as<LineGeom>().end.y, b[i].as<LineGeom>().end.y);
                EXPECT_EQ(a[i].color, b[i].color);
            }
        }
    }
}

class WriterWithEzdxf : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!HaveEzdxf())
            return;
        dir_ = MakeTempDir();
        made_ = RunProgram({"/usr/bin/python3",
                            PLOTMILL_SOURCE_DIR "/tests/dwgkit/make_fixtures.py", dir_}) == 0;
    }
    static void TearDownTestSuite() { RemoveTree(dir_); }
    void SetUp() override {
        if (!HaveEzdxf())
            GTEST_SKIP() << "python3-ezdxf is not installed";
        ASSERT_TRUE(made_);
    }
    static std::string dir_;
    static bool made_;
};
std::string WriterWithEzdxf::dir_;
bool WriterWithEzdxf::made_ = false;

TEST_F(WriterWithEzdxf, EveryEntityKindRoundTripsThroughOurReader) {
    for (const char* name :
         {"R12_asc", "R2000_bin_ANSI_1251", "R2004_asc_ANSI_1252", "R2018_bin"}) {
        DxfReadResult r = ReadDxfFile(dir_ + "/" + name + ".dxf");
        ASSERT_TRUE(r.drawing);
        const auto before = Summary(*r.drawing);
        const int version = VersionIndex(r.drawing->header.acadver);
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(name) + (binary ? " binary" : " ascii"));
            auto back = ReadBack(WriteDxf(*r.drawing, {version, binary}));
            ASSERT_TRUE(back);
            EXPECT_EQ(Summary(*back), before);
            EXPECT_EQ(back->header.codePage, r.drawing->header.codePage);
        }
    }
}

TEST_F(WriterWithEzdxf, EzdxfReadsWhatWeWrite) {
    DxfReadResult r = ReadDxfFile(dir_ + "/R2018_asc.dxf");
    ASSERT_TRUE(r.drawing);
    for (int version : {kVersion2000, 12}) {
        SCOPED_TRACE(version);
        const std::string out = dir_ + "/ours.dxf";
        ASSERT_TRUE(SaveDxfFile(*r.drawing, out, {version, false}));
        ASSERT_EQ(RunProgram({"/usr/bin/python3",
                              PLOTMILL_SOURCE_DIR "/tests/dwgkit/make_fixtures.py", dir_, out}),
                  0);
        const std::string listing = ReadText(dir_ + "/ours.txt");
        // ezdxf finds the entity kinds of model space in the numbers we wrote.
        std::map<std::string, int> counts;
        for (const auto& e : r.drawing->modelSpace()->entities.items()) {
            ++counts[EntityTypeName(e.type)];
        }
        for (const auto& [kind, n] : counts) {
            const std::string line = "count\t*MODEL_SPACE\t" + kind + "\t" + std::to_string(n);
            EXPECT_NE(listing.find(line + "\n"), std::string::npos) << line;
        }
        EXPECT_NE(listing.find("layer\tWALLS\t3\t1\t0\t0\tDASHED2"), std::string::npos);
        EXPECT_NE(listing.find("layer\tHIDDEN\t5\t0\t0\t0\tCONTINUOUS"), std::string::npos);
        EXPECT_NE(listing.find("header\tUSERI1\t10\n"), std::string::npos);
        EXPECT_NE(listing.find("text\tGrüße"), std::string::npos);
    }
}

TEST(DxfWriter, SaveReplacesTheFileOnlyWhenComplete) {
    auto d = Drawing::CreateDefault(kVersionR14);
    const std::string dir = MakeTempDir();
    EXPECT_FALSE(SaveDxfFile(*d, dir + "/no/such/folder/x.dxf", {}));
    const std::string path = dir + "/x.dxf";
    const mode_t oldMask = ::umask(027);
    ASSERT_TRUE(SaveDxfFile(*d, path, {}));
    DxfReadResult r = ReadDxfFile(path);
    EXPECT_EQ(r.status, kDxfOk);
    // A new file gets the rights the umask leaves; a replaced one keeps its own.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(SaveDxfFile(*d, path, {}));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ::umask(oldMask);
    RemoveTree(dir);
}

}  // namespace
