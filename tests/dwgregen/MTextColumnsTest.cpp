// Multiline text in columns, as a 2018 file written by an independent program keeps them:
// static columns (one per column break) and dynamic ones with heights of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EzdxfDrawing.h"
#include "dwgkit/DxfReader.h"

using namespace dwgkit;
using namespace dwgregen_test;

namespace {

TEST(MTextColumns, ReadFromTheTextsEmbeddedObject) {
    if (!EzdxfAvailable())
        GTEST_SKIP() << "python3-ezdxf not available";
    DxfReadResult res;
    ASSERT_EQ(
        ReadEzdxfDrawing("import sys, ezdxf\n"
                         "doc = ezdxf.new('R2018')\n"
                         "msp = doc.modelspace()\n"
                         "msp.add_mtext_static_columns(['A', 'B', 'C'], width=12,"
                         " gutter_width=3, height=10, dxfattribs={'char_height': 2})\n"
                         "msp.add_mtext_dynamic_manual_height_columns('a b c d', width=8,"
                         " gutter_width=1, heights=[4, 9], dxfattribs={'char_height': 2})\n"
                         "msp.add_mtext_dynamic_auto_height_columns('a b c d', width=8,"
                         " gutter_width=1, height=6, count=2, dxfattribs={'char_height': 2})\n"
                         "doc.saveas(sys.argv[1])\n",
                         "cols_", res),
        0);
    ASSERT_TRUE(res.drawing);
    std::vector<const MTextGeom*> texts;
    for (const Entity& e : res.drawing->modelSpace()->entities.items()) {
        if (e.type == kEntMText)
            texts.push_back(&e.as<MTextGeom>());
    }
    ASSERT_EQ(texts.size(), 3u);
    struct Want {
        int type;
        double width, gutter;
        bool autoHeight;
        std::vector<double> heights;
    } want[] = {{1, 12, 3, false, {}}, {2, 8, 1, false, {4, 9}}, {2, 8, 1, true, {}}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(texts[k]->columnType, want[k].type);
        EXPECT_EQ(texts[k]->columnWidth, want[k].width);
        EXPECT_EQ(texts[k]->columnGutter, want[k].gutter);
        EXPECT_EQ(texts[k]->columnAutoHeight, want[k].autoHeight);
        if (!want[k].heights.empty()) {
            EXPECT_EQ(texts[k]->columnHeights, want[k].heights);
        }
    }
    EXPECT_EQ(texts[0]->definedHeight, 10);
    EXPECT_EQ(texts[2]->definedHeight, 6);
}

}  // namespace
