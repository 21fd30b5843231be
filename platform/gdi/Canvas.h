// The 1-bit drawing canvas in one include.
//
// A sheet is drawn band by band: create a Bitmap of the sheet width and the band height, and
// for each band move it down the sheet (Bitmap::SetTop), fill it white, draw the whole scene
// through a DeviceContext in sheet coordinates (primitives outside the band are dropped
// cheaply), then read its rows out (Bitmap::Row / Bitmap::CopyBits): most significant bit
// first, rows padded to 16 bits, bit 1 = white.
//
//   Bitmap band(width, rows);                  DeviceContext dc(&band);
//   dc.SelectPen(Pen{PenStyle::Solid, 5, Color::Black});
//   dc.SelectBrush(Brush{BrushStyle::Null});   dc.SetClipRect(Rect{0, top, width, top + rows});
//   dc.MoveTo(x, y); dc.LineTo(x2, y2);        dc.Polygon(points, n);
//
// Callers that keep tables of pens and brushes by handle use ObjectTable (create, select into
// a context, delete; stock objects).
#pragma once

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/ObjectTable.h"
