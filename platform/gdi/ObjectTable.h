// Pens and brushes by handle, for callers that keep tables of drawing objects and select them
// into device contexts by handle (create, select, delete). Stock objects have fixed handles
// and cannot be deleted. A device context keeps a copy of what is selected into it, so
// deleting an object that is still selected is harmless.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiTypes.h"

namespace platform::gdi {

using GdiHandle = uint32_t;

enum class StockObject : uint32_t {
    WhiteBrush = 0x80000001u,
    BlackBrush,
    NullBrush,
    WhitePen,
    BlackPen,
    NullPen,
};

class ObjectTable {
public:
    static constexpr GdiHandle kNoHandle = 0;

    GdiHandle CreatePen(PenStyle style, int32_t width, Color color);
    GdiHandle CreateSolidBrush(Color color);
    static GdiHandle Stock(StockObject object) { return static_cast<GdiHandle>(object); }

    // Frees a created object; false for stock objects and unknown or deleted handles.
    bool DeleteObject(GdiHandle handle);
    // Selects a pen or brush into dc; returns the handle selected before in its kind
    // (kNoHandle when that was not selected by handle), kNoHandle for an unknown handle (the
    // context is then left unchanged).
    GdiHandle SelectObject(DeviceContext& dc, GdiHandle handle) const;

    bool IsPen(GdiHandle handle) const;
    bool IsBrush(GdiHandle handle) const;
    size_t LiveObjects() const { return live_; }
    // Deletes every created object.
    void Reset();

private:
    using Object = std::variant<std::monostate, Pen, Brush>;
    struct Slot {
        Object object;
        uint32_t generation = 1;
    };
    GdiHandle Add(const Object& object);
    const Object* Find(GdiHandle handle) const;

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

}  // namespace platform::gdi
