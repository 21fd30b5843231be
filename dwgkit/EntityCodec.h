// Reading and writing of entity groups: for each entity kind its DXF group codes, read and
// written side by side in EntityCodec.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dwgkit/CodePage.h"
#include "dwgkit/Drawing.h"
#include "dwgkit/DxfTokenizer.h"

namespace dwgkit {

class DxfOutput;

// What entity reading needs of the reader: text decoding and name look-ups.
class ReadContext {
public:
    ReadContext(Drawing& d, TextDecoder& dec) : drawing(d), decoder(dec) {}
    Drawing& drawing;
    TextDecoder& decoder;

    std::string str(const DxfToken& t);
    Handle layer(const DxfToken& t);
    Handle linetype(const DxfToken& t);
    Handle style(const DxfToken& t);
    // A handle read from the file (hex); 0 when malformed or out of range.
    Handle handle(const DxfToken& t);
    Handle maxFileHandle = 0;

private:
    // The last name looked up and its handle (entities come in runs on one layer).
    struct NameCache {
        std::string raw;
        Handle handle = 0;
        bool valid = false;
    };
    Handle cached(NameCache& cache, const DxfToken& t, Handle (Drawing::*lookup)(std::string_view));
    NameCache layer_, linetype_;
};

// Fills an entity of the type set in it from its groups (application data groups removed,
// extended data passed separately).
void ReadEntity(Entity& e, const std::vector<DxfToken>& groups, const std::vector<DxfToken>& xdata,
                ReadContext& c);
// Adds one VERTEX to a POLYLINE.
void ReadVertex(PolylineGeom& pl, const std::vector<DxfToken>& groups, ReadContext& c);

// Writes an entity (with its vertices or attributes and their SEQEND).
void WriteEntity(const Entity& e, Drawing& d, Handle owner, DxfOutput& out);

}  // namespace dwgkit
