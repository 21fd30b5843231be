#include "dwgkit/DxfWriter.h"

#include <cstdio>
#include <vector>

#include "dwgkit/CodePage.h"
#include "dwgkit/DxfOutput.h"
#include "dwgkit/DxfWriterR12.h"
#include "dwgkit/EntityCodec.h"
#include "dwgkit/TableRecords.h"
#include "platform/FileReplace.h"

namespace dwgkit {

namespace {

class Writer {
public:
    Writer(Drawing& d, const DxfWriteOptions& opt)
        : d_(d), version_(opt.versionIndex), binary_(opt.binary) {
        if (version_ >= kVersion2007) {
            enc_.setUtf8();
        } else {
            enc_.setCodePage(d.header.codePage);
        }
    }

    std::string run() {
        DxfOutput body(binary_, version_, enc_, false);
        DxfOutput& o = body;
        if (!r12()) {
            // Handles of the tables and of the root dictionary.
            for (Handle& h : tableHandles_)
                h = d_.allocHandle();
            rootDict_ = d_.allocHandle();
            groupDict_ = d_.allocHandle();
            imageDict_ = d_.allocHandle();
        }
        writeTables(o);
        writeBlocks(o);
        section(o, "ENTITIES");
        if (Block* ms = d_.modelSpace()) {
            for (const auto& e : ms->entities.items())
                writeEntity(e, ms->recordHandle, o);
        }
        if (Block* ps = d_.paperSpace()) {
            o.paperSpace = true;
            for (const auto& e : ps->entities.items())
                writeEntity(e, ps->recordHandle, o);
            o.paperSpace = false;
        }
        o.raw(0, "ENDSEC");
        if (!r12())
            writeObjects(o);
        o.raw(0, "EOF");

        DxfOutput head(binary_, version_, enc_, true);
        writeHeader(head);
        head.data() += o.data();
        return std::move(head.data());
    }

private:
    bool r12() const { return version_ <= kVersionR12; }

    // An entity, or in the R12 layout what stands in for a kind it cannot hold.
    void writeEntity(const Entity& e, Handle owner, DxfOutput& o) {
        if (r12() && R12Substitute(e, substitutes_)) {
            for (const auto& s : substitutes_)
                WriteEntity(s, d_, owner, o);
            return;
        }
        WriteEntity(e, d_, owner, o);
    }
    void section(DxfOutput& o, const char* name) {
        o.raw(0, "SECTION");
        o.raw(2, name);
    }
    void writeHeader(DxfOutput& o);
    void writeTables(DxfOutput& o);
    void writeBlocks(DxfOutput& o);
    void writeObjects(DxfOutput& o);

