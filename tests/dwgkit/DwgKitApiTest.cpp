// The toolkit operations as the engine uses them: new drawings, tables, entities, block
// chains, saving and reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "dwgkit/DwgKit.h"
#include "dwgkit/HatchChain.h"

using namespace dwgkit;
using namespace dwgkit_test;

namespace {

struct DrawingPtr {
    DwgKitDrawing* d;
    ~DrawingPtr() { DwgKitFreeDrawing(d); }
};

DwgKitEntityList* ModelList(DwgKitDrawing* d) {
    DwgKitHandle h = 0;
    if (!DwgKitFindBlock(d, "*MODEL_SPACE", &h))
        return nullptr;
    return DwgKitGetBlockEntities(d, h);
}

DwgKitHandle AddLine(DwgKitDrawing* d, double x1, double y1, double x2, double y2, int color) {
    DwgKitEntity rec;
    DwgKitExtra extra;
    rec.type = kEntLine;
    EXPECT_EQ(DwgKitEntityInit(d, &rec, &extra), 1);
    if (color >= 0)
        rec.color = static_cast<std::int16_t>(color);
    rec.as<LineGeom>().start = {x1, y1, 0};
    rec.as<LineGeom>().end = {x2, y2, 0};
    DwgKitNextHandle(d, &rec.handle);
    EXPECT_EQ(DwgKitEntityAdd(d, ModelList(d), &rec, &extra), 1);
    return rec.handle;
}

TEST(DwgKitApi, NewDrawingHasTheDefaultsBuildersRelyOn) {
    DrawingPtr p{DwgKitNewDrawing(nullptr, nullptr, 0, 6)};
    ASSERT_NE(p.d, nullptr);
    DwgKitHeader* h = DwgKitGetHeader(p.d);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->extmin.x, 1e20);
    EXPECT_EQ(h->extmax.y, -1e20);
    EXPECT_EQ(h->tilemode, 1);
    EXPECT_EQ(h->codePage, 12);
    EXPECT_EQ(h->acadver, "AC1014");
    EXPECT_EQ(DwgKitVersion(p.d), 6);
    std::int16_t cp = 12;
    EXPECT_EQ(DwgKitFindCodePage("ansi_1252", &cp), 1);
    EXPECT_EQ(cp, 30);
    EXPECT_EQ(DwgKitFindCodePage("no_such_page", &cp), 0);
    EXPECT_EQ(cp, 30);
    ASSERT_NE(ModelList(p.d), nullptr);
    DwgKitHandle ps = 0;
    EXPECT_EQ(DwgKitFindBlock(p.d, "*PAPER_SPACE", &ps), 1);
    EXPECT_EQ(DwgKitHasPaperSpace(p.d), 0);
    EXPECT_EQ(DwgKitUsesModelSpace(p.d, 0), 1);
    EXPECT_EQ(DwgKitGetHeader(nullptr), nullptr);
    DwgKitLinetypeRecord lt;
    DwgKitLinetypeRewind(p.d);
    EXPECT_EQ(DwgKitLinetypeNext(p.d, &lt), 1);
    DwgKitAppIdRecord app;
    DwgKitAppIdRewind(p.d);
    ASSERT_EQ(DwgKitAppIdNext(p.d, &app), 1);
    EXPECT_EQ(app.name, "ACAD");
}

