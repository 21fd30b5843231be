/*
 * Checks the table that turns pens and brushes into integer handles. SelectObject copies the
 * object a handle names into a DeviceContext. It returns the handle previously selected of the
 * same kind, or kNoHandle when there was none or the handle is unknown. Stock handles come from
 * Stock and cannot be deleted, and a deleted handle stays unknown even after its slot holds a new
 * object.
 */
#include "platform/gdi/ObjectTable.h"

#include <gtest/gtest.h>

namespace platform::gdi {
namespace {

TEST(GdiObjectTable, SelectReturnsThePreviousObjectOfItsKind) {
    ObjectTable table;
    Bitmap bitmap(8, 8);
    DeviceContext dc(&bitmap);
    const GdiHandle pen = table.CreatePen(PenStyle::Solid, 3, Color::Black);
    const GdiHandle brush = table.CreateSolidBrush(Color::Black);
    ASSERT_NE(pen, ObjectTable::kNoHandle);
    ASSERT_NE(brush, ObjectTable::kNoHandle);
    EXPECT_TRUE(table.IsPen(pen));
    EXPECT_TRUE(table.IsBrush(brush));
    EXPECT_FALSE(table.IsBrush(pen));

    // The context starts with no handle of either kind recorded, so the first pen selection
    // returns kNoHandle.
    EXPECT_EQ(table.SelectObject(dc, pen), ObjectTable::kNoHandle);
    EXPECT_EQ(dc.SelectedPen(), (Pen{PenStyle::Solid, 3, Color::Black}));
    const GdiHandle nullBrush = ObjectTable::Stock(StockObject::NullBrush);
    EXPECT_EQ(table.SelectObject(dc, nullBrush), ObjectTable::kNoHandle);
    EXPECT_EQ(dc.SelectedBrush().style, BrushStyle::Null);
    // Selecting a brush returns the stock null brush selected before it, not the pen.
    EXPECT_EQ(table.SelectObject(dc, brush), nullBrush);
    EXPECT_EQ(table.SelectObject(dc, ObjectTable::Stock(StockObject::WhitePen)), pen);
    EXPECT_EQ(dc.SelectedPen().color, Color::White);
    EXPECT_EQ(dc.SelectedPen().width, 1);

    // Unknown handles change nothing.
    EXPECT_EQ(table.SelectObject(dc, 12345), ObjectTable::kNoHandle);
    EXPECT_EQ(table.SelectObject(dc, 0x80000077u), ObjectTable::kNoHandle);
    EXPECT_EQ(dc.SelectedPen().color, Color::White);
}

TEST(GdiObjectTable, DeletedHandlesStayInvalidAfterTheirSlotIsReused) {
    ObjectTable table;
    Bitmap bitmap(8, 8);
    DeviceContext dc(&bitmap);
    const GdiHandle pen = table.CreatePen(PenStyle::Solid, 5, Color::Black);
    table.SelectObject(dc, pen);
    EXPECT_EQ(table.LiveObjects(), 1u);
    // Deleting a selected object is harmless: the context keeps its copy.
    EXPECT_TRUE(table.DeleteObject(pen));
    EXPECT_FALSE(table.DeleteObject(pen));
    EXPECT_EQ(dc.SelectedPen().width, 5);
    dc.MoveTo(3, 3);
    dc.LineTo(3, 3);
    EXPECT_GT(bitmap.CountBlack(), 0u);

    const GdiHandle again = table.CreateSolidBrush(Color::White);
    // The new brush gets a handle different from the deleted pen's, so the old handle stays
    // unknown below.
    EXPECT_NE(again, pen);
    EXPECT_FALSE(table.IsPen(pen));
    EXPECT_EQ(table.SelectObject(dc, pen), ObjectTable::kNoHandle);
    EXPECT_FALSE(table.DeleteObject(ObjectTable::Stock(StockObject::BlackPen)));
    EXPECT_FALSE(table.DeleteObject(ObjectTable::kNoHandle));
    table.Reset();
    EXPECT_EQ(table.LiveObjects(), 0u);
    EXPECT_FALSE(table.IsBrush(again));
}

}  // namespace
}  // namespace platform::gdi
