// SHX shape fonts: shape files, unifont files and big fonts. The reader takes the
// file's bytes (the toolkit reads them through its host streams) and turns each
// shape's byte codes into strokes on demand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dwgkit/text/Geometry.h"

namespace dwgkit::text {

enum class ShxKind { Shapes, Unifont, BigFont };

// One glyph in shape units: strokes drawn with the pen down, and where the pen
// stopped (the advance to the next character).
struct ShxGlyph {
    std::vector<Polyline> strokes;
    Point advance;
};

class ShxFont {
public:
    // Reads a font from its bytes; nullopt (and a reason in error) when the bytes are
    // not an SHX file this reader knows.
    static std::optional<ShxFont> Parse(std::span<const uint8_t> bytes,
                                        std::string* error = nullptr);
    // Reads a font file from disk (at most 64 MiB).
    static std::optional<ShxFont> Load(const std::string& path, std::string* error = nullptr);

    ShxKind Kind() const { return kind_; }
    const std::string& Name() const { return name_; }
    // Height of capitals above the baseline and depth of descenders, in shape units.
    double Above() const { return above_; }
    double Below() const { return below_; }
    bool Vertical() const { return vertical_; }
    // Big fonts: whether a byte starts a two-byte code.
    bool IsLeadByte(uint8_t b) const;

    bool Has(uint32_t code) const { return shapes_.count(code) != 0; }
    std::vector<uint32_t> Codes() const;
    const std::vector<uint8_t>* ShapeBytes(uint32_t code) const;

    // Draws one shape; false when the font has no such shape. Damaged byte codes end
    // the glyph where they start.
    bool Render(uint32_t code, ShxGlyph& out, bool vertical = false) const;

private:
    struct State;
    void Run(uint32_t code, State& st, int depth) const;

    ShxKind kind_ = ShxKind::Shapes;
    std::string name_;
    double above_ = 0, below_ = 0;
    bool vertical_ = false;
    std::vector<std::pair<uint16_t, uint16_t>> leadRanges_;
    std::map<uint32_t, std::vector<uint8_t>> shapes_;  // definition bytes after the name
};

}  // namespace dwgkit::text
