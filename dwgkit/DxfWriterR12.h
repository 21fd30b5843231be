// What the R12 layout cannot hold, written as what it can: light-weight polylines as
// polylines, ellipses and splines as polylines through points on them, multi-line text as
// one TEXT a line (plain text: the formatting codes dropped, no wrapping at the reference
// width).
#pragma once

#include <vector>

#include "dwgkit/Drawing.h"

namespace dwgkit {

// The entities to write in the entity's place; false when the entity is written as it is.
bool R12Substitute(const Entity& e, std::vector<Entity>& out);

// The lines of an MTEXT text with its formatting codes resolved to plain text.
std::vector<std::string> MTextPlainLines(const std::string& text);

}  // namespace dwgkit
