// DWG files older than R13, which LibreDWG reads in part: an R11 drawing against its DXF
// twin, with every difference listed, and an R11 drawing in which LibreDWG finds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dwgkit/CodePage.h"
#include "dwgkit/DxfOutput.h"
#include "dwgkit/EntityCodec.h"
#include "tests/dwg/DwgTestSupport.h"

namespace fs = std::filesystem;
using namespace dwgkit;
using namespace dwgtest;

namespace {

struct Group {
    int code = 0;
    std::string value;
};

// One record as our DXF writer puts it in the R12 form (an entity, or a vertex, attribute or
// end marker that follows it).
struct Record {
    std::string kind;
    std::vector<Group> groups;
};

// The records of model space in drawing order.
std::vector<Record> ModelSpaceRecords(Drawing& d) {
    std::vector<Record> out;
    for (const Entity& e : d.modelSpace()->entities.items()) {
        if (e.type == kEntUnknown) {
            out.push_back({e.as<UnknownGeom>().name, {}});  // kept, not written
            continue;
        }
        TextEncoder enc;
        DxfOutput dxf(false, 4, enc, false);
        WriteEntity(e, d, 0, dxf);
        std::istringstream in(dxf.data());
        std::string code, value;
        while (std::getline(in, code) && std::getline(in, value)) {
            const int c = std::atoi(code.c_str());
            if (c == 0)
                out.push_back({value, {}});
            else
                out.back().groups.push_back({c, value});
        }
    }
    return out;
}

// Values equal as numbers (to a millionth) or as texts.
bool SameValue(const std::string& a, const std::string& b) {
    char *ea = nullptr, *eb = nullptr;
    const double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
    if (ea != a.c_str() && *ea == '\0' && eb != b.c_str() && *eb == '\0')
        return std::abs(x - y) <= 1e-6 * std::max(1.0, std::abs(y));
    return a == b;
}

// A group in which the conversion differs from the twin: the value it has (the twin has
// another one, or none), for the record kinds named ("" for every kind).
struct Difference {
    std::set<std::string> kinds;
    std::set<int> codes;
    const char* value;
};

// What LibreDWG makes of the R11 drawing, besides what the converter mends (angles that its
// DXF writer leaves in radians, the vertices it leaves out of polylines):
const Difference kR11Differences[] = {
    // Every entity's colour is BYBLOCK (the twin: BYLAYER); at the top level both draw in the
    // layer's colour 7 here.
    {{}, {62}, "0"},
    // Planar entities lose their elevation: LibreDWG writes it as group 38, which our reader
    // does not take; drawn from above, as the plot draws them, nothing moves.
    {{"ARC", "CIRCLE", "TEXT", "TRACE", "SOLID", "INSERT", "ATTDEF", "ATTRIB", "POLYLINE",
      "VERTEX"},
     {30, 31, 32, 33},
     "0.0"},
    // Block references carry an extrusion of zero length, drawn as +Z.
    {{"INSERT"}, {210, 220, 230}, "0.0"},
    // The dimension draws its block under the name *D (the twin: *D2, the same entities) and
    // has a blank text.
    {{"DIMENSION"}, {2}, "*D"},
    {{"DIMENSION"}, {1}, " "},
};

const Difference* FindDifference(const std::string& kind, int code) {
    for (const Difference& d : kR11Differences) {
        if ((d.kinds.empty() || d.kinds.count(kind)) && d.codes.count(code))
            return &d;
    }
    return nullptr;
}

std::string ValueOf(const Record& r, int code, std::size_t nth) {
    for (const Group& g : r.groups) {
        if (g.code == code && nth-- == 0)
            return g.value;
    }
    return "(none)";
}

}  // namespace

// R11/R12 files are read where LibreDWG returns their entities: the drawing matches its
// twin entity by entity in kind, place, size, angles and text, apart from the differences
// listed above. The shape (SHAPE, kept without a kind of our own) is not drawn from either.
TEST(DwgOldRelease, R11DrawingMatchesItsTwinButForTheListedDifferences) {
    const std::string dwg = kFixtures + "libredwg_r11_entities-3d.dwg";
    if (!fs::exists(dwg))
        GTEST_SKIP() << "fixture folder " << kFixtures << " is absent";
    if (const std::string lack = ConverterLack(); !lack.empty())
        GTEST_SKIP() << lack;
    DrawingPtr twin{DwgKitOpenFile((kFixtures + "libredwg_r11_entities-3d.dxf").c_str(), 1, 1)};
    ASSERT_TRUE(twin);
    DrawingPtr d{DwgKitOpenFile(dwg.c_str(), 1, 1)};
    ASSERT_TRUE(d) << dwgkit::LastDwgMessage();
    EXPECT_TRUE(dwgkit::LastDwgMessage().empty());

    const std::vector<Record> want = ModelSpaceRecords(*twin), got = ModelSpaceRecords(*d);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Record &w = want[i], &g = got[i];
        SCOPED_TRACE(std::to_string(i) + ": " + w.kind);
        ASSERT_EQ(g.kind, w.kind);
        std::set<int> codes;
        for (const Record* r : {&w, &g}) {
            for (const Group& x : r->groups)
                codes.insert(x.code);
        }
        for (int code : codes) {
            for (std::size_t nth = 0; nth < 4; ++nth) {
                const std::string a = ValueOf(g, code, nth), b = ValueOf(w, code, nth);
                if (a == "(none)" && b == "(none)")
                    break;
                if (const Difference* diff = FindDifference(g.kind, code)) {
                    EXPECT_TRUE(SameValue(a, diff->value))
                        << "group " << code << ": " << a << ", twin " << b;
                } else {
                    EXPECT_TRUE(SameValue(a, b)) << "group " << code << ": " << a << ", twin " << b;
                }
            }
        }
    }

    // The blocks the references draw hold what the twin's hold.
    for (const auto& [name, twinName] :
         {std::pair{"BLOCK1", "BLOCK1"}, {"BLOCK2", "BLOCK2"}, {"*D", "*D2"}}) {
        const Block* b = d->findBlock(name);
        const Block* t = twin->findBlock(twinName);
        ASSERT_TRUE(b && t) << name;
        EXPECT_EQ(b->entities.items().size(), t->entities.items().size()) << name;
    }
}

// A file in which LibreDWG finds no entity is refused, not read as an empty drawing, and the
// message says so and what is read.
TEST(DwgOldRelease, R11FileWithoutEntitiesIsRefused) {
    const std::string dwg = kFixtures + "libredwg_r11_ACEB10.dwg";
    if (!fs::exists(dwg))
        GTEST_SKIP() << "fixture folder " << kFixtures << " is absent";
    if (const std::string lack = ConverterLack(); !lack.empty())
        GTEST_SKIP() << lack;
    DrawingPtr d{DwgKitOpenFile(dwg.c_str(), 1, 1)};
    EXPECT_FALSE(d);
    EXPECT_EQ(DwgKitGetLastError(), kDwgKitErrDwgFormat);
    const std::string& m = dwgkit::LastDwgMessage();
    EXPECT_NE(m.find("Cannot read DWG file " + dwg + " (R11/R12 (AC1009))"), std::string::npos)
        << m;
    EXPECT_NE(m.find("finds no entities"), std::string::npos) << m;
    EXPECT_NE(m.find("R11/R12 (AC1009) and older in part"), std::string::npos) << m;
}
