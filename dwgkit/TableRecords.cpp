#include "dwgkit/TableRecords.h"

#include <string>

#include "dwgkit/GroupFields.h"

namespace dwgkit {

namespace {

struct TableKind {
    const char* name;
    const char* subclass;  // the records' subclass marker
    int handleCode;        // the records' handle group
    bool inR12;            // R12 files have the table
    // Adds a record with this handle and name (null: the table's records are not kept).
    void (*read)(Handle handle, std::string name, const std::vector<DxfToken>& xdata,
                 ReadContext& c);
    // Writes the table; c.owner is the table's handle.
    void (*write)(const TableKind& kind, WriteContext& c);
    const char* tableSubclass = nullptr;  // a marker of the table's own
};

// ---- the groups of each kind of record (after its handle and name) ----

// VPORT keeps the aspect ratio of the view (41); the record holds the view's width.
bool ReadAspect(ViewRecord& v, const Group<ViewRecord>&, const DxfToken& t, ReadContext&) {
    v.width = t.asReal();  // the width once the height is known (FinishViewport)
    return true;
}
void WriteAspect(const ViewRecord& v, const Group<ViewRecord>& f, WriteContext& c) {
    c.out.real(f.code, v.height > 0 ? v.width / v.height : 1.0);
}
void FinishViewport(ViewRecord& v) {
    v.width *= v.height;
}

constexpr Group<ViewRecord> kViewportGroups[] = {
    Field<&ViewRecord::flags>(70),
    Pair<&ViewRecord::lowerLeftX, &ViewRecord::lowerLeftY>(10),
    Pair<&ViewRecord::upperRightX, &ViewRecord::upperRightY>(11),
    Pair<&ViewRecord::centerX, &ViewRecord::centerY>(12),
    Point<&ViewRecord::direction>(16),
    Point<&ViewRecord::target>(17),
    Field<&ViewRecord::height>(40),
    Custom<ViewRecord>(41, Match::kCode, &ReadAspect, &WriteAspect),
    Angle<&ViewRecord::twist>(51),
};

bool ReadDash(Linetype& l, const Group<Linetype>&, const DxfToken& t, ReadContext&) {
    if (l.dashes.size() < 1024) {
        l.dashes.push_back(t.asReal());
    }
    return true;
}
// Each dash with its shape flags (none) in files of R13 on.
void WriteDashes(const Linetype& l, const Group<Linetype>& f, WriteContext& c) {
    for (double dash : l.dashes) {
        c.out.real(f.code, dash);
        if (!c.out.r12())
            c.out.int16(74, 0);
    }
}

constexpr Group<Linetype> kLinetypeGroups[] = {
    Field<&Linetype::flags>(70),
    Field<&Linetype::description>(3),
    Constant<Linetype>(72, 65),  // alignment "A"
    Count<&Linetype::dashes>(73),
    Field<&Linetype::patternLength>(40),
    Custom<Linetype>(49, Match::kCode, &ReadDash, &WriteDashes),
};

bool ReadLayerLinetype(Layer& l, const Group<Layer>&, const DxfToken& t, ReadContext& c) {
    l.linetype = c.linetype(t);
    return true;
}
// A layer without a linetype has CONTINUOUS lines.
void WriteLayerLinetype(const Layer& l, const Group<Layer>& f, WriteContext& c) {
    Drawing& d = c.drawing;
    c.out.name(f.code, d.linetypeName(l.linetype ? l.linetype : d.linetypeHandle("CONTINUOUS")));
}
// The plot style (none).
void WritePlotStyle(const Layer&, const Group<Layer>& f, WriteContext& c) {
    c.out.handle(f.code, 0);
}

constexpr Group<Layer> kLayerGroups[] = {
    Field<&Layer::flags>(70),
    Field<&Layer::color>(62),
    TrueColor<&Layer::trueColor>(420),
    Custom<Layer>(6, Match::kCode, &ReadLayerLinetype, &WriteLayerLinetype),
    Field<&Layer::plot>(290, kOmitDefault).Since(kVersionR13),
    Field<&Layer::lineweight>(370).Since(kVersionR13),
    Custom<Layer>(390, Match::kNone, nullptr, &WritePlotStyle).Since(kVersionR13),
};

constexpr Group<TextStyle> kStyleGroups[] = {
    Field<&TextStyle::flags>(70),       Field<&TextStyle::fixedHeight>(40),
    Field<&TextStyle::widthFactor>(41), Angle<&TextStyle::oblique>(50),
    Field<&TextStyle::generation>(71),  Field<&TextStyle::lastHeight>(42),
    Field<&TextStyle::font>(3),         Field<&TextStyle::bigFont>(4),
};

constexpr Group<ViewRecord> kViewGroups[] = {
    Field<&ViewRecord::flags>(70),
    Field<&ViewRecord::height>(40),
    Pair<&ViewRecord::centerX, &ViewRecord::centerY>(10),
    Field<&ViewRecord::width>(41),
    Point<&ViewRecord::direction>(11),
    Point<&ViewRecord::target>(12),
    Angle<&ViewRecord::twist>(50),
};

constexpr Group<AppId> kAppIdGroups[] = {
    Field<&AppId::flags>(70),
};

// ---- reading ----

template <class R, const auto& list, Table<R> Drawing::*table, void (*finish)(R&) = nullptr>
void ReadRecord(Handle handle, std::string name, const std::vector<DxfToken>& xdata,
                ReadContext& c) {
    R rec;
    rec.name = std::move(name);
    rec.handle = handle;
    while (c.more()) {
        ReadGroups<list>(rec, c.take(), c);
    }
    if constexpr (finish != nullptr) {
        finish(rec);
    }
    if constexpr (requires { rec.xdata; }) {
        for (const auto& g : xdata) {
            char scratch[32];
            rec.xdata.push_back({g.code, std::string(g.asText(scratch, 32))});
        }
    }
    if (rec.handle == 0) {
        rec.handle = c.drawing.allocHandle();
    }
    // A record without a name (a shape file's STYLE entry) or with a name taken is not added.
    (c.drawing.*table).add(std::move(rec));
}

void ReadBlockRecord(Handle handle, std::string name, const std::vector<DxfToken>&,
                     ReadContext& c) {
    if (!name.empty()) {
        Block* b = c.drawing.addBlock(std::move(name));
        if (handle)
            b->recordHandle = handle;
    }
}

// ---- writing ----

void WriteTableHead(const TableKind& kind, std::size_t count, WriteContext& c) {
    DxfOutput& o = c.out;
    o.raw(0, "TABLE");
    o.raw(2, kind.name);
    if (!o.r12()) {
        o.handle(5, c.owner);
        o.handle(330, 0);
        o.subclass("AcDbSymbolTable");
    }
    o.int16(70, static_cast<int>(count));
    if (kind.tableSubclass != nullptr)
        o.subclass(kind.tableSubclass);
}

void WriteRecordHead(const TableKind& kind, Handle h, WriteContext& c) {
    DxfOutput& o = c.out;
    o.raw(0, kind.name);
    if (!o.r12()) {
        o.handle(kind.handleCode, h);
        o.handle(330, c.owner);
        o.subclass("AcDbSymbolTableRecord");
        o.subclass(kind.subclass);
    }
}

template <class R, const auto& list>
void WriteRecords(const TableKind& kind, const std::vector<const R*>& records, WriteContext& c) {
    WriteTableHead(kind, records.size(), c);
    for (const R* r : records) {
        WriteRecordHead(kind, r->handle, c);
        c.out.name(2, r->name);
        WriteGroups(*r, list, c);
        if constexpr (requires { r->xdata; }) {
            for (const auto& g : r->xdata)
                c.out.group(g.code, g.value);
        }
    }
    c.out.raw(0, "ENDTAB");
}

template <class R, const auto& list, Table<R> Drawing::*table>
void WriteTable(const TableKind& kind, WriteContext& c) {
    std::vector<const R*> records;
    for (const R& r : (c.drawing.*table).items())
        records.push_back(&r);
    WriteRecords<R, list>(kind, records, c);
}

// A drawing without viewports gets the active one, showing its extents.
void WriteViewports(const TableKind& kind, WriteContext& c) {
    Drawing& d = c.drawing;
    std::vector<const ViewRecord*> records;
    for (const ViewRecord& v : d.vports.items())
        records.push_back(&v);
    ViewRecord active;
    if (records.empty()) {
        active.name = "*ACTIVE";
        active.handle = d.allocHandle();
        const Vec3& mn = d.header.extmin;
        const Vec3& mx = d.header.extmax;
        if (mn.x < mx.x && mn.y < mx.y) {
            active.centerX = (mn.x + mx.x) / 2;
            active.centerY = (mn.y + mx.y) / 2;
            active.height = mx.y - mn.y;
            active.width = mx.x - mn.x;
        }
        records.push_back(&active);
    }
    WriteRecords<ViewRecord, kViewportGroups>(kind, records, c);
}

// R12 files know BYLAYER and BYBLOCK without a record.
void WriteLinetypes(const TableKind& kind, WriteContext& c) {
    std::vector<const Linetype*> records;
    for (const Linetype& l : c.drawing.linetypes.items()) {
        const std::string n = UpperAscii(l.name);
        if (c.out.r12() && (n == "BYLAYER" || n == "BYBLOCK"))
            continue;
        records.push_back(&l);
    }
    WriteRecords<Linetype, kLinetypeGroups>(kind, records, c);
}

void WriteNoRecords(const TableKind& kind, WriteContext& c) {
    WriteTableHead(kind, 0, c);
    c.out.raw(0, "ENDTAB");
}

// The standard style that dimensions refer to.
void WriteDimensionStyles(const TableKind& kind, WriteContext& c) {
    WriteTableHead(kind, 1, c);
    WriteRecordHead(kind, c.out.r12() ? 0 : c.drawing.allocHandle(), c);
    c.out.raw(2, "STANDARD");
    c.out.int16(70, 0);
    c.out.raw(0, "ENDTAB");
}

void WriteBlockRecords(const TableKind& kind, WriteContext& c) {
    WriteTableHead(kind, c.drawing.blocks.size(), c);
    for (const auto& b : c.drawing.blocks) {
        WriteRecordHead(kind, b->recordHandle, c);
        const std::string n = UpperAscii(b->name);
        c.out.name(2, n == "*MODEL_SPACE"   ? std::string("*Model_Space")
                      : n == "*PAPER_SPACE" ? std::string("*Paper_Space")
                                            : b->name);
        c.out.handle(340, 0);  // the layout
    }
    c.out.raw(0, "ENDTAB");
}

// The tables in the order files hold them.
const TableKind kTables[kTableCount] = {
    {"VPORT", "AcDbViewportTableRecord", 5, true,
     &ReadRecord<ViewRecord, kViewportGroups, &Drawing::vports, &FinishViewport>, &WriteViewports},
    {"LTYPE", "AcDbLinetypeTableRecord", 5, true,
     &ReadRecord<Linetype, kLinetypeGroups, &Drawing::linetypes>, &WriteLinetypes},
    {"LAYER", "AcDbLayerTableRecord", 5, true, &ReadRecord<Layer, kLayerGroups, &Drawing::layers>,
     &WriteTable<Layer, kLayerGroups, &Drawing::layers>},
    {"STYLE", "AcDbTextStyleTableRecord", 5, true,
     &ReadRecord<TextStyle, kStyleGroups, &Drawing::styles>,
     &WriteTable<TextStyle, kStyleGroups, &Drawing::styles>},
    {"VIEW", "AcDbViewTableRecord", 5, true, &ReadRecord<ViewRecord, kViewGroups, &Drawing::views>,
     &WriteTable<ViewRecord, kViewGroups, &Drawing::views>},
    {"UCS", "AcDbUCSTableRecord", 5, true, nullptr, &WriteNoRecords},
    {"APPID", "AcDbRegAppTableRecord", 5, true, &ReadRecord<AppId, kAppIdGroups, &Drawing::appIds>,
     &WriteTable<AppId, kAppIdGroups, &Drawing::appIds>},
    {"DIMSTYLE", "AcDbDimStyleTableRecord", 105, true, nullptr, &WriteDimensionStyles,
     "AcDbDimStyleTable"},
    {"BLOCK_RECORD", "AcDbBlockTableRecord", 5, false, &ReadBlockRecord, &WriteBlockRecords},
};

}  // namespace

void ReadTableRecord(std::string_view table, const std::vector<DxfToken>& groups,
                     const std::vector<DxfToken>& xdata, ReadContext& c) {
    const TableKind* kind = nullptr;
    for (const TableKind& k : kTables) {
        if (table == k.name)
            kind = &k;
    }
    // Every record's handle counts, kept or not.
    Handle h = 0;
    std::string name;
    for (const auto& g : groups) {
        if (g.code == 5 || (kind != nullptr && g.code == kind->handleCode))
            h = c.handle(g);
        if (g.code == 2)
            name = c.str(g);
    }
    if (kind == nullptr || kind->read == nullptr) {
        return;
    }
    c.begin(groups);
    kind->read(h, std::move(name), xdata, c);
}

void WriteTables(Drawing& d, DxfOutput& out, const Handle (&tableHandles)[kTableCount]) {
    for (int i = 0; i < kTableCount; ++i) {
        const TableKind& kind = kTables[i];
        if (out.r12() && !kind.inR12)
            continue;
        WriteContext c{out, d, nullptr, tableHandles[i]};
        kind.write(kind, c);
    }
}

}  // namespace dwgkit
