#include "engine/LayerList.h"

#include <gtest/gtest.h>

namespace {

CLayerList Make(std::initializer_list<const char*> entries) {
    CLayerList list;
    for (const char* e : entries) {
        list.Add(e);
    }
    return list;
}

TEST(LayerList, MatchTable) {
    struct Case {
        std::initializer_list<const char*> entries;
        const char* layer;
        int expected;
    } cases[] = {
        {{}, "WALL", 0},
        {{"-WALL", "+WALL"}, "wall", 1},  // the first entry wins
        {{"+WALL", "-WALL"}, "Wall", 2},
        {{"*WALL", "+WALL"}, "WALL", 0},  // another sign ends the search
        {{"+wall"}, "wall", 0},           // lower-case entries never match
        {{"+wall", "-WALL"}, "wall", 1},
        {{"+DOORS"}, "DOOR", 0},  // whole names only
        {{"+DOOR"}, "DOORS", 0},
        {{"", "-WALL"}, "WALL", 1},  // an empty entry is skipped, not a crash
        {{""}, "", 0},
        {{"+"}, "", 2},  // a sign alone names the empty layer
        {{"-0"}, "0", 1},
        {{"+A B"}, "a b", 2},
        {{"-WÄNDE"}, "wände", 1},  // Latin letters beyond ASCII upper-case too
        {{"+wände"}, "wände", 0},
    };
    for (const Case& c : cases) {
        CLayerList list;
        for (const char* e : c.entries) {
            list.Add(e);
        }
        EXPECT_EQ(list.Match(c.layer), c.expected) << "layer \"" << c.layer << "\"";
    }
}

TEST(LayerList, CopyAndRemoveAll) {
    CLayerList a = Make({"-WALL", "+DOOR"});
    CLayerList b = Make({"+WALL"});
    b.Copy(a);
    ASSERT_EQ(b.GetSize(), 2);
    EXPECT_EQ(b.GetAt(0), "-WALL");
    EXPECT_EQ(b.GetAt(1), "+DOOR");
    EXPECT_EQ(b.Match("WALL"), 1);
    b.Copy(b);  // copying onto itself keeps the list
    EXPECT_EQ(b.GetSize(), 2);
    b.RemoveAll();
    EXPECT_EQ(b.GetSize(), 0);
    EXPECT_EQ(b.Match("WALL"), 0);
    EXPECT_EQ(a.GetSize(), 2);
}

TEST(LayerList, UpperCase) {
    EXPECT_EQ(UpperLayerName("abc-xyz_09"), "ABC-XYZ_09");
    EXPECT_EQ(UpperLayerName("äöüß÷"), "ÄÖÜß÷");
    EXPECT_EQ(UpperLayerName("\xC3"), "\xC3");  // a cut sequence stays as it is
}

}  // namespace
