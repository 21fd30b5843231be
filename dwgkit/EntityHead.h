// The common properties that head every entity record: handle, owner, space, layer,
// linetype, colour, lineweight, linetype scale and visibility, read and written through one
// group list. Thickness and extrusion are read here too; each kind writes them where its
// record places them.
#pragma once

#include "dwgkit/GroupFields.h"

namespace dwgkit {

namespace head {

// The first owner given is the entity's (later 330 groups belong to reactors).
inline bool ReadOwner(Entity& e, const Group<Entity>&, const DxfToken& t, ReadContext& c) {
    if (e.owner == 0) {
        e.owner = c.handle(t);
    }
    return true;
}
inline void WriteOwner(const Entity&, const Group<Entity>& f, WriteContext& c) {
    c.out.handle(f.code, c.owner);
}

// Paper-space entities, and every entity written while the output is in paper space.
inline bool InPaperSpace(const Entity& e, const WriteContext& c) {
    return e.paperSpace || c.out.paperSpace;
}
inline void WritePaperSpace(const Entity&, const Group<Entity>& f, WriteContext& c) {
    c.out.int16(f.code, 1);
}

inline bool ReadLayer(Entity& e, const Group<Entity>&, const DxfToken& t, ReadContext& c) {
    e.layer = c.layer(t);
    return true;
}
inline void WriteLayer(const Entity& e, const Group<Entity>& f, WriteContext& c) {
    c.out.name(f.code, c.drawing.layerName(e.layer));
}

inline bool ReadLinetype(Entity& e, const Group<Entity>&, const DxfToken& t, ReadContext& c) {
    e.linetype = c.linetype(t);
    return true;
}
inline void WriteLinetype(const Entity& e, const Group<Entity>& f, WriteContext& c) {
    c.out.name(f.code, c.drawing.linetypeName(e.linetype));
}
inline bool HasLinetype(const Entity& e, const WriteContext&) {
    return e.linetype != 0;
}

}  // namespace head

inline constexpr Group<Entity> kEntityHead[] = {
    Reference<&Entity::handle>(5).Since(kVersionR13),
    Custom<Entity>(330, Match::kCode, &head::ReadOwner, &head::WriteOwner).Since(kVersionR13),
    Marker<Entity>("AcDbEntity"),
    Custom<Entity>(67, Match::kCode, &ReadValue<&Entity::paperSpace>, &head::WritePaperSpace)
        .If(&head::InPaperSpace),
    Custom<Entity>(8, Match::kCode, &head::ReadLayer, &head::WriteLayer),
    Custom<Entity>(6, Match::kCode, &head::ReadLinetype, &head::WriteLinetype)
        .If(&head::HasLinetype),
    Field<&Entity::color>(62, kOmitDefault),
    TrueColor<&Entity::trueColor>(420),
    Field<&Entity::lineweight>(370, kOmitDefault).Since(kVersionR13),
    Field<&Entity::linetypeScale>(48, kOmitDefault).Since(kVersionR13),
    Field<&Entity::invisible>(60, kOmitDefault).Since(kVersionR13),
    Field<&Entity::thickness>(39).ReadOnly(),
    Point<&Entity::extrusion>(210).ReadOnly(),
};

}  // namespace dwgkit
