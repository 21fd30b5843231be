#include "platform/gdi/Bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/DeviceContext.h"

namespace platform::gdi {
namespace {

TEST(GdiBitmap, RowsArePaddedTo16BitsMsbFirstWithWhiteOnes) {
    Bitmap bitmap(17, 3);
    ASSERT_TRUE(bitmap.Valid());
    EXPECT_EQ(bitmap.RowBytes(), 4u);  // 17 pixels -> two 16-bit words
    EXPECT_EQ(Bitmap::RowBytesFor(16), 2u);
    EXPECT_EQ(Bitmap::RowBytesFor(1), 2u);
    DeviceContext dc(&bitmap);
    dc.SetPixel(0, 0, Color::Black);
    dc.SetPixel(9, 0, Color::Black);
    dc.SetPixel(16, 0, Color::Black);
    dc.SetPixel(17, 0, Color::Black);  // beyond the width: ignored
    dc.SetPixel(7, 2, Color::Black);
    const uint8_t* row0 = bitmap.Row(0);
    EXPECT_EQ(row0[0], 0x7F);
    EXPECT_EQ(row0[1], 0xBF);
    EXPECT_EQ(row0[2], 0x7F);
    EXPECT_EQ(row0[3], 0xFF);
    EXPECT_EQ(bitmap.Row(1)[0], 0xFF);
    EXPECT_EQ(bitmap.Row(2)[0], 0xFE);
    EXPECT_EQ(bitmap.CountBlack(), 4u);

    std::vector<uint8_t> out(64, 0xAA);
    // Only whole rows are copied.
    EXPECT_EQ(bitmap.CopyBits(out.data(), 7), 4u);
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_EQ(out[4], 0xAA);
    EXPECT_EQ(bitmap.CopyBits(out.data(), out.size()), 12u);
    EXPECT_EQ(out[11], 0xFF);
    EXPECT_EQ(out[8], 0xFE);
}

TEST(GdiBitmap, FillAndPixelColours) {
    Bitmap bitmap(10, 2);
    bitmap.Fill(Color::Black);
    EXPECT_EQ(bitmap.CountBlack(), 20u);
    EXPECT_EQ(bitmap.Row(0)[1], 0x00);  // padding follows the fill
    DeviceContext dc(&bitmap);
    dc.SetPixel(3, 1, Color::White);
    EXPECT_EQ(bitmap.Pixel(3, 1), Color::White);
    EXPECT_EQ(bitmap.Pixel(2, 1), Color::Black);
    EXPECT_EQ(bitmap.Pixel(-1, 0), Color::White);
    EXPECT_EQ(bitmap.CountBlack(), 19u);
    dc.FillRect(Rect{1, 0, 9, 2}, Color::White);
    EXPECT_EQ(bitmap.CountBlack(), 4u);           // columns 0 and 9 stay
    dc.FillRect(Rect{2, 0, 2, 2}, Color::Black);  // empty rectangle
    EXPECT_EQ(bitmap.CountBlack(), 4u);
    dc.FillRect(Rect{4, 1, 6, 5}, Brush{BrushStyle::Null, Color::Black});
    EXPECT_EQ(bitmap.CountBlack(), 4u);
    dc.FillRect(Rect{4, 1, 6, 5}, Brush{BrushStyle::Solid, Color::Black});
    EXPECT_EQ(bitmap.CountBlack(), 6u);
}

TEST(GdiBitmap, RejectsBadSizes) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.Valid());
    EXPECT_FALSE(bitmap.Create(0, 5));
    EXPECT_FALSE(bitmap.Create(5, -1));
    EXPECT_FALSE(bitmap.Create(2000000000, 2000000000));
    EXPECT_FALSE(bitmap.Valid());
    EXPECT_EQ(bitmap.Row(0), nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(bitmap.CopyBits(&byte, 1), 0u);
    // Drawing without a valid bitmap does nothing.
    DeviceContext dc(&bitmap);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 10);
    dc.FillRect(Rect{0, 0, 5, 5}, Color::Black);
    DeviceContext none;
    none.LineTo(3, 3);
    EXPECT_TRUE(bitmap.Create(5, 1, 100));
    EXPECT_EQ(bitmap.Top(), 100);
    EXPECT_EQ(bitmap.CountBlack(), 0u);
}

}  // namespace
}  // namespace platform::gdi
