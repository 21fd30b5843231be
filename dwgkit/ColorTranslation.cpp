#include "dwgkit/ColorTranslation.h"

#include <cstring>

#include "dwgkit/DwgKit.h"

namespace dwgkit {

void ColorTranslation::Reset() {
    for (std::size_t i = 0; i < map_.size(); ++i)
        map_[i] = static_cast<std::uint8_t>(i);
}

void ColorTranslation::Set(const std::uint8_t table[256]) {
    if (!table) {
        Reset();
        return;
    }
    std::memcpy(map_.data(), table, map_.size());
}

void ColorTranslation::Get(std::uint8_t table[256]) const {
    if (table)
        std::memcpy(table, map_.data(), map_.size());
}

ColorTranslation& KitColorTranslation() {
    static ColorTranslation table;
    return table;
}

}  // namespace dwgkit

void DwgKitSetColorTranslation(const std::uint8_t table[256]) {
    dwgkit::KitColorTranslation().Set(table);
}

void DwgKitGetColorTranslation(std::uint8_t table[256]) {
    dwgkit::KitColorTranslation().Get(table);
}