    Drawing& d_;
    int version_;
    bool binary_;
    TextEncoder enc_;
    Handle tableHandles_[kTableCount] = {};
    Handle rootDict_ = 0, groupDict_ = 0, imageDict_ = 0;
    std::vector<Entity> substitutes_;
};

void Writer::writeHeader(DxfOutput& o) {
    section(o, "HEADER");
    Header& h = d_.header;
    const char* versionName = VersionName(version_);
    for (const auto& def : HeaderVars()) {
        if (def.minIndex > version_)
            continue;
        const std::string_view name = def.name;
        if (name == "HANDSEED" && r12())
            continue;
        void* p = HeaderVarPtr(h, name);
        std::string var = "$";
        var += name;
        o.raw(9, var);
        switch (def.kind) {
            case HeaderVarKind::kPoint2: {
                const auto* v = static_cast<const Vec3*>(p);
                o.point2(def.code, v->x, v->y);
                break;
            }
            case HeaderVarKind::kPoint3:
                o.point(def.code, *static_cast<const Vec3*>(p));
                break;
            case HeaderVarKind::kReal:
                o.real(def.code, *static_cast<const double*>(p));
                break;
            case HeaderVarKind::kInt:
                o.int16(def.code, *static_cast<const std::int16_t*>(p));
                break;
            case HeaderVarKind::kString:
                if (name == "ACADVER") {
                    o.raw(def.code, versionName ? versionName : "AC1015");
                } else {
                    o.name(def.code, *static_cast<const std::string*>(p));
                }
                break;
            case HeaderVarKind::kCodePage: {
                const char* cp = CodePageName(h.codePage);
                std::string s = UpperAscii(cp && h.codePage != 0 ? cp : "ANSI_1252");
                o.raw(def.code, s);
                break;
            }
            case HeaderVarKind::kHandle:
                o.handle(def.code, d_.peekHandle());
                break;
        }
    }
    // Variables we do not model go back into a file of the version they came from.
    if (VersionIndex(h.acadver) == version_) {
        for (const auto& [name, groups] : h.others) {
            std::string var = "$";
            var += name;
            o.raw(9, var);
            for (const auto& g : groups)
                o.group(g.code, g.value);
        }
    }
    o.raw(0, "ENDSEC");
}

void Writer::writeTables(DxfOutput& o) {
    section(o, "TABLES");
    WriteTables(d_, o, tableHandles_);
    o.raw(0, "ENDSEC");
}

void Writer::writeBlocks(DxfOutput& o) {
    section(o, "BLOCKS");
    for (const auto& b : d_.blocks) {
        const std::string n = UpperAscii(b->name);
        const bool layout = n == "*MODEL_SPACE" || n == "*PAPER_SPACE";
        std::string name = n == "*MODEL_SPACE"   ? (r12() ? "$MODEL_SPACE" : "*Model_Space")
                           : n == "*PAPER_SPACE" ? (r12() ? "$PAPER_SPACE" : "*Paper_Space")
                                                 : b->name;
        if (!r12()) {
            if (!b->beginHandle)
                b->beginHandle = d_.allocHandle();
            if (!b->endHandle)
                b->endHandle = d_.allocHandle();
        }
        o.raw(0, "BLOCK");
        if (!r12()) {
            o.handle(5, b->beginHandle);
            o.handle(330, b->recordHandle);
            o.subclass("AcDbEntity");
        }
        if (n == "*PAPER_SPACE")
            o.int16(67, 1);
        o.name(8, d_.layerName(b->layer));
        o.subclass("AcDbBlockBegin");
        o.name(2, name);
        o.int16(70, b->flags);
        o.point(10, b->base);
        o.name(3, name);
        o.name(1, b->xrefPath);
        if (!layout) {
            for (const auto& e : b->entities.items())
                writeEntity(e, b->recordHandle, o);
        }
        o.raw(0, "ENDBLK");
        if (!r12()) {
            o.handle(5, b->endHandle);
            o.handle(330, b->recordHandle);
            o.subclass("AcDbEntity");
        }
        if (n == "*PAPER_SPACE")
            o.int16(67, 1);
        o.name(8, d_.layerName(b->layer));
        o.subclass("AcDbBlockEnd");
    }
    o.raw(0, "ENDSEC");
}

void Writer::writeObjects(DxfOutput& o) {
    section(o, "OBJECTS");
    o.raw(0, "DICTIONARY");
    o.handle(5, rootDict_);
    o.handle(330, 0);
    o.subclass("AcDbDictionary");
    o.int16(281, 1);
    o.raw(3, "ACAD_GROUP");
    o.handle(350, groupDict_);
    if (!d_.imageDefs.empty()) {
        o.raw(3, "ACAD_IMAGE_DICT");
        o.handle(350, imageDict_);
    }
    o.raw(0, "DICTIONARY");
    o.handle(5, groupDict_);
    o.handle(330, rootDict_);
    o.subclass("AcDbDictionary");
    o.int16(281, 1);
    if (!d_.imageDefs.empty()) {
        o.raw(0, "DICTIONARY");
        o.handle(5, imageDict_);
        o.handle(330, rootDict_);
        o.subclass("AcDbDictionary");
        o.int16(281, 1);
        int n = 0;
        for (const auto& def : d_.imageDefs) {
            o.raw(3, "IMAGE" + std::to_string(++n));
            o.handle(350, def.handle);
        }
        for (const auto& def : d_.imageDefs) {
            o.raw(0, "IMAGEDEF");
            o.handle(5, def.handle);
            o.handle(330, imageDict_);
            o.subclass("AcDbRasterImageDef");
            o.int32(90, 0);
            o.name(1, def.fileName);
            o.point2(10, def.width, def.height);
            o.point2(11, def.pixelWidth, def.pixelHeight);
            o.int16(280, def.loaded);
            o.int16(281, def.units);
        }
    }
    o.raw(0, "ENDSEC");
}

}  // namespace

std::string WriteDxf(Drawing& d, const DxfWriteOptions& opt) {
    Writer w(d, opt);
    return w.run();
}

bool SaveDxfFile(Drawing& d, const std::string& path, const DxfWriteOptions& opt) {
    return platform::ReplaceFile(path, WriteDxf(d, opt));
}

}  // namespace dwgkit
