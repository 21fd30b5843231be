#include "platform/gdi/ObjectTable.h"

namespace platform::gdi {
namespace {

// A handle is the slot index plus one in the low 20 bits and the slot's generation above, so
// a deleted handle stays invalid after its slot is reused. Stock handles have the top bit set.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;
constexpr uint32_t kStockFlag = 0x80000000u;

bool StockObjectOf(GdiHandle handle, Pen* pen, Brush* brush) {
    switch (static_cast<StockObject>(handle)) {
        case StockObject::WhiteBrush:
            *brush = Brush{BrushStyle::Solid, Color::White};
            return true;
        case StockObject::BlackBrush:
            *brush = Brush{BrushStyle::Solid, Color::Black};
            return true;
        case StockObject::NullBrush:
            *brush = Brush{BrushStyle::Null, Color::White};
            return true;
        case StockObject::WhitePen:
            *pen = Pen{PenStyle::Solid, 1, Color::White};
            return true;
        case StockObject::BlackPen:
            *pen = Pen{PenStyle::Solid, 1, Color::Black};
            return true;
        case StockObject::NullPen:
            *pen = Pen{PenStyle::Null, 1, Color::Black};
            return true;
    }
    return false;
}

}  // namespace

GdiHandle ObjectTable::Add(const Object& object) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() >= kIndexMask) {
            return kNoHandle;
        }
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object = object;
    ++live_;
    return ((slot.generation & kGenerationMask) << kIndexBits) | (index + 1);
}

const ObjectTable::Object* ObjectTable::Find(GdiHandle handle) const {
    if (handle & kStockFlag) {
        return nullptr;
    }
    const uint32_t index = (handle & kIndexMask);
    if (index == 0 || index > slots_.size()) {
        return nullptr;
    }
    const Slot& slot = slots_[index - 1];
    if ((slot.generation & kGenerationMask) != (handle >> kIndexBits) ||
        std::holds_alternative<std::monostate>(slot.object)) {
        return nullptr;
    }
    return &slot.object;
}

GdiHandle ObjectTable::CreatePen(PenStyle style, int32_t width, Color color) {
    return Add(Pen{style, width < 0 ? 0 : width, color});
}

GdiHandle ObjectTable::CreateSolidBrush(Color color) {
    return Add(Brush{BrushStyle::Solid, color});
}

bool ObjectTable::DeleteObject(GdiHandle handle) {
    if (Find(handle) == nullptr) {
        return false;
    }
    const uint32_t index = (handle & kIndexMask) - 1;
    Slot& slot = slots_[index];
    slot.object = std::monostate{};
    slot.generation = (slot.generation + 1) & kGenerationMask;
    if (slot.generation == 0) {
        slot.generation = 1;
    }
    free_.push_back(index);
    --live_;
    return true;
}

GdiHandle ObjectTable::SelectObject(DeviceContext& dc, GdiHandle handle) const {
    Pen pen;
    Brush brush;
    bool isPen = false, isBrush = false;
    if (handle & kStockFlag) {
        Pen p{PenStyle::Null, -1, Color::Black};
        Brush b{BrushStyle::Null, Color::Black};
        if (!StockObjectOf(handle, &p, &b)) {
            return kNoHandle;
        }
        isPen = p.width >= 0;
        isBrush = !isPen;
        pen = p;
        brush = b;
    } else if (const Object* object = Find(handle)) {
        if (const Pen* p = std::get_if<Pen>(object)) {
            pen = *p;
            isPen = true;
        } else if (const Brush* b = std::get_if<Brush>(object)) {
            brush = *b;
            isBrush = true;
        }
    }
    if (isPen) {
        const GdiHandle before = dc.SelectedPenTag();
        dc.SelectPen(pen, handle);
        return before;
    }
    if (isBrush) {
        const GdiHandle before = dc.SelectedBrushTag();
        dc.SelectBrush(brush, handle);
        return before;
    }
    return kNoHandle;
}

bool ObjectTable::IsPen(GdiHandle handle) const {
    Pen p{PenStyle::Null, -1, Color::Black};
    Brush b;
    if (handle & kStockFlag) {
        return StockObjectOf(handle, &p, &b) && p.width >= 0;
    }
    const Object* object = Find(handle);
    return object != nullptr && std::holds_alternative<Pen>(*object);
}

bool ObjectTable::IsBrush(GdiHandle handle) const {
    Pen p{PenStyle::Null, -1, Color::Black};
    Brush b;
    if (handle & kStockFlag) {
        return StockObjectOf(handle, &p, &b) && p.width < 0;
    }
    const Object* object = Find(handle);
    return object != nullptr && std::holds_alternative<Brush>(*object);
}

void ObjectTable::Reset() {
    slots_.clear();
    free_.clear();
    live_ = 0;
}

}  // namespace platform::gdi
