// The graphics a proxy entity carries for programs that do not know its class: a list of
// drawing commands (lines, polygons, circles, arcs, texts) with the colour, layer, fill and
// transform they are drawn with, kept in the entity's binary groups.
#pragma once

#include <cstdint>
#include <vector>

#include "dwgkit/Drawing.h"
#include "dwgkit/Entities.h"

namespace dwgkit {

// The entities that draw the graphics bytes of a proxy entity e (in world coordinates, on
// e's layer unless a command names another, coloured BYBLOCK unless a command sets a
// colour); polygons are filled while the fill attribute is on. Commands this reader does
// not draw (meshes, shells, lightweight polylines, elliptic arcs) are passed over by their
// sizes; a command whose size does not fit ends the list.
std::vector<Entity> ExpandProxyGraphics(const Entity& e, const std::vector<std::uint8_t>& bytes,
                                        const Drawing& d);

// The graphics bytes of an ACAD_PROXY_ENTITY read from its groups: the binary chunks (310)
// after the graphics size (92), as many bytes as that size gives; empty when there are none.
std::vector<std::uint8_t> ProxyGraphicsBytes(const UnknownGeom& g);

}  // namespace dwgkit
