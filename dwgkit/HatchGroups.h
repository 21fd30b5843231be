// The counted structures of a HATCH record: boundary paths (91), pattern lines (78) and
// seed points (98). Each reader starts at its count group and takes the groups that follow
// it from the context.
#pragma once

#include "dwgkit/GroupFields.h"

namespace dwgkit {

bool ReadHatchPaths(HatchGeom& h, const Group<HatchGeom>& f, const DxfToken& t, ReadContext& c);
void WriteHatchPaths(const HatchGeom& h, const Group<HatchGeom>& f, WriteContext& c);

bool ReadPatternLines(HatchGeom& h, const Group<HatchGeom>& f, const DxfToken& t, ReadContext& c);
void WritePatternLines(const HatchGeom& h, const Group<HatchGeom>& f, WriteContext& c);

bool ReadSeeds(HatchGeom& h, const Group<HatchGeom>& f, const DxfToken& t, ReadContext& c);
void WriteSeeds(const HatchGeom& h, const Group<HatchGeom>& f, WriteContext& c);

}  // namespace dwgkit
