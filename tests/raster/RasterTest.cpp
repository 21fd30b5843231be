// CRaster: opening, blank images, saving (cropped and multi-page), rotation, reports.
#include "engine/Raster.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/imgkit.h"
#include "platform/ReportSink.h"
#include "tests/support/ReportRecorder.h"

namespace {

namespace fs = std::filesystem;

class Raster : public testing::Test {
protected:
    void SetUp() override {
        IMGLOW_reset();
        platform::RegisterReportSink(&recorder_);
        char pattern[] = "/tmp/rastertestXXXXXX";
        dir_ = mkdtemp(pattern);
        tmp_ = dir_ / "tmp";
        fs::create_directory(tmp_);
        const char* old = getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        platform::RegisterReportSink(nullptr);
        if (hadTmp_) {
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
        IMGLOW_reset();
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    size_t TempFiles() const {
        size_t n = 0;
        // The work folder the program keeps there is no temporary file.
        for (const auto& e : fs::recursive_directory_iterator(tmp_)) {
            n += e.is_directory() ? 0 : 1;
        }
        return n;
    }
    // A 24-bit image file: white with a red and a blue block.
    std::string ColourFile() {
        ImgKitHeader h = MakeBitmapInfoHeader(40, 30, 200, 24);
        const int img = IMG_create_bitmap(&h, 0xFF);
        std::vector<uint8_t> row(static_cast<size_t>(imgk_row_bytes(40, 24)), 0xFF);
        for (int x = 0; x < 10; ++x) {
            row[3 * x] = 0;
            row[3 * x + 1] = 0;  // red
            row[3 * (x + 20)] = 255;
            row[3 * (x + 20) + 1] = 0;
            row[3 * (x + 20) + 2] = 0;  // blue
        }
        for (int y = 5; y < 15; ++y) {
            IMGLOW_put_row(img, y, row.data(), static_cast<int>(row.size()));
        }
        const std::string path = Path("colour.tif");
        EXPECT_EQ(IMG_save_bitmap(img, path.c_str(), IMGTYPE_TIF_LZW), 0);
        IMG_delete_bitmap(img);
        return path;
    }

    testsupport::ReportRecorder recorder_{testsupport::ReportRecorder::Registration::Manual};
    fs::path dir_;
    fs::path tmp_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(Raster, BlankImagesAreWhiteWithABlackAndWhitePalette) {
    CRaster blank(300, 0, 100, 10, 0, 0);
    ASSERT_GE(blank.Image, 0);
    ASSERT_TRUE(blank.Header);
    EXPECT_EQ(blank.Header->biSizeImage, 160u);
    EXPECT_EQ(blank.RowBytes, 16);
    EXPECT_EQ(blank.Colors, 2);
    EXPECT_EQ(blank.GetSize(), std::make_pair(100, 10));
    EXPECT_EQ(blank.GetResolution(), 300);
    EXPECT_EQ(blank.Palette[0].red, 0);
    EXPECT_EQ(blank.Palette[1].red, 255);
    EXPECT_EQ(blank.Palette[1].green, 255);
    EXPECT_EQ(blank.BackgroundIndex, 1);
    EXPECT_TRUE(blank.FileName.empty());
    std::vector<uint8_t> row(16);
    ASSERT_EQ(IMGLOW_get_row(blank.Image, 9, row.data(), 16), 16);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[12], 0xFF);
    EXPECT_EQ(TempFiles(), 0u);  // the temporary file is gone
    for (int kind : {1, 2}) {
        CRaster grey(150, kind, 33, 7, 0, 0);
        ASSERT_GE(grey.Image, 0);
        EXPECT_EQ(grey.Header->biBitCount, kind == 1 ? 4 : 8);
        const int white = grey.Colors - 1;
        EXPECT_EQ(grey.BackgroundIndex, white);
        EXPECT_EQ(grey.Palette[white].blue, 255);
    }
    EXPECT_TRUE(recorder_.status.empty());
}

TEST_F(Raster, ZeroSizedBlankImageMakesNoImageAndNoDivision) {
    CRaster none(300, 0, 0, 10, 0, 0);
    EXPECT_LT(none.Image, 0);
    EXPECT_EQ(none.GetSize(), std::make_pair(0, 10));
    CRaster flat;
    flat.Reset(300, 0, 50, 0, 1, 0, 0);
    EXPECT_LT(flat.Image, 0);
    EXPECT_EQ(flat.RowBytes, 0);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(Raster, ResetWithoutBlankKeepsOnlyTheHeader) {
    CRaster r(300, 0, 20, 20, 0, 0);
    r.Reset(600, 2, 64, 48, 0, 0, 0);
    EXPECT_EQ(r.Image, -1);
    EXPECT_EQ(r.GetSize(), std::make_pair(64, 48));
    EXPECT_EQ(r.GetResolution(), 600);
    EXPECT_EQ(r.Header->biBitCount, 8);
}

TEST_F(Raster, OpeningAColourImageGivesEightBitsWithBackgroundNearestWhite) {
    const std::string path = ColourFile();
    CRaster r(path, 0, 0, 0, 0);
    ASSERT_GE(r.Image, 0);
    EXPECT_EQ(r.Header->biBitCount, 8);
    EXPECT_EQ(r.Colors, 256);
    EXPECT_EQ(r.FileName, path);
    EXPECT_EQ(r.GetResolution(), 200);
    const ImgKitRgbQuad& bg = r.Palette[r.BackgroundIndex];
    EXPECT_EQ(bg.red, 255);
    EXPECT_EQ(bg.green, 255);
    EXPECT_EQ(bg.blue, 255);
    EXPECT_EQ(r.RowBytes, 40);
    EXPECT_EQ(static_cast<int>(r.RowBuffer.size()), 40);
    const int red = r.NearestColor(0x000000FF);
    EXPECT_EQ(r.Palette[red].red, 255);
    EXPECT_EQ(r.Palette[red].blue, 0);
}

TEST_F(Raster, UnknownFilesOpenSilentlyAndBadOnesAreReported) {
    const std::string text = Path("notes.txt");
    std::FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("plain words, no picture here\n", f);
    std::fclose(f);
    CRaster unknown(text, 0, 0, 0, 0);
    EXPECT_EQ(unknown.Image, -1);
    CRaster missing(Path("missing.tif"), 0, 0, 0, 0);
    EXPECT_EQ(missing.Image, -1);
    EXPECT_TRUE(recorder_.status.empty());

    // A TIFF whose data is cut away: recognised, then reported.
    const std::string good = ColourFile();
    std::vector<char> bytes(64);
    std::FILE* in = std::fopen(good.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), in), bytes.size());
    std::fclose(in);
    const std::string cut = Path("cut.tif");
    std::FILE* out = std::fopen(cut.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    CRaster bad(cut, 0, 0, 0, 0);
    EXPECT_LT(bad.Image, 0);
    ASSERT_FALSE(recorder_.status.empty());
    EXPECT_EQ(recorder_.status.back(), "Can not read file!");
}

TEST_F(Raster, ReportErrorTexts) {
    const std::pair<int, const char*> cases[] = {
        {-18, ""},
        {-1, "Out of memory!"},
        {-2, "File not found!"},
        {-3, "Can not read file!"},
        {-7, "Can not read file!"},
        {-9, "Raster image error: <-9>."},
        {-13, "Raster image error: <-13>."},
    };
    for (const auto& [code, text] : cases) {
        CRaster::ReportError(code);
        ASSERT_FALSE(recorder_.status.empty());
        EXPECT_EQ(recorder_.status.back(), text) << code;
    }
}

TEST_F(Raster, SaveCroppedWritesTheRectangleAndLeavesTheImageWhole) {
    const std::string path = ColourFile();
    CRaster r(path, 0, 0, 0, 0);
    ASSERT_GE(r.Image, 0);
    CRaster big(300, 0, 200, 120, 0, 0);
    const std::string cropped = Path("cropped.tif");
    ASSERT_EQ(big.SaveCropped(cropped, IMGTYPE_TIF_G4, 10, 20, 110, 70), 0);
    ImgKitHeader info{};
    ASSERT_EQ(IMGLOW_get_fileinfo(cropped.c_str(), &info), 0);
    EXPECT_EQ(info.biWidth, 100);
    EXPECT_EQ(info.biHeight, 50);
    EXPECT_EQ(info.biXPelsPerMeter, 300);
    // The next whole save is not cut.
    const std::string whole = Path("whole.tif");
    ASSERT_EQ(big.Save(whole, IMGTYPE_TIF_G4), 0);
    ASSERT_EQ(IMGLOW_get_fileinfo(whole.c_str(), &info), 0);
    EXPECT_EQ(info.biWidth, 200);
    EXPECT_EQ(info.biHeight, 120);
    // Colour pixels survive the crop.
    const std::string part = Path("part.tif");
    ASSERT_EQ(r.SaveCropped(part, IMGTYPE_TIF_LZW, 0, 5, 10, 15), 0);
    CRaster back(part, 0, 0, 0, 0);
    ASSERT_GE(back.Image, 0);
    EXPECT_EQ(back.GetSize(), std::make_pair(10, 10));
    std::vector<uint8_t> row(static_cast<size_t>(back.RowBytes));
    IMGLOW_get_row(back.Image, 0, row.data(), back.RowBytes);
    EXPECT_EQ(back.Palette[row[0]].red, 255);
    EXPECT_EQ(back.Palette[row[0]].green, 0);
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(Raster, FailedSavesReportAndLeaveNoTemporaryFiles) {
    CRaster r(300, 0, 64, 64, 0, 0);
    // A rectangle outside the image.
    EXPECT_LT(r.SaveCropped(Path("a.tif"), IMGTYPE_TIF_G4, 10, 10, 100, 20), 0);
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_FALSE(recorder_.status.empty());
    // A type without a writer.
    EXPECT_EQ(r.SaveCropped(Path("b.out"), 47, 0, 0, 10, 10), IMGERR_UNSUPPORTED);
    EXPECT_EQ(recorder_.status.back(), "Can not read file!");
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_FALSE(fs::exists(Path("b.out")));
    EXPECT_EQ(r.Save(Path("c.out"), 47), IMGERR_UNSUPPORTED);
    // No image at all.
    CRaster empty;
    EXPECT_EQ(empty.Save(Path("d.tif"), IMGTYPE_TIF), IMGERR_HANDLE);
    EXPECT_EQ(recorder_.status.back(), "Raster image error: <-13>.");
}

TEST_F(Raster, SavingAMultiPageTypeOntoAnExistingFileAddsAPage) {
    const std::string joined = Path("joined.tif");
    for (int i = 0; i < 3; ++i) {
        CRaster page(300, 0, 100 + i, 50, 0, 0);
        ASSERT_EQ(page.Save(joined, IMGTYPE_TIF_G4), 0);
    }
    EXPECT_EQ(GetRasterPageCount(joined), 3);
    CRaster third(joined, 0, 2, 0, 0);
    ASSERT_GE(third.Image, 0);
    EXPECT_EQ(third.GetSize(), std::make_pair(102, 50));
    EXPECT_EQ(GetRasterPageCount(Path("missing.tif")), IMGERR_OPEN);
}

TEST_F(Raster, RotateTurnsAndRefreshesTheHeader) {
    CRaster r(300, 0, 100, 30, 0, 0);
    ASSERT_EQ(r.Rotate(90), 0);
    EXPECT_EQ(r.GetSize(), std::make_pair(30, 100));
    EXPECT_EQ(r.RowBytes, 4);
    EXPECT_EQ(r.Header->biSizeImage, 400u);
    ASSERT_EQ(r.Rotate(270), 0);
    EXPECT_EQ(r.GetSize(), std::make_pair(100, 30));
    CRaster none;
    EXPECT_EQ(none.Rotate(90), IMGERR_HANDLE);
}

TEST_F(Raster, TakeOverMovesEverything) {
    CRaster a(300, 0, 40, 20, 0, 0);
    const int image = a.Image;
    CRaster b;
    b.TakeOver(a);
    EXPECT_EQ(b.Image, image);
    EXPECT_EQ(b.GetSize(), std::make_pair(40, 20));
    EXPECT_EQ(b.Palette, b.Header->palette);
    EXPECT_EQ(a.Image, -1);
    EXPECT_FALSE(a.Header);
    EXPECT_TRUE(a.RowBuffer.empty());
}

TEST_F(Raster, NearestColorTakesTheFirstOfEquals) {
    CRaster r;
    r.Reset(300, 1, 10, 10, 0, 0, 0);  // 4-bit grey ramp
    EXPECT_EQ(r.NearestColor(0x00FFFFFF), 15);
    EXPECT_EQ(r.NearestColor(0x00000000), 0);
    r.Palette[3] = r.Palette[15];
    EXPECT_EQ(r.NearestColor(0x00FFFFFF), 3);
    CRaster none;
    EXPECT_EQ(none.NearestColor(0x00123456), 0x56);
}

TEST_F(Raster, MakeBitmapInfoHeaderRoundsRowsToWords) {
    const ImgKitHeader h = MakeBitmapInfoHeader(17, 5, 400, 4);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 12u * 5);
    EXPECT_EQ(h.biXPelsPerMeter, 400);
    EXPECT_EQ(h.biYPelsPerMeter, 400);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(MakeBitmapInfoHeader(100, 10, 300, 1).biSizeImage, 160u);
    EXPECT_EQ(MakeBitmapInfoHeader(0, 10, 300, 1).biSizeImage, 0u);
}

TEST_F(Raster, SerializeStoresAndLoadsTheImage) {
    const std::string path = Path("archive.bin");
    const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "HEAD", 4), 4);
    CRaster source(300, 0, 77, 33, 0, 0);
    RasterArchive store{fd, true, path};
    source.Serialize(store);
    CRaster nothing;
    nothing.Serialize(store);
    lseek(fd, 4, SEEK_SET);
    RasterArchive load{fd, false, path};
    CRaster loaded;
    loaded.Serialize(load);
    ASSERT_GE(loaded.Image, 0);
    EXPECT_EQ(loaded.GetSize(), std::make_pair(77, 33));
    EXPECT_EQ(loaded.FileName, path);
    close(fd);
}

}  // namespace
