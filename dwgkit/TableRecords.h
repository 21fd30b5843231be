// The records of the symbol tables (VPORT, LTYPE, LAYER, STYLE, VIEW, UCS, APPID, DIMSTYLE,
// BLOCK_RECORD), each table described once for reading and writing.
#pragma once

#include <string_view>
#include <vector>

#include "dwgkit/EntityCodec.h"

namespace dwgkit {

// The number of tables, and their order in a written file.
constexpr int kTableCount = 9;

// Adds one record of the named table to the drawing, from its groups and extended data.
void ReadTableRecord(std::string_view table, const std::vector<DxfToken>& groups,
                     const std::vector<DxfToken>& xdata, ReadContext& c);

// Writes the tables of the TABLES section; tableHandles are the tables' own handles in
// their order (files of R13 on).
void WriteTables(Drawing& d, DxfOutput& out, const Handle (&tableHandles)[kTableCount]);

}  // namespace dwgkit
