// Layout of multi-line text (MTEXT) with its formatting codes: \P paragraphs, \~ hard
// blanks, \\ \{ \} literals, {} groups, \f \F fonts, \H heights, \W widths, \Q slant,
// \C colours, \L \l underline, \O \o overline, \S stacked fractions (drawn in line) and
// \U+XXXX characters. Lines wrap at blanks when a width is given; \N breaks a column.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dwgkit/text/TextLayout.h"

namespace dwgkit::text {

struct MTextParams {
    double height = 1;       // default capital height
    double width = 0;        // width of the text frame; 0: no wrapping
    int attachment = 1;      // 1 top left, 2 top centre, ... 9 bottom right
    double rotation = 0;     // radians, counter-clockwise
    Point insert;            // the attachment point
    double lineSpacing = 1;  // factor on the usual line pitch (5/3 of the height)
    int codePage = 1252;
    double tolerance = 0;  // drawing units; 0: height / 200
    // Columns side by side, each columnWidth wide (wrapping there) with gutter between
    // them: 0 one column; 1 static, a new column at each column break (\N); 2 dynamic, the
    // text flows on into the next column where a column is full. Column k is
    // columnHeights[k] high (the last height for the columns after), 0: no limit.
    int columnType = 0;
    double columnWidth = 0, gutter = 0;
    std::vector<double> columnHeights;
};

// A font named by \f (family) or \F (file); nullopt keeps the current font.
using FontLookup = std::function<std::optional<TextFont>(const std::string& name)>;

struct MTextPiece {
    int color = -1;  // colour index from \C, -1: the entity's colour
    TextResult text;
};

struct MTextResult {
    std::vector<MTextPiece> pieces;
    Box box;
    int lines = 0;
};

MTextResult LayoutMText(const TextFont& font, const std::string& text, const MTextParams& p,
                        const FontLookup& lookup = {});

// The plain text of an MTEXT string: codes removed, paragraphs as '\n'.
std::string MTextPlain(const std::string& text);

}  // namespace dwgkit::text
