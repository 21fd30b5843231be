// A layer of a COpenDWG drawing: made from a name and a colour, or looked up.
#pragma once

#include <cstdint>
#include <string>

#include "dwgkit/DwgKit.h"
#include "engine/OpenDwg.h"

class CODLayer {
public:
    // Lookup by handle, else (0) the first layer; none: the record is cleared.
    CODLayer(COpenDWG* owner, DwgKitHandle handle);
    // Creates the layer. On failure the object has no owner and no handle.
    CODLayer(COpenDWG* owner, const std::string& name, std::int32_t colour);
    virtual ~CODLayer() = default;

    std::int32_t GetColorRGB() const;
    bool IsOn() const;
    DwgKitHandle GetHandle() const { return m_layer.handle; }

    COpenDWG* m_owner = nullptr;
    DwgKitLayerRecord m_layer;
};