TEST(DwgKitApi, EntitiesAddGetIterateUpdateRemove) {
    DrawingPtr p{DwgKitNewDrawing(nullptr, nullptr, 0, 6)};
    DwgKitEntityList* ms = ModelList(p.d);
    const DwgKitHandle a = AddLine(p.d, 0, 0, 1, 1, -1);
    const DwgKitHandle b = AddLine(p.d, 1, 1, 2, 2, 3);
    const DwgKitHandle c = AddLine(p.d, 2, 2, 3, 3, 5);
    EXPECT_NE(a, b);
    DwgKitEntity rec;
    DwgKitExtra extra;
    ASSERT_EQ(DwgKitEntityGet(p.d, ms, a, &rec, &extra), 1);
    EXPECT_EQ(rec.color, kColorByLayer);  // colour -1 kept BYLAYER
    // Reading by handle positions the iterator: the next entity follows it.
    ASSERT_EQ(DwgKitEntityNext(ms, &rec, &extra), 1);
    EXPECT_EQ(rec.handle, b);
    EXPECT_EQ(rec.color, 3);
    rec.color = 9;
    EXPECT_EQ(DwgKitEntityUpdate(p.d, ms, b, &rec, &extra), 1);
    EXPECT_EQ(DwgKitEntityRemove(p.d, ms, a, 1), 1);
    EXPECT_EQ(DwgKitEntityGet(p.d, ms, a, &rec, &extra), 0);
    EXPECT_EQ(DwgKitGetLastError(), kDwgKitErrNotFound);
    DwgKitEntityRewind(ms);
    ASSERT_EQ(DwgKitEntityNext(ms, &rec, &extra), 1);
    EXPECT_EQ(rec.handle, b);
    EXPECT_EQ(rec.color, 9);
    ASSERT_EQ(DwgKitEntityNext(ms, &rec, &extra), 1);
    EXPECT_EQ(rec.handle, c);
    EXPECT_EQ(DwgKitEntityNext(ms, &rec, &extra), 0);
    // A record of no known type is refused; null arguments fail cleanly.
    DwgKitEntity bad;
    bad.type = 77;
    EXPECT_EQ(DwgKitEntityInit(p.d, &bad, nullptr), 0);
    EXPECT_EQ(DwgKitEntityAdd(nullptr, ms, &rec, nullptr), 0);
    EXPECT_EQ(DwgKitEntityNext(nullptr, &rec, nullptr), 0);
}

TEST(DwgKitApi, LayersAndTheirStates) {
    DrawingPtr p{DwgKitNewDrawing(nullptr, nullptr, 0, 6)};
    DwgKitLayerRecord rec;
    DwgKitLayerInit(p.d, &rec);
    rec.name = "PAGE_1_2";
    rec.color = 3;
    DwgKitNextHandle(p.d, &rec.handle);
    ASSERT_EQ(DwgKitLayerAdd(p.d, &rec), 1);
    EXPECT_EQ(DwgKitLayerAdd(p.d, &rec), 0);  // the name is taken
    EXPECT_EQ(DwgKitLayerCount(p.d), 2);
    DwgKitLayerRecord back;
    ASSERT_EQ(DwgKitLayerFind(p.d, rec.handle, &back), 1);
    EXPECT_EQ(back.name, "PAGE_1_2");
    int on, frozen, fnew, locked;
    ASSERT_EQ(DwgKitLayerSetState(p.d, rec.handle, 0, 1, 1, 1), 1);
    ASSERT_EQ(DwgKitLayerGetState(p.d, rec.handle, &on, &frozen, &fnew, &locked), 1);
    EXPECT_EQ(on + frozen * 2 + fnew * 4 + locked * 8, 14);
    ASSERT_EQ(DwgKitLayerFind(p.d, rec.handle, &back), 1);
    EXPECT_EQ(back.color, -3);
    ASSERT_EQ(DwgKitLayerSetState(p.d, rec.handle, 1, 0, 1, 1), 1);
    ASSERT_EQ(DwgKitLayerGetState(p.d, rec.handle, &on, &frozen, &fnew, &locked), 1);
    EXPECT_EQ(on + frozen * 2 + fnew * 4 + locked * 8, 13);
    DwgKitLayerRewind(p.d);
    int n = 0;
    while (DwgKitLayerNext(p.d, &back))
        ++n;
    EXPECT_EQ(n, 2);
}

TEST(DwgKitApi, CalcompDrawingSavedAsDwgIsDxfAndReopens) {
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/PLM1234.dwg";
    {
        DrawingPtr p{DwgKitNewDrawing(nullptr, nullptr, 0, 6)};
        for (int i = 0; i < 20; ++i)
            AddLine(p.d, i, 0, i, 10.5, i % 8);
        ASSERT_EQ(DwgKitSaveFile(p.d, path.c_str(), 0, 6, 0, 6, 1, 1), 1);
    }
    EXPECT_EQ(ReadText(path).substr(0, 9), "  0\nSECTI");
    DrawingPtr q{DwgKitOpenFile(path.c_str(), 1, 1)};
    ASSERT_NE(q.d, nullptr);
    EXPECT_EQ(DwgKitGetHeader(q.d)->acadver, "AC1014");
    DwgKitEntityList* ms = ModelList(q.d);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->size(), 20u);
    EXPECT_EQ(ms->items()[7].color, 7);
    EXPECT_EQ(ms->items()[7].as<LineGeom>().end.y, 10.5);
    // Binary form too.
    ASSERT_EQ(DwgKitSaveFile(q.d, (dir + "/b.dxf").c_str(), 2, 12, 0, 6, 1, 1), 1);
    DrawingPtr r{DwgKitOpenFile((dir + "/b.dxf").c_str(), 1, 1)};
    ASSERT_NE(r.d, nullptr);
    EXPECT_EQ(ModelList(r.d)->size(), 20u);
    EXPECT_EQ(DwgKitSaveFile(q.d, (dir + "/missing/x.dxf").c_str(), 1, 6, 0, 6, 1, 1), 0);
    EXPECT_EQ(DwgKitGetLastError(), kDwgKitErrWrite);
    RemoveTree(dir);
}

