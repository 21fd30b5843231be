// The entity kinds of the drawing database, each described once: its DXF name, subclass
// marker, blank record, and the groups it is read from and written as.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dwgkit/EntityCodec.h"

namespace dwgkit {

struct EntityKind {
    std::int16_t type = kEntNone;
    std::string_view name;           // DXF name
    const char* subclass = nullptr;  // written after the common properties; null: none, or
                                     // chosen by the kind's groups
    bool inR12 = true;               // R12 files hold the kind
    // Gives the entity the kind's blank record.
    void (*reset)(Entity& e) = nullptr;
    // Reads the record's groups (from the context); null: only the common properties.
    void (*read)(Entity& e, ReadContext& c) = nullptr;
    // Writes the kind's groups; null: the kind is not written.
    void (*write)(const Entity& e, WriteContext& c) = nullptr;
    // Writes the records that follow the entity (vertices, attributes) and their SEQEND.
    void (*followers)(const Entity& e, WriteContext& c) = nullptr;
};

// Every kind, by type code.
std::span<const EntityKind> EntityKinds();
// The kind of a type code or a DXF name; null when there is none.
const EntityKind* FindEntityKind(int type);
const EntityKind* FindEntityKind(std::string_view name);

}  // namespace dwgkit
