#include "engine/ODLayer.h"

#include <cstdlib>

#include "engine/ColorTables.h"
#include "engine/ODEntity.h"

CODLayer::CODLayer(COpenDWG* owner, DwgKitHandle handle) : m_owner(owner) {
    m_layer = DwgKitLayerRecord{};
    m_layer.handle = 0;
    if (!owner || !owner->m_drawing) {
        return;
    }
    bool found = false;
    if (handle != 0) {
        found = DwgKitLayerFind(owner->m_drawing, handle, &m_layer) != 0;
    } else {
        DwgKitLayerRewind(owner->m_drawing);
        found = DwgKitLayerNext(owner->m_drawing, &m_layer) != 0;
    }
    if (!found) {
        m_layer = DwgKitLayerRecord{};
        m_layer.handle = 0;
    }
}

CODLayer::CODLayer(COpenDWG* owner, const std::string& name, std::int32_t colour) {
    m_layer = DwgKitLayerRecord{};
    if (!owner || !owner->m_drawing) {
        return;
    }
    DwgKitDrawing* d = owner->m_drawing;
    DwgKitLayerInit(d, &m_layer);
    m_layer.name = ODTableName(name);
    if (colour != -1) {
        m_layer.color = static_cast<std::int16_t>(NearestColorIndex(colour));
    }
    DwgKitLinetypeRecord linetype;
    DwgKitLinetypeRewind(d);
    if (DwgKitLinetypeNext(d, &linetype)) {
        m_layer.linetype = linetype.handle;
    }
    DwgKitNextHandle(d, &m_layer.handle);
    if (DwgKitLayerAdd(d, &m_layer)) {
        m_owner = owner;
        DwgKitLayerFind(d, m_layer.handle, &m_layer);
    } else {
        // Nothing was added: the record names no layer.
        m_layer = DwgKitLayerRecord{};
        m_layer.handle = 0;
    }
}

std::int32_t CODLayer::GetColorRGB() const {
    const RgbColor c = ColorOfIndex(std::abs(m_layer.color));
    return PackRgb(c.r, c.g, c.b);
}

bool CODLayer::IsOn() const {
    if (!m_owner || !m_owner->m_drawing || m_layer.handle == 0) {
        return false;
    }
    int on = 0;
    return DwgKitLayerGetState(m_owner->m_drawing, m_layer.handle, &on, nullptr, nullptr,
                               nullptr) &&
           on;
}
