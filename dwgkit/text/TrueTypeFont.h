// TrueType and OpenType faces through FreeType; faces found with fontconfig.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dwgkit/text/Geometry.h"

namespace dwgkit::text {

struct FaceLocation {
    std::string file;
    int index = 0;
    std::string family;        // family of the face found
    bool substituted = false;  // another face stands in for the one asked for
};

// Finds a face by a font file path, a file name ("arial.ttf") or a family name. A face
// that is not installed falls back to a metric-compatible one (Arial -> Liberation Sans,
// Times New Roman -> Liberation Serif, Courier New -> Liberation Mono), else to DejaVu Sans.
std::optional<FaceLocation> ResolveFace(const std::string& name, bool bold = false,
                                        bool italic = false);

class TrueTypeFont {
public:
    static std::unique_ptr<TrueTypeFont> Open(const FaceLocation& where,
                                              std::string* error = nullptr);
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    // Metrics in font units.
    double UnitsPerEm() const { return unitsPerEm_; }
    double CapHeight() const { return capHeight_; }
    double Descender() const { return descender_; }
    const std::string& Family() const { return family_; }
    bool HasChar(char32_t ch) const;

    // The closed contours of one character in font units (y up), flattened so that no
    // point of a curve strays more than tolerance (font units) from it; advance in font
    // units. Fill the contours with the non-zero winding rule.
    bool Outline(char32_t ch, double tolerance, std::vector<Polyline>& contours,
                 double& advance) const;

private:
    TrueTypeFont() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    double unitsPerEm_ = 1000, capHeight_ = 700, descender_ = -200;
    std::string family_;
};

}  // namespace dwgkit::text
