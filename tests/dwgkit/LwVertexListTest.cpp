// The vertex list of light-weight polylines: points alone until a width or bulge comes,
// then every vertex whole, the values set before kept.
#include <gtest/gtest.h>

#include <vector>

#include "dwgkit/LwVertexList.h"

namespace {

using dwgkit::LwVertex;
using dwgkit::LwVertexList;

std::vector<double> Values(const LwVertexList& list) {
    std::vector<double> out;
    for (const LwVertex& v : list) {
        out.insert(out.end(), {v.x, v.y, v.startWidth, v.endWidth, v.bulge});
    }
    return out;
}

TEST(LwVertexList, PointsUntilAWidthOrBulgeComesThenWholeVertices) {
    const struct {
        const char* name;
        int at;  // the vertex given a width or bulge, by push_back or by set
        bool bySet;
    } cases[] = {{"first pushed", 0, false},
                 {"middle pushed", 5, false},
                 {"last pushed", 9, false},
                 {"first set", 0, true},
                 {"after growing", 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LwVertexList list;
        std::vector<double> expected;
        for (int i = 0; i < 10; ++i) {
            LwVertex v{i * 1.5, -i * 0.25};
            if (i == c.at && !c.bySet) {
                v.startWidth = 0.5, v.endWidth = 1, v.bulge = -0.3;
            }
            list.push_back(v);
            expected.insert(expected.end(), {v.x, v.y, v.startWidth, v.endWidth, v.bulge});
        }
        if (c.bySet) {
            LwVertex v = list[static_cast<std::size_t>(c.at)];
            v.bulge = 2;
            list.set(static_cast<std::size_t>(c.at), v);
            expected[static_cast<std::size_t>(c.at) * 5 + 4] = 2;
        }
        ASSERT_EQ(list.size(), 10u);
        EXPECT_EQ(Values(list), expected);
        // Copies, assigned over lists of either kind and size, hold the same.
        LwVertexList small{{1, 2}}, wide{{1, 2, 3, 4, 5}, {6, 7}};
        small = list;
        wide = list;
        const LwVertexList copy(list);
        EXPECT_EQ(Values(small), expected);
        EXPECT_EQ(Values(wide), expected);
        EXPECT_EQ(Values(copy), expected);
        // Shrinking and growing again: the new vertices are at the origin, plain.
        list.resize(3);
        list.resize(5);
        expected.resize(15);
        expected.resize(25, 0.0);
        EXPECT_EQ(Values(list), expected);
    }
}

}  // namespace
