// Damaged and odd DXF files: as much of the drawing as is sound, or an error code; never a
// crash or a hang.
#include <gtest/gtest.h>

#include <string>

#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfWriter.h"

using namespace dwgkit;

namespace {

DxfReadResult Read(const std::string& s) {
    return ReadDxf(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::size_t ModelCount(const DxfReadResult& r) {
    if (!r.drawing)
        return 0;
    Block* ms = r.drawing->modelSpace();
    return ms ? ms->entities.size() : 0;
}

const std::string kLine = "0\nLINE\n8\nL1\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n31\n0\n";

struct Case {
    const char* name;
    std::string text;
    DxfReadStatus status;
    std::size_t modelEntities;
    std::size_t skipped = 0;  // malformed entities left out
};

TEST(DxfDamaged, TableOfDamagedFiles) {
    const Case cases[] = {
        {"empty", "", kDxfNotDxf, 0},
        {"not a drawing", "hello world\nthis is text\n", kDxfNotDxf, 0},
        {"no header", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nENDSEC\n0\nEOF\n", kDxfOk, 1},
        {"no sections at all", kLine + kLine + "0\nEOF\n", kDxfOk, 2},
        {"only a BLOCKS section",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB1\n70\n0\n10\n0\n20\n0\n30\n0\n" + kLine +
             "0\nENDBLK\n0\nENDSEC\n0\nEOF\n",
         kDxfOk, 0},
        {"unknown entity kept",
         "0\nSECTION\n2\nENTITIES\n0\nFOOBAR\n8\n0\n10\n1\n1\nx\n" + kLine + "0\nENDSEC\n0\nEOF\n",
         kDxfOk, 2},
        {"cut after a group code", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nLINE\n8\n",
         kDxfDamaged, 2},
        // A section still open when the bytes end: the file was cut short.
        {"cut inside an entity", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nLINE\n8\nL\n10\n5\n",
         kDxfDamaged, 2},
        {"cut after a whole entity", "0\nSECTION\n2\nENTITIES\n" + kLine, kDxfDamaged, 1},
        {"closed section, no EOF", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nENDSEC\n", kDxfOk, 1},
        {"EOF inside a section", "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nEOF\n", kDxfOk, 1},
        // The line that is no group is taken for part of the entity before it.
        {"bad group code", "0\nSECTION\n2\nENTITIES\n" + kLine + "zz\nLINE\n" + kLine, kDxfDamaged,
         1, 1},
        // A line that is no group (a text value broken over two lines): that entity is left
        // out and counted, the rest of a sound file read.
        {"malformed entity in a sound section",
         "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nTEXT\n1\nab\ncd\n7\nSTANDARD\n" + kLine +
             "0\nMTEXT\n3\nx\ny\n1\nz\n\nw\n0\nENDSEC\n0\nEOF\n",
         kDxfOk, 2, 2},
        {"malformed vertex drops its polyline",
         "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n1\n1.5\n20\n1\n0\nSEQEND\n" +
             kLine + "0\nENDSEC\n0\nEOF\n",
         kDxfOk, 1, 1},
        {"malformed entity in a block",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB1\n10\n0\n20\n0\n0\nTEXT\n1\na\nb\n" + kLine +
             "0\nENDBLK\n0\nENDSEC\n0\nEOF\n",
         kDxfOk, 0, 1},
        // Still refused: the damage reaches past the end of a section or block, lies outside
        // any entity, or nothing follows it.
        {"section end lost",
         "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nTEXT\n1\na\nb\n0\nENDSEC x\n" +
             "0\nSECTION\n2\nOBJECTS\n0\nENDSEC\n0\nEOF\n",
         kDxfDamaged, 1, 1},
        {"block end lost",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB1\n0\nTEXT\n1\na\nb\n0\nBLOCK\n2\nB2\n0\nENDBLK\n"
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
             kLine + "0\nENDSEC\n0\nEOF\n",
         kDxfDamaged, 1, 1},
        {"malformed block record",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB1\nB2\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\n"
         "ENTITIES\n" +
             kLine + "0\nENDSEC\n0\nEOF\n",
         kDxfDamaged, 1},
        {"malformed header",
         "0\nSECTION\n2\nHEADER\n9\n$USERI1\n70\n7\nx\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
             kLine + "0\nENDSEC\n0\nEOF\n",
         kDxfDamaged, 0},
        {"nothing after the malformed line",
         "0\nSECTION\n2\nENTITIES\n" + kLine + "0\nTEXT\n1\na\nb\n10\n1\n", kDxfDamaged, 2},
        {"vertex without polyline",
         "0\nSECTION\n2\nENTITIES\n0\nVERTEX\n10\n1\n20\n1\n" + kLine + "0\nSEQEND\n0\nENDSEC\n",
         kDxfOk, 1},
        {"polyline without end",
         "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n66\n1\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n",
         kDxfDamaged, 1},
        {"lying counts",
         "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n90\n2147483647\n10\n1\n20\n1\n0\nHATCH\n91\n"
         "1000000000\n92\n1\n93\n1000000000\n72\n1\n10\n0\n20\n0\n11\n1\n21\n1\n78\n99999999\n98\n"
         "99999999\n0\nENDSEC\n",
         kDxfOk, 2},
        {"header only, no version",
         "0\nSECTION\n2\nHEADER\n9\n$USERI1\n70\n7\n9\n$EXTMIN\n10\n1\n20\n2\n0\nENDSEC\n0\nEOF\n",
         kDxfOk, 0},
        {"strings with escapes",
         "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\nA\\U+00C4\\U+12\n0\nENDSEC\n", kDxfOk, 1},
        {"binary cut in a string",
         std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02\0ENTI", 38), kDxfNotDxf, 0},
        {"binary signature only", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), kDxfNotDxf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DxfReadResult r = Read(c.text);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.drawing != nullptr, c.status == kDxfOk || c.status == kDxfDamaged);
        EXPECT_EQ(ModelCount(r), c.modelEntities);
        EXPECT_EQ(r.skipped, c.skipped);
    }
}

TEST(DxfDamaged, MissingVersionIsGuessedAndBlocksSurvive) {
    DxfReadResult r = Read("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB1\n10\n0\n20\n0\n" + kLine +
                           kLine + "0\nENDBLK\n0\nENDSEC\n");
    ASSERT_TRUE(r.drawing);
    EXPECT_EQ(r.drawing->header.acadver, "AC1009");
    Block* b = r.drawing->findBlock("B1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entities.size(), 2u);
    // The layer the entities name was made, and every handle is unique.
    EXPECT_NE(r.drawing->layers.find("L1"), nullptr);
    EXPECT_NE(b->entities.items()[0].handle, b->entities.items()[1].handle);
    EXPECT_GT(r.drawing->peekHandle(), b->entities.items()[1].handle);

    DxfReadResult t = Read("0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\nA\\U+00C4\n0\nENDSEC\n");
    ASSERT_TRUE(t.drawing);
    EXPECT_EQ(t.drawing->modelSpace()->entities.items()[0].as<TextGeom>().text, "A\xC3\x84");
}

TEST(DxfDamaged, EveryCutOfAFileReadsWithoutFault) {
    auto d = Drawing::CreateDefault(kVersion2000);
    Block* ms = d->modelSpace();
    for (int k : {kEntLine, kEntCircle, kEntLwPolyline, kEntPolyline, kEntHatch, kEntText,
                  kEntInsert, kEntMText, kEntSpline}) {
        Entity e;
        e.type = static_cast<std::int16_t>(k);
        ResetGeometry(e);
        e.handle = d->allocHandle();
        if (auto* lw = e.get<LwPolylineGeom>())
            lw->vertices.resize(3);
        if (auto* pl = e.get<PolylineGeom>())
            pl->vertices.resize(3);
        if (auto* h = e.get<HatchGeom>()) {
            h->paths.resize(2);
            h->paths[0].flags = 2;
            h->paths[0].polyline.resize(3);
            h->paths[1].edges.resize(2);
        }
        if (auto* t = e.get<TextGeom>())
            t->text = "text";
        if (auto* ins = e.get<InsertGeom>()) {
            ins->block = "*MODEL_SPACE";
            Entity a;
            a.type = kEntAttrib;
            ResetGeometry(a);
            ins->attribs.push_back(a);
        }
        ms->entities.add(std::move(e));
    }
    for (bool binary : {false, true}) {
        const std::string full = WriteDxf(*d, {kVersion2000, binary});
        // Every cut on a coarse grid plus a fine sweep over the entities.
        for (std::size_t n = 0; n < full.size(); n += (n > full.size() - 1200 ? 1 : 97)) {
            DxfReadResult r = ReadDxf(reinterpret_cast<const std::uint8_t*>(full.data()), n);
            // A cut entity name ("0", "VERT") may survive as one unknown entity.
            EXPECT_LE(ModelCount(r), ms->entities.size() + 1);
        }
        DxfReadResult whole =
            ReadDxf(reinterpret_cast<const std::uint8_t*>(full.data()), full.size());
        EXPECT_EQ(whole.status, kDxfOk);
        EXPECT_EQ(ModelCount(whole), ms->entities.size());
    }
}

TEST(DxfDamaged, MissingAndUnreadableFilesGiveErrorCodes) {
    EXPECT_EQ(ReadDxfFile("/nonexistent/file.dxf").status, kDxfCannotOpen);
    EXPECT_EQ(ReadDxfFile("/tmp").status, kDxfCannotOpen);
}

}  // namespace