TEST(DwgKitApi, OpenFailuresGiveErrorCodes) {
    EXPECT_EQ(DwgKitOpenFile("/no/such/file.dxf", 1, 1), nullptr);
    EXPECT_EQ(DwgKitGetLastError(), kDwgKitErrNoFile);
    const std::string dir = MakeTempDir();
    WriteText(dir + "/t.dxf", "not a drawing at all\n");
    EXPECT_EQ(DwgKitOpenFile((dir + "/t.dxf").c_str(), 1, 1), nullptr);
    EXPECT_EQ(DwgKitGetLastError(), kDwgKitErrNotDrawing);
    RemoveTree(dir);
}

TEST(DwgKitApi, HatchBoundaryChainsBecomePathsAndSurviveSaving) {
    DrawingPtr p{DwgKitNewDrawing(nullptr, nullptr, 0, 6)};
    DwgKitEntity rec;
    DwgKitExtra extra;
    rec.type = static_cast<std::int16_t>(DwgKitGetHatchType(p.d));
    ASSERT_EQ(DwgKitEntityInit(p.d, &rec, &extra), 1);
    HatchGeom& h = rec.as<HatchGeom>();
    h.pattern = "SOLID";
    h.solid = 1;
    h.seedChain = DwgKitChainCreate(4096);
    DwgKitChainOpenWrite(h.seedChain);
    DwgKitChainPutDouble(h.seedChain, 0);
    DwgKitChainPutDouble(h.seedChain, 0);
    DwgKitChainCloseWrite(h.seedChain);
    h.boundaryChain = DwgKitChainCreate(4096);
    DwgKitChainOpenWrite(h.boundaryChain);
    // Path 1: a triangle of line edges; path 2: a line and an arc.
    HatchChainBeginEdgePath(*h.boundaryChain, 1, 3);
    HatchChainLine(*h.boundaryChain, 0, 0, 10, 0);
    HatchChainLine(*h.boundaryChain, 10, 0, 10, 10);
    HatchChainLine(*h.boundaryChain, 10, 10, 0, 0);
    HatchChainEndPath(*h.boundaryChain);
    DwgKitChainPutLong(h.boundaryChain, 1);
    DwgKitChainPutLong(h.boundaryChain, 2);
    DwgKitChainPutByte(h.boundaryChain, 1);
    for (double v : {20.0, 0.0, 30.0, 0.0})
        DwgKitChainPutDouble(h.boundaryChain, v);
    HatchChainArc(*h.boundaryChain, 25, 0, 5, 0, M_PI, true);
    DwgKitChainPutLong(h.boundaryChain, 0);
    DwgKitChainCloseWrite(h.boundaryChain);
    h.chainPathCount = 2;
    ASSERT_EQ(DwgKitEntityAdd(p.d, ModelList(p.d), &rec, &extra), 1);
    DwgKitEntity back;
    ASSERT_EQ(DwgKitEntityGet(p.d, ModelList(p.d), rec.handle, &back, &extra), 1);
    const HatchGeom& g = back.as<HatchGeom>();
    ASSERT_EQ(g.paths.size(), 2u);
    EXPECT_EQ(g.paths[0].edges.size(), 3u);
    ASSERT_EQ(g.paths[1].edges.size(), 2u);
    EXPECT_EQ(g.paths[1].edges[1].type, 2);
    EXPECT_DOUBLE_EQ(g.paths[1].edges[1].endAngle, M_PI);
    EXPECT_EQ(g.seeds.size(), 1u);
    EXPECT_FALSE(g.boundaryChain);

    // A cut chain keeps the sound paths.
    std::vector<HatchPath> paths;
    BlockChain cut(64);
    cut.openWrite();
    HatchChainBeginEdgePath(cut, 1, 2);
    HatchChainLine(cut, 0, 0, 1, 0);
    cut.putByte(2);
    EXPECT_FALSE(ReadHatchChain(cut, 3, paths));
    EXPECT_TRUE(paths.empty());

    const std::string dir = MakeTempDir();
    ASSERT_EQ(DwgKitSaveFile(p.d, (dir + "/h.dxf").c_str(), 1, 7, 0, 6, 1, 1), 1);
    DrawingPtr q{DwgKitOpenFile((dir + "/h.dxf").c_str(), 1, 1)};
    ASSERT_NE(q.d, nullptr);
    const Entity& e = ModelList(q.d)->items()[0];
    ASSERT_EQ(e.type, kEntHatch);
    EXPECT_EQ(e.as<HatchGeom>().paths.size(), 2u);
    EXPECT_NEAR(e.as<HatchGeom>().paths[1].edges[1].endAngle, M_PI, 1e-12);
    RemoveTree(dir);
}

