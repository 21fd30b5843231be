// The header variables of a drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dwgkit/Entities.h"

namespace dwgkit {

struct Header {
    std::string acadver = "AC1014";
    Vec3 insbase;
    Vec3 extmin{1e20, 1e20, 1e20}, extmax{-1e20, -1e20, -1e20};
    Vec3 pextmin{1e20, 1e20, 1e20}, pextmax{-1e20, -1e20, -1e20};
    Vec3 limmin{0, 0, 0}, limmax{420, 297, 0};
    Vec3 plimmin{0, 0, 0}, plimmax{420, 297, 0};
    std::int16_t tilemode = 1, fillmode = 1, attmode = 1, pdmode = 0;
    double pdsize = 0, ltscale = 1, celtscale = 1, textsize = 2.5;
    std::int16_t useri[5] = {0, 0, 0, 0, 0};
    double userr[5] = {0, 0, 0, 0, 0};
    // Index into the code page list (CodePage.h); 12 until a drawing names its own.
    std::int16_t codePage = 12;
    std::string textstyle = "STANDARD", clayer = "0", celtype = "BYLAYER";
    std::int16_t cecolor = 256, measurement = 1, insunits = 0, lunits = 2, luprec = 4;
    std::string handseed;  // as read; the drawing keeps its own counter
    // Variables we do not model, kept in file order for writing back.
    std::vector<std::pair<std::string, std::vector<RawGroup>>> others;
};

// Kind of value a modelled header variable holds.
enum class HeaderVarKind { kPoint2, kPoint3, kReal, kInt, kString, kCodePage, kHandle };

struct HeaderVarDef {
    const char* name;  // without "$"
    HeaderVarKind kind;
    int code;      // group code of the value (first coordinate for points)
    int minIndex;  // first version index that writes the variable
};

// The modelled variables, in the order the writer writes them.
const std::vector<HeaderVarDef>& HeaderVars();
// Address of a variable's value in a header (type per kind); nullptr when not modelled.
void* HeaderVarPtr(Header& h, std::string_view name);

}  // namespace dwgkit
