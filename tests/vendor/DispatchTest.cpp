// Every vendor format through the library's entry points: path, descriptor and memory
// decoding agree, and the header-only query stops before the rows.
#include <gtest/gtest.h>

#include <string>

#include "VendorTestUtil.h"

namespace vendortest {
namespace {

struct SeedCase {
    const char* file;
    int type;  // what the type query answers
    int page;  // a page the seed holds whole
    int width;
    int height;
};

class VendorSeeds : public ::testing::TestWithParam<SeedCase> {};

TEST_P(VendorSeeds, PathDescriptorAndMemoryAgree) {
    const SeedCase& c = GetParam();
    const std::string path = std::string(PLOTMILL_SOURCE_DIR) + "/fuzz/seeds/vendor/" + c.file;
    const Bytes bytes = ReadAll(path);
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(IMGLOW_get_filetype(path.c_str()), c.type);
    if (c.page == 0) {
        ImgKitHeader h{};
        ASSERT_EQ(IMGLOW_get_fileinfo(path.c_str(), &h), 0);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
    }
    const Decoded fromFd = Decode(bytes, c.page);
    ASSERT_TRUE(fromFd.ok()) << fromFd.result;
    EXPECT_EQ(fromFd.header.biWidth, c.width);
    EXPECT_EQ(fromFd.header.biHeight, c.height);

    const int fromPath = IMG_decompress_bitmap_page(path.c_str(), c.page);
    const int fromMemory =
        IMG_decompress_bitmap_memory(bytes.data(), int64_t(bytes.size()), c.page);
    ASSERT_GE(fromPath, 0);
    ASSERT_GE(fromMemory, 0);
    const int64_t rb = imgk_row_bytes(c.width, fromFd.header.biBitCount);
    Bytes a(static_cast<size_t>(rb)), b(static_cast<size_t>(rb));
    bool same = true;
    for (int y = 0; y < c.height; ++y) {
        IMGLOW_get_row(fromPath, y, a.data(), int(rb));
        IMGLOW_get_row(fromMemory, y, b.data(), int(rb));
        same = same && a == fromFd.rows[size_t(y)] && b == a;
    }
    EXPECT_TRUE(same);
    IMG_delete_bitmap(fromPath);
    IMG_delete_bitmap(fromMemory);
}

INSTANTIATE_TEST_SUITE_P(Vendor, VendorSeeds,
                         ::testing::Values(SeedCase{"brooktrout.btr", IMGTYPE_BTR, 0, 32, 12},
                                           SeedCase{"imnet.imt", IMGERR_UNSUPPORTED, 0, 32, 12},
                                           SeedCase{"kofax.kfx", IMGTYPE_KFX, 0, 32, 12},
                                           SeedCase{"laserdata.lsd", IMGTYPE_LSD, 0, 32, 12},
                                           SeedCase{"winfax.fxs", IMGTYPE_FXS, 0, 1728, 3},
                                           SeedCase{"ncr.ncr", IMGERR_UNSUPPORTED, 0, 32, 12},
                                           SeedCase{"wti.mag", IMGERR_UNSUPPORTED, 1, 32, 12},
                                           SeedCase{"gem.img", IMGTYPE_IMG, 0, 32, 12},
                                           SeedCase{"paint1.msp", IMGTYPE_MSP, 0, 32, 12},
                                           SeedCase{"paint2.msp", IMGTYPE_MSP, 0, 64, 2},
                                           SeedCase{"halo.cut", IMGTYPE_CUT, 0, 260, 3},
                                           SeedCase{"paint.gx2", IMGTYPE_GX2, 0, 4, 3},
                                           SeedCase{"clip.clp", IMGTYPE_CLP, 0, 4, 2},
                                           SeedCase{"scitex.sct", IMGERR_UNSUPPORTED, 0, 3, 2},
                                           SeedCase{"photocd.pcd", IMGTYPE_PCD, 2, 192, 128}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             for (char& ch : n) {
                                 if (ch == '.')
                                     ch = '_';
                             }
                             return n;
                         });

}  // namespace
}  // namespace vendortest
