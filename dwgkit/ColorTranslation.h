// The toolkit's colour translation: every colour index regeneration selects passes through
// a 256-entry table before it reaches the host's select-colour callback. The table is the
// identity until the host sets another one, and again after DwgKitReset.
#pragma once

#include <array>
#include <cstdint>

namespace dwgkit {

class ColorTranslation {
public:
    ColorTranslation() { Reset(); }
    void Reset();
    void Set(const std::uint8_t table[256]);  // null: the identity
    void Get(std::uint8_t table[256]) const;
    // The index the host sees for a colour index; indexes outside 0..255 pass unchanged.
    int Apply(int index) const {
        return index >= 0 && index <= 255 ? map_[static_cast<std::size_t>(index)] : index;
    }

private:
    std::array<std::uint8_t, 256> map_{};
};

// The toolkit's one table (part of its state: DwgKitReset puts it back to the identity).
ColorTranslation& KitColorTranslation();

}  // namespace dwgkit