TEST(DwgKitApi, TextStyleWithExtendedDataIsSaved) {
    DrawingPtr p{DwgKitNewDrawing(nullptr, nullptr, 0, 6)};
    DwgKitAppIdRecord app;
    DwgKitAppIdRewind(p.d);
    ASSERT_EQ(DwgKitAppIdNext(p.d, &app), 1);
    DwgKitStyleRecord st;
    DwgKitStyleInit(p.d, &st);
    st.name = "MS_GOTHIC";
    st.font = "Arial.ttf";
    DwgKitNextHandle(p.d, &st.handle);
    st.xdataChain = DwgKitChainCreate(4096);
    DwgKitChainOpenWrite(st.xdataChain);
    DwgKitXdataItem item;
    item.code = 1001;
    item.handle = app.handle;
    DwgKitXdataWrite(st.xdataChain, &item);
    item.code = 1000;
    item.text = "MS Gothic";
    DwgKitXdataWrite(st.xdataChain, &item);
    item.code = 1071;
    item.integer = 0x1200000;
    DwgKitXdataWrite(st.xdataChain, &item);
    DwgKitChainCloseWrite(st.xdataChain);
    ASSERT_EQ(DwgKitStyleAdd(p.d, &st), 1);
    EXPECT_EQ(DwgKitStyleAdd(p.d, &st), 0);
    DwgKitStyleRecord back;
    ASSERT_EQ(DwgKitStyleFind(p.d, st.handle, &back), 1);
    ASSERT_EQ(back.xdata.size(), 3u);
    EXPECT_EQ(back.xdata[0].value, "ACAD");
    EXPECT_EQ(back.xdata[1].value, "MS Gothic");
    EXPECT_EQ(back.xdata[2].value, std::to_string(0x1200000));
    const std::string dir = MakeTempDir();
    ASSERT_EQ(DwgKitSaveFile(p.d, (dir + "/s.dxf").c_str(), 1, 7, 0, 6, 1, 1), 1);
    DrawingPtr q{DwgKitOpenFile((dir + "/s.dxf").c_str(), 1, 1)};
    ASSERT_NE(q.d, nullptr);
    const TextStyle* s = q.d->styles.find("MS_GOTHIC");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->font, "Arial.ttf");
    ASSERT_EQ(s->xdata.size(), 3u);
    EXPECT_EQ(s->xdata[1].value, "MS Gothic");
    RemoveTree(dir);
}

TEST(DwgKitApi, StartUpThroughInitReaders) {
    DwgKitReset();
    int err = -1;
    EXPECT_EQ(DwgKitInit(nullptr, 1, &err), 1);  // no readers: nothing to read
    EXPECT_EQ(DwgKitIsStarted(), 1);
    static std::string data;
    static std::size_t pos;
    DwgKitSetInitOpenCallback([]() { return data.empty() ? 0 : (pos = 0, 1); });
    DwgKitSetInitReadCallback([](void* dst, unsigned n) {
        const unsigned k = static_cast<unsigned>(std::min<std::size_t>(n, data.size() - pos));
        std::memcpy(dst, data.data() + pos, k);
        pos += k;
        return k;
    });
    data.clear();
    EXPECT_EQ(DwgKitInit(nullptr, 1, &err), 0);
    EXPECT_EQ(err, kDwgKitErrNoFile);
    data = "XXXXXXXX";
    EXPECT_EQ(DwgKitInit(nullptr, 1, &err), 0);
    data = "DWGKIT 1";
    EXPECT_EQ(DwgKitInit(nullptr, 1, &err), 1);
    EXPECT_EQ(err, 0);
    DwgKitReset();
}

}  // namespace
