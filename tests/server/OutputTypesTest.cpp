// What the server knows of the output types agrees with what the imaging library writes:
// the types it calls multi-page are those whose saves onto an existing file add a page, and
// the pages of a joined result are made in a type the library reads back.
#include <gtest/gtest.h>

#include "engine/Raster.h"
#include "resources/OutputFormatTable.h"
#include "server/HeaderTexts.h"
#include "server/OutputTypes.h"
#include "tests/server/ServerTestSupport.h"

namespace {

TEST(OutputTypes, MultiPageTypesAreThoseWhoseSavesAddAPage) {
    ServerHome home;
    CRaster image(200, 0, 64, 32, 0, 0);
    ASSERT_GE(image.Image, 0);
    for (const OutputFormat& f : OutputFormatTable()) {
        // PDF files are joined by the PDF writer, not by the library.
        if (!f.offered || f.typeCode == IMGTYPE_PDF) {
            continue;
        }
        SCOPED_TRACE(f.listText);
        const fs::path file = home.Out() / ("two." + std::to_string(f.typeCode));
        if (IsReadOnlyFormat(f.typeCode)) {
            EXPECT_EQ(image.Save(file.string(), f.typeCode), IMGERR_UNSUPPORTED);
            continue;
        }
        ASSERT_EQ(image.Save(file.string(), f.typeCode), 0);
        ASSERT_EQ(image.Save(file.string(), f.typeCode), 0);
        EXPECT_EQ(IMGLOW_get_pages(file.c_str()) == 2, IsMultiPageFormat(f.typeCode));
    }
}

TEST(OutputTypes, PagesOfAJoinedResultAreReadBack) {
    ServerHome home;
    CRaster image(200, 0, 64, 32, 0, 0);
    ASSERT_GE(image.Image, 0);
    for (const OutputFormat& f : OutputFormatTable()) {
        if (!f.offered || !IsMultiPageFormat(f.typeCode) || f.typeCode == IMGTYPE_PDF) {
            continue;
        }
        SCOPED_TRACE(f.listText);
        const fs::path page = home.Out() / ("page." + std::to_string(f.typeCode));
        ASSERT_EQ(image.Save(page.string(), JoinPageFormat(f.typeCode)), 0);
        const CRaster read(page.string(), 0, 0, 0, 0);
        EXPECT_GE(read.Image, 0);
    }
    EXPECT_EQ(JoinPageFormat(IMGTYPE_MCA), IMGTYPE_TIF_PACKBITS);
    EXPECT_EQ(JoinPageFormat(IMGTYPE_TIF_G4), IMGTYPE_TIF_G4);
}

}  // namespace
