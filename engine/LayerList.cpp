#include "engine/LayerList.h"

std::string UpperLayerName(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00E0..U+00FE (but U+00F7, the division sign) are lower-case letters whose
            // capitals lie 0x20 below, in the same two-byte form.
            unsigned char next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
                out[i + 1] = static_cast<char>(next - 0x20);
            }
            ++i;
        }
    }
    return out;
}

int CLayerList::Match(std::string_view layerName) const {
    const std::string upper = UpperLayerName(layerName);
    for (const std::string& entry : m_entries) {
        // An empty entry has neither sign nor name: it matches nothing.
        if (entry.empty() || std::string_view(entry).substr(1) != upper) {
            continue;
        }
        switch (entry.front()) {
            case '-':
                return SwitchOff;
            case '+':
                return SwitchOn;
            default:
                return NotListed;
        }
    }
    return NotListed;
}

void CLayerList::Copy(const CLayerList& other) {
    if (&other == this) {
        return;
    }
    RemoveAll();
    for (const std::string& entry : other.m_entries) {
        Add(entry);
    }
}
