/*
 * Implements the toolkit's C-style entry points on top of Drawing. One process-wide KitState holds
 * the start-up flags, the last error code, the host callbacks, the stored view and window, and a
 * text font cache, and most failing calls record their code there through Fail. Opening a file
 * reads its first six bytes: a DWG signature sends it to OpenDwgFile, and anything else goes to
 * the DXF reader, either directly or through host streams set by DwgKitSetHostIo. Table and entity
 * access walk per-table cursors, so a Rewind must come before a run of Next calls, and
 * DwgKitEntityGet also moves the entity cursor. Regeneration copies the stored view, callbacks and
 * limits into Regenerate, wraps the polygon and colour callbacks in trampolines, and adds text and
 * xref sessions for the length of the call.
 */
#include "dwgkit/DwgKit.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>

#include "dwgkit/CodePage.h"
#include "dwgkit/ColorTranslation.h"
#include "dwgkit/DwgConvert.h"
#include "dwgkit/DxfReader.h"
#include "dwgkit/DxfWriter.h"
#include "dwgkit/HatchChain.h"
#include "dwgkit/Regen.h"
#include "dwgkit/RegenText.h"
#include "dwgkit/RegenXref.h"

using namespace dwgkit;

namespace {

// The toolkit's process-wide state: start-up, last error, render set-up and callbacks.
struct KitState {
    // Set by a successful DwgKitInit; cleared by DwgKitDone and DwgKitReset.
    bool started = false;
    // Code of the latest failure. Successful calls leave it alone, except the open path, which
    // resets it to kDwgKitOk, or to kDwgKitErrDamaged for a DXF read that was cut short.
    int lastError = kDwgKitOk;
    bool dwgReader = false, dxfReader = false;
    // Used only by DwgKitInit, when it is called with a null path and flag 1, to open a host
    // stream and check its six-byte header.
    DwgKitInitOpenFn initOpen = nullptr;
    DwgKitInitGetcFn initGetc = nullptr;
    DwgKitInitReadFn initRead = nullptr;
    DwgKitInitCloseFn initClose = nullptr;

    bool renderStarted = false;
    int renderFlag = 0;
    // DwgKitSizeFactor accepts only values between 0 and 1e6, so this stays positive.
    double sizeFactor = 20;
    DwgKitPointFn moveTo = nullptr, lineTo = nullptr;
    DwgKitPolygonFn polygon = nullptr;
    DwgKitFillFn fill = nullptr;
    DwgKitColorFn selectColor = nullptr;
    DwgKitProgressFn progress = nullptr;
    DwgKitFileFn xrefFile = nullptr, fontFile = nullptr;
    DwgKitEntityFn entity = nullptr;
    DwgKitXrefFn xrefLoaded = nullptr, xrefBegin = nullptr;
    DwgKitImageFileFn imageFile = nullptr;
    DwgKitImageRowFn imageRow = nullptr;
    DwgKitStopFn stop = nullptr;
    // Passed unchanged into RegenOptions on each regeneration.
    RegenLimits limits;
    // View and window are stored by DwgKitSetupView and read by every later DwgKitRegenAll. The
    // window is four ints and starts as 0, 0, 10000, 10000.
    DwgKitView view;
    int window[4] = {0, 0, 10000, 10000};
    // Meaningful only while haveHostIo is true; otherwise DwgKitSetHostIo stores an empty
    // DwgKitHostIo here.
    DwgKitHostIo hostIo;
    bool haveHostIo = false;
    text::TextFontCache textFonts;  // fonts read for text, kept from one regeneration to the next
};

// A function-local static built on first use. DwgKitReset assigns a fresh KitState into this same
// object, so references to it stay valid.
KitState& State() {
    static KitState s;
    return s;
}

// Returns 0 so int-returning calls can write return Fail(code), and pointer-returning calls can
// write return Fail(code), nullptr through the comma operator.
int Fail(int error) {
    State().lastError = error;
    return 0;
}

// Colour indexes pass through the toolkit's translation table on their way to the host.
void SelectColorTrampoline(int index) {
    // The callback is read from the state at each call rather than captured when regeneration
    // began, so it is checked again here.
    if (State().selectColor)
        State().selectColor(KitColorTranslation().Apply(index));
}

// Packs the index range into the DwgKitPolygonRange that the host's polygon callback takes; points
// is passed through unchanged.
void PolygonTrampoline(int first, int last, const int* points) {
    if (State().polygon) {
        DwgKitPolygonRange r;
        r.first = first;
        r.last = last;
        State().polygon(&r, points);
    }
}

// Reads hatch chains of a record into its boundary paths and seeds; the chains go.
void AdoptHatchChains(Entity& e) {
    // Records whose geometry is not a hatch are left untouched.
    HatchGeom* h = e.get<HatchGeom>();
    if (!h)
        return;
    // Each chain replaces the matching vector outright and is then reset, so the stored record
    // keeps only the decoded form.
    if (h->boundaryChain) {
        h->paths.clear();
        ReadHatchChain(*h->boundaryChain, h->chainPathCount, h->paths);
        h->boundaryChain.reset();
    }
    if (h->seedChain) {
        h->seeds.clear();
        ReadHatchSeeds(*h->seedChain, h->seeds);
        h->seedChain.reset();
    }
}

// Linear search by address. For a list that belongs to no block this yields null, and
// DwgKitEntityAdd then keeps the owner the record already had.
Block* BlockOfList(Drawing* d, DwgKitEntityList* list) {
    for (auto& b : d->blocks) {
        if (&b->entities == list)
            return b.get();
    }
    return nullptr;
}

// Extended-data items in a chain: short code, then the value by kind.
void DecodeXdata(Drawing* d, const BlockChain& c, std::vector<RawGroup>& out) {
    // Reads the layout that DwgKitXdataWrite produces. Decoding stops silently at the first item
    // that is cut short, and the items before it stay in out.
    ChainReader r(c.bytes());
    std::int16_t code = 0;
    while (r.getShort(code)) {
        RawGroup g;
        g.code = code;
        // The application name is stored as a handle in two 32-bit halves, low half first, and
        // rebuilt as one 64-bit handle. For example, lo 0x2A and hi 0 give handle 0x2A. A handle
        // with no matching application id falls back to "ACAD".
        if (code == 1001) {
            std::int32_t lo = 0, hi = 0;
            if (!r.getLong(lo) || !r.getLong(hi))
                return;
            const Handle h = (static_cast<Handle>(static_cast<std::uint32_t>(hi)) << 32) |
                             static_cast<std::uint32_t>(lo);
            const AppId* a = d->appIds.byHandle(h);
            g.value = a ? a->name : "ACAD";
        } else if (code >= 1010 && code <= 1033) {
            double v[3];
            if (!r.getDouble(v[0]) || !r.getDouble(v[1]) || !r.getDouble(v[2]))
                return;
            for (int k = 0; k < 3; ++k) {
                out.push_back({code + 10 * k, std::to_string(v[k])});
            }
            continue;
        } else if (code >= 1040 && code <= 1042) {
            double v = 0;
            if (!r.getDouble(v))
                return;
            char b[32];
            // %.17g keeps enough digits for the double to read back to the same value.
            std::snprintf(b, sizeof b, "%.17g", v);
            g.value = b;
        } else if (code == 1070) {
            std::int16_t v = 0;
            if (!r.getShort(v))
                return;
            g.value = std::to_string(v);
        } else if (code == 1071) {
            std::int32_t v = 0;
            if (!r.getLong(v))
                return;
            g.value = std::to_string(v);
        } else {
            // Any other code is taken as a string: a 16-bit length, then that many bytes. A
            // negative length, or one longer than the bytes left in the chain, ends decoding.
            std::int16_t len = 0;
            if (!r.getShort(len) || len < 0 || r.left() < static_cast<std::size_t>(len))
                return;
            g.value.assign(reinterpret_cast<const char*>(r.pos()), static_cast<std::size_t>(len));
            r.skip(static_cast<std::size_t>(len));
        }
        out.push_back(std::move(g));
    }
}

}  // namespace

// ---- start and stop ----

void DwgKitSetInitOpenCallback(DwgKitInitOpenFn fn) {
    State().initOpen = fn;
}
void DwgKitSetInitGetcCallback(DwgKitInitGetcFn fn) {
    State().initGetc = fn;
}
void DwgKitSetInitReadCallback(DwgKitInitReadFn fn) {
    State().initRead = fn;
}
void DwgKitSetInitCloseCallback(DwgKitInitCloseFn fn) {
    State().initClose = fn;
}

// The header check runs only when path is null, flag is 1 and an open callback exists; any other
// call succeeds at once.
int DwgKitInit(const char* path, int flag, int* error) {
    KitState& s = State();
    int err = kDwgKitOk;
    if (!path && flag == 1 && s.initOpen) {
        if (!s.initOpen()) {
            err = kDwgKitErrNoFile;
        } else {
            // sig is not null-terminated; memcmp compares exactly six bytes.
            char sig[6] = {};
            unsigned got = 0;
            // initRead is preferred over initGetc. With neither set, got stays 0 and the header
            // test fails.
            if (s.initRead) {
                got = s.initRead(sig, sizeof sig);
            } else if (s.initGetc) {
                for (; got < sizeof sig; ++got)
                    sig[got] = static_cast<char>(s.initGetc());
            }
            if (got != sizeof sig || std::memcmp(sig, "DWGKIT", 6) != 0) {
                err = kDwgKitErrNotDrawing;
            }
            // The close callback runs whenever the open succeeded, even when the header did not
            // match.
            if (s.initClose)
                s.initClose();
        }
    }
    // Written on success too, as kDwgKitOk.
    if (error)
        *error = err;
    if (err != kDwgKitOk) {
        s.lastError = err;
        return 0;
    }
    s.started = true;
    return 1;
}

// Clears only the started flag; callbacks, the last error and the cached fonts stay until
// DwgKitReset.
void DwgKitDone() {
    State().started = false;
}
int DwgKitIsStarted() {
    return State().started ? 1 : 0;
}
void DwgKitInstallDwgReader() {
    State().dwgReader = true;
}
void DwgKitInstallDxfReader() {
    State().dxfReader = true;
}
int DwgKitGetLastError() {
    return State().lastError;
}

const char* DwgKitErrorText(int error) {
    switch (error) {
        case kDwgKitOk:
            return "no error";
        case kDwgKitErrNoFile:
            return "file not found or not readable";
        case kDwgKitErrNotDrawing:
            return "not a drawing file";
        case kDwgKitErrDamaged:
            return "drawing damaged or cut short";
        case kDwgKitErrNoMemory:
            return "out of memory";
        case kDwgKitErrBadArgument:
            return "invalid argument";
        case kDwgKitErrNotFound:
            return "not found";
        case kDwgKitErrDuplicate:
            return "name or handle already in use";
        case kDwgKitErrWrite:
            return "file could not be written";
        case kDwgKitErrNotStarted:
            return "toolkit not started";
        case kDwgKitErrDwgFormat:
            return "DWG file could not be read: unsupported version or no DWG converter";
        default:
            return "unknown error";
    }
}

// Replaces the whole state, including callbacks, host streams and the font cache, and also resets
// the colour translation table.
void DwgKitReset() {
    State() = KitState{};
    KitColorTranslation().Reset();
}

// ---- host input ----

void DwgKitSetHostIo(const DwgKitHostIo* io) {
    KitState& s = State();
    // Host streams are accepted only when open, close, length and read are all set. A partial set
    // clears them, so DwgKitOpenFile goes back to reading files itself.
    s.haveHostIo = io && io->open && io->close && io->length && io->read;
    s.hostIo = s.haveHostIo ? *io : DwgKitHostIo{};
}

namespace {

// Reads a whole file through the host's streams; kDxfCannotOpen when that fails.
DxfReadResult ReadThroughHost(const char* path) {
    const DwgKitHostIo& io = State().hostIo;
    DxfReadResult r;
    void* stream = io.open(path);
    if (!stream) {
        r.status = kDxfCannotOpen;
        return r;
    }
    const std::int64_t length = io.length(stream);
    // A negative length, or one above 2^40 bytes, is reported as cannot-open; a zero length is
    // reported as not-DXF.
    if (length <= 0 || static_cast<std::uint64_t>(length) > (std::uint64_t(1) << 40)) {
        io.close(stream);
        r.status = length == 0 ? kDxfNotDxf : kDxfCannotOpen;
        return r;
    }
    std::vector<std::uint8_t> data;
    // A failed allocation of the whole buffer maps to kDxfNoMemory instead of escaping as an
    // exception.
    try {
        data.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        io.close(stream);
        r.status = kDxfNoMemory;
        return r;
    }
    std::size_t got = 0;
    while (got < data.size()) {
        // Each read asks for at most 16 MiB (1 << 24). A read that returns 0 ends the loop early.
        // For example, if 100 bytes are expected and 60 arrive, ReadDxf parses those 60 and an
        // otherwise good result is marked kDxfDamaged.
        const std::size_t chunk = std::min<std::size_t>(data.size() - got, std::size_t(1) << 24);
        const std::size_t n = io.read(data.data() + got, 1, chunk, stream);
        if (n == 0)
            break;
        got += n;
    }
    io.close(stream);
    r = ReadDxf(data.data(), got);
    if (got < data.size() && r.status == kDxfOk)
        r.status = kDxfDamaged;
    return r;
}

}  // namespace

// ---- drawings ----

DwgKitDrawing* DwgKitOpenFile(const char* path, int, int) {
    // The two int parameters are unused. The DWG check always uses std::ifstream, even when host
    // streams are set; only the DXF read goes through the host.
    if (!path)
        return Fail(kDwgKitErrBadArgument), nullptr;
    {
        // The scope closes this stream before the DXF reader opens the file again.
        std::ifstream f(path, std::ios::binary);
        if (!f)
            return Fail(kDwgKitErrNoFile), nullptr;
        std::uint8_t head[6] = {};
        f.read(reinterpret_cast<char*>(head), sizeof head);
        // Any DWG release ("AC1014", "AC1.50", ...): the converter reads it or says why not.
        if (ReadDwgSignature(head, static_cast<std::size_t>(f.gcount())).isDwg) {
            DwgOpenResult dwg = OpenDwgFile(path);  // binary DWG: converted to DXF
            if (!dwg.drawing)
                return Fail(dwg.error), nullptr;
            State().lastError = kDwgKitOk;
            return dwg.drawing.release();
        }
    }
    // A damaged result still returns a drawing, with the last error set to kDwgKitErrDamaged, so a
    // non-null return can carry a warning.
    DxfReadResult r = State().haveHostIo ? ReadThroughHost(path) : ReadDxfFile(path);
    switch (r.status) {
        case kDxfOk:
            State().lastError = kDwgKitOk;
            break;
        case kDxfDamaged:
            State().lastError = kDwgKitErrDamaged;
            break;
        case kDxfCannotOpen:
            return Fail(kDwgKitErrNoFile), nullptr;
        case kDxfNoMemory:
            return Fail(kDwgKitErrNoMemory), nullptr;
        case kDxfNotDxf:
            return Fail(kDwgKitErrNotDrawing), nullptr;
    }
    return r.drawing.release();
}

// The template replaces the whole header, but acadver is kept from the default drawing so the file
// version still matches versionIndex.
DwgKitDrawing* DwgKitNewDrawing(const DwgKitHeader* templ, const void*, int, int versionIndex) {
    try {
        auto d = Drawing::CreateDefault(versionIndex);
        if (templ) {
            const std::string version = d->header.acadver;
            d->header = *templ;
            d->header.acadver = version;
        }
        return d.release();
    } catch (const std::bad_alloc&) {
        return Fail(kDwgKitErrNoMemory), nullptr;
    }
}

void DwgKitFreeDrawing(DwgKitDrawing* d) {
    delete d;
}

DwgKitHeader* DwgKitGetHeader(DwgKitDrawing* d) {
    return d ? &d->header : nullptr;
}

// fileType 2 writes binary DXF and any other value writes ASCII. version is used only when
// VersionName knows it; otherwise the drawing's own version is used.
int DwgKitSaveFile(DwgKitDrawing* d, const char* path, int fileType, int version, int, int, int,
                   int) {
    if (!d || !path)
        return Fail(kDwgKitErrBadArgument);
    DxfWriteOptions opt;
    opt.versionIndex = VersionName(version) ? version : d->versionIndex();
    opt.binary = fileType == 2;
    if (!SaveDxfFile(*d, path, opt))
        return Fail(kDwgKitErrWrite);
    return 1;
}

int DwgKitVersion(DwgKitDrawing* d) {
    return d ? d->versionIndex() : -1;
}

int DwgKitSkippedEntities(DwgKitDrawing* d) {
    // Clamped so a very large count cannot overflow int.
    return d ? static_cast<int>(std::min<std::size_t>(d->skippedEntities, INT_MAX)) : 0;
}

int DwgKitNextHandle(DwgKitDrawing* d, DwgKitHandle* out) {
    if (!d || !out)
        return Fail(kDwgKitErrBadArgument);
    *out = d->allocHandle();
    return 1;
}

// An unknown name returns 0 without recording an error.
int DwgKitFindCodePage(const char* name, std::int16_t* index) {
    if (!name || !index)
        return 0;
    const int i = CodePageIndex(name);
    if (i < 0)
        return 0;
    *index = static_cast<std::int16_t>(i);
    return 1;
}

// These return fixed type codes, whatever the drawing.
int DwgKitGetHatchType(DwgKitDrawing*) {
    return kEntHatch;
}
int DwgKitGetLwPolylineType(DwgKitDrawing*) {
    return kEntLwPolyline;
}
int DwgKitGetImageType(DwgKitDrawing*) {
    return kEntImage;
}

// Paper space counts only when it holds at least one entity.
int DwgKitHasPaperSpace(DwgKitDrawing* d) {
    if (!d)
        return 0;
    Block* ps = d->paperSpace();
    return ps && ps->entities.size() > 0 ? 1 : 0;
}

// A null drawing counts as model space. Model space is used when tilemode is nonzero or paper
// space is empty.
int DwgKitUsesModelSpace(DwgKitDrawing* d, int tilemode) {
    if (!d)
        return 1;
    return tilemode != 0 || !DwgKitHasPaperSpace(d) ? 1 : 0;
}

// ---- layers ----

void DwgKitLayerInit(DwgKitDrawing* d, DwgKitLayerRecord* rec) {
    if (!rec)
        return;
    *rec = Layer{};
    // The CONTINUOUS linetype handle is filled in only when a drawing is given.
    if (d)
        rec->linetype = d->linetypeHandle("CONTINUOUS");
}

// The name is checked for duplicates first. A zero handle, or one already in use, is replaced by a
// fresh one, and the new handle is written back into rec.
int DwgKitLayerAdd(DwgKitDrawing* d, DwgKitLayerRecord* rec) {
    if (!d || !rec || rec->name.empty())
        return Fail(kDwgKitErrBadArgument);
    if (d->layers.find(rec->name))
        return Fail(kDwgKitErrDuplicate);
    if (rec->handle == 0 || d->layers.byHandle(rec->handle))
        rec->handle = d->allocHandle();
    d->noteHandle(rec->handle);
    rec->implicit = false;
    return d->layers.add(*rec) ? 1 : Fail(kDwgKitErrDuplicate);
}

int DwgKitLayerFind(DwgKitDrawing* d, DwgKitHandle h, DwgKitLayerRecord* rec) {
    if (!d || !rec)
        return Fail(kDwgKitErrBadArgument);
    const Layer* l = d->layers.byHandle(h);
    if (!l)
        return Fail(kDwgKitErrNotFound);
    *rec = *l;
    return 1;
}

int DwgKitLayerFindByName(DwgKitDrawing* d, const char* name, DwgKitLayerRecord* rec) {
    if (!d || !rec || !name)
        return Fail(kDwgKitErrBadArgument);
    const Layer* l = d->layers.find(name);
    if (!l)
        return Fail(kDwgKitErrNotFound);
    *rec = *l;
    return 1;
}

void DwgKitLayerRewind(DwgKitDrawing* d) {
    if (d)
        d->layers.cursor = 0;
}

int DwgKitLayerNext(DwgKitDrawing* d, DwgKitLayerRecord* rec) {
    // At the end of the table this returns 0 without recording an error; each success moves the
    // cursor one step.
    if (!d || !rec || d->layers.cursor >= d->layers.size())
        return 0;
    *rec = d->layers.items()[d->layers.cursor++];
    return 1;
}

int DwgKitLayerCount(DwgKitDrawing* d) {
    return d ? static_cast<int>(d->layers.size()) : 0;
}

int DwgKitLayerGetState(DwgKitDrawing* d, DwgKitHandle h, int* on, int* frozen,
                        int* frozenInNewViewports, int* locked) {
    if (!d)
        return Fail(kDwgKitErrBadArgument);
    const Layer* l = d->layers.byHandle(h);
    if (!l)
        return Fail(kDwgKitErrNotFound);
    // A layer is on when its colour is non-negative. Flag bits 1, 2 and 4 mean frozen, frozen in
    // new viewports and locked.
    if (on)
        *on = l->color >= 0 ? 1 : 0;
    if (frozen)
        *frozen = (l->flags & 1) ? 1 : 0;
    if (frozenInNewViewports)
        *frozenInNewViewports = (l->flags & 2) ? 1 : 0;
    if (locked)
        *locked = (l->flags & 4) ? 1 : 0;
    return 1;
}

int DwgKitLayerSetState(DwgKitDrawing* d, DwgKitHandle h, int on, int frozen,
                        int frozenInNewViewports, int locked) {
    if (!d)
        return Fail(kDwgKitErrBadArgument);
    Layer* l = d->layers.byHandle(h);
    if (!l)
        return Fail(kDwgKitErrNotFound);
    // The colour's magnitude is kept, and 0 or anything above 255 becomes 7. For example, colour
    // -3 with on=1 becomes 3, and colour 0 with on=0 becomes -7. Only the low three flag bits are
    // replaced.
    int c = l->color < 0 ? -l->color : l->color;
    if (c == 0 || c > 255)
        c = 7;
    l->color = static_cast<std::int16_t>(on ? c : -c);
    l->flags = static_cast<std::int16_t>((l->flags & ~7) | (frozen ? 1 : 0) |
                                         (frozenInNewViewports ? 2 : 0) | (locked ? 4 : 0));
    return 1;
}

// ---- styles, linetypes, application ids ----

void DwgKitStyleInit(DwgKitDrawing*, DwgKitStyleRecord* rec) {
    if (rec)
        *rec = DwgKitStyleRecord{};
}

// Works like DwgKitLayerAdd, except that the xdata chain is decoded into the stored copy only; rec
// does not receive the decoded items.
int DwgKitStyleAdd(DwgKitDrawing* d, DwgKitStyleRecord* rec) {
    if (!d || !rec || rec->name.empty())
        return Fail(kDwgKitErrBadArgument);
    if (d->styles.find(rec->name))
        return Fail(kDwgKitErrDuplicate);
    if (rec->handle == 0 || d->styles.byHandle(rec->handle))
        rec->handle = d->allocHandle();
    d->noteHandle(rec->handle);
    TextStyle s = *rec;
    if (rec->xdataChain)
        DecodeXdata(d, *rec->xdataChain, s.xdata);
    return d->styles.add(std::move(s)) ? 1 : Fail(kDwgKitErrDuplicate);
}

int DwgKitStyleFind(DwgKitDrawing* d, DwgKitHandle h, DwgKitStyleRecord* rec) {
    if (!d || !rec)
        return Fail(kDwgKitErrBadArgument);
    const TextStyle* s = d->styles.byHandle(h);
    if (!s)
        return Fail(kDwgKitErrNotFound);
    *rec = DwgKitStyleRecord{};
    static_cast<TextStyle&>(*rec) = *s;
    return 1;
}

void DwgKitStyleRewind(DwgKitDrawing* d) {
    if (d)
        d->styles.cursor = 0;
}

int DwgKitStyleNext(DwgKitDrawing* d, DwgKitStyleRecord* rec) {
    if (!d || !rec || d->styles.cursor >= d->styles.size())
        return 0;
    *rec = DwgKitStyleRecord{};
    static_cast<TextStyle&>(*rec) = d->styles.items()[d->styles.cursor++];
    return 1;
}

void DwgKitLinetypeRewind(DwgKitDrawing* d) {
    if (d)
        d->linetypes.cursor = 0;
}

int DwgKitLinetypeNext(DwgKitDrawing* d, DwgKitLinetypeRecord* rec) {
    if (!d || !rec || d->linetypes.cursor >= d->linetypes.size())
        return 0;
    *rec = d->linetypes.items()[d->linetypes.cursor++];
    return 1;
}

void DwgKitAppIdRewind(DwgKitDrawing* d) {
    if (d)
        d->appIds.cursor = 0;
}

int DwgKitAppIdNext(DwgKitDrawing* d, DwgKitAppIdRecord* rec) {
    if (!d || !rec || d->appIds.cursor >= d->appIds.size())
        return 0;
    *rec = d->appIds.items()[d->appIds.cursor++];
    return 1;
}

// ---- blocks and entities ----

int DwgKitFindBlock(DwgKitDrawing* d, const char* name, DwgKitHandle* out) {
    if (!d || !name || !out)
        return Fail(kDwgKitErrBadArgument);
    Block* b = d->findBlock(name);
    if (!b)
        return Fail(kDwgKitErrNotFound);
    *out = b->recordHandle;
    return 1;
}

DwgKitEntityList* DwgKitGetBlockEntities(DwgKitDrawing* d, DwgKitHandle blockRecord) {
    if (!d)
        return nullptr;
    // Blocks are found by their block record handle; an unknown handle gives null without
    // recording an error.
    Block* b = d->blockByRecord(blockRecord);
    return b ? &b->entities : nullptr;
}

int DwgKitEntityInit(DwgKitDrawing* d, DwgKitEntity* rec, DwgKitExtra* extra) {
    if (!rec)
        return Fail(kDwgKitErrBadArgument);
    // The caller's type is kept and everything else is reset. ResetGeometry sets the geometry for
    // that type; monostate means the type has no geometry, which is reported as a bad argument
    // after rec has already been reset.
    const std::int16_t type = rec->type;
    *rec = Entity{};
    rec->type = type;
    ResetGeometry(*rec);
    if (d) {
        rec->layer = d->layerHandle("0");
        rec->linetype = d->linetypeHandle("BYLAYER");
    }
    if (extra)
        extra->xdata.clear();
    return std::holds_alternative<std::monostate>(rec->geom) ? Fail(kDwgKitErrBadArgument) : 1;
}

int DwgKitEntityAdd(DwgKitDrawing* d, DwgKitEntityList* list, DwgKitEntity* rec,
                    DwgKitExtra* extra) {
    if (!d || !list || !rec)
        return Fail(kDwgKitErrBadArgument);
    Entity e = *rec;
    // A zero handle, or one already in this list, is replaced; uniqueness is checked against this
    // list only.
    if (e.handle == 0 || list->find(e.handle) >= 0)
        e.handle = d->allocHandle();
    d->noteHandle(e.handle);
    // The owner becomes the block record when the list belongs to a block.
    if (Block* b = BlockOfList(d, list))
        e.owner = b->recordHandle;
    // Xdata from extra is taken only when it is non-empty; otherwise the record keeps its own
    // xdata.
    if (extra && !extra->xdata.empty())
        e.xdata = extra->xdata;
    AdoptHatchChains(e);
    // The final handle is written back, so the caller learns any newly allocated one.
    rec->handle = e.handle;
    list->add(std::move(e));
    return 1;
}

int DwgKitEntityGet(DwgKitDrawing* d, DwgKitEntityList* list, DwgKitHandle h, DwgKitEntity* rec,
                    DwgKitExtra* extra) {
    if (!d || !list || !rec)
        return Fail(kDwgKitErrBadArgument);
    const std::ptrdiff_t i = list->find(h);
    if (i < 0)
        return Fail(kDwgKitErrNotFound);
    *rec = list->items()[static_cast<std::size_t>(i)];
    if (extra)
        extra->xdata = rec->xdata;
    // Leaves the cursor just after the found entity, so a following DwgKitEntityNext continues
    // from there.
    list->cursor = static_cast<std::size_t>(i) + 1;
    return 1;
}

int DwgKitEntityUpdate(DwgKitDrawing* d, DwgKitEntityList* list, DwgKitHandle h,
                       const DwgKitEntity* rec, const DwgKitExtra* extra) {
    if (!d || !list || !rec)
        return Fail(kDwgKitErrBadArgument);
    const std::ptrdiff_t i = list->find(h);
    if (i < 0)
        return Fail(kDwgKitErrNotFound);
    // The handle and owner always stay those of the stored entity, whatever rec says. Xdata comes
    // from extra when given, else from rec.
    Entity& stored = list->items()[static_cast<std::size_t>(i)];
    const Handle owner = stored.owner;
    stored = *rec;
    stored.handle = h;
    stored.owner = owner;
    if (extra)
        stored.xdata = extra->xdata;
    AdoptHatchChains(stored);
    return 1;
}

int DwgKitEntityRemove(DwgKitDrawing* d, DwgKitEntityList* list, DwgKitHandle h, int) {
    if (!d || !list)
        return Fail(kDwgKitErrBadArgument);
    return list->remove(h) ? 1 : Fail(kDwgKitErrNotFound);
}

void DwgKitEntityRewind(DwgKitEntityList* list) {
    if (list)
        list->cursor = 0;
}

int DwgKitEntityNext(DwgKitEntityList* list, DwgKitEntity* rec, DwgKitExtra* extra) {
    if (!list || !rec || list->cursor >= list->size())
        return 0;
    *rec = list->items()[list->cursor++];
    if (extra)
        extra->xdata = rec->xdata;
    return 1;
}

int DwgKitObjectGet(DwgKitDrawing* d, DwgKitHandle h, DwgKitObject* rec, DwgKitExtra*) {
    if (!d || !rec)
        return Fail(kDwgKitErrBadArgument);
    // Only image definitions are looked up; any other handle is reported as not found.
    const ImageDef* def = d->imageDef(h);
    if (!def)
        return Fail(kDwgKitErrNotFound);
    rec->type = kDwgKitObjectImageDef;
    rec->handle = def->handle;
    rec->fileName = def->fileName;
    rec->width = def->width;
    rec->height = def->height;
    rec->pixelWidth = def->pixelWidth;
    rec->pixelHeight = def->pixelHeight;
    return 1;
}

// ---- block chains ----

DwgKitBlockChain DwgKitChainCreate(int blockSize) {
    try {
        // A block size of zero or less falls back to 4096.
        return std::make_shared<BlockChain>(blockSize > 0 ? static_cast<std::size_t>(blockSize)
                                                          : 4096);
    } catch (const std::bad_alloc&) {
        Fail(kDwgKitErrNoMemory);
        return nullptr;
    }
}

int DwgKitChainOpenWrite(const DwgKitBlockChain& c) {
    if (!c)
        return Fail(kDwgKitErrBadArgument);
    c->openWrite();
    return 1;
}

int DwgKitChainPutByte(const DwgKitBlockChain& c, int v) {
    // A missing chain and a failed put are both reported as a bad argument.
    return c && c->putByte(static_cast<std::uint8_t>(v)) ? 1 : Fail(kDwgKitErrBadArgument);
}
int DwgKitChainPutShort(const DwgKitBlockChain& c, int v) {
    return c && c->putShort(static_cast<std::int16_t>(v)) ? 1 : Fail(kDwgKitErrBadArgument);
}
int DwgKitChainPutLong(const DwgKitBlockChain& c, std::int32_t v) {
    return c && c->putLong(v) ? 1 : Fail(kDwgKitErrBadArgument);
}
int DwgKitChainPutDouble(const DwgKitBlockChain& c, double v) {
    return c && c->putDouble(v) ? 1 : Fail(kDwgKitErrBadArgument);
}
int DwgKitChainWrite(const DwgKitBlockChain& c, const void* bytes, std::size_t n) {
    if (!c || (!bytes && n > 0))
        return Fail(kDwgKitErrBadArgument);
    return c->write(bytes, n) ? 1 : Fail(kDwgKitErrBadArgument);
}
int DwgKitChainCloseWrite(const DwgKitBlockChain& c) {
    if (!c)
        return Fail(kDwgKitErrBadArgument);
    c->closeWrite();
    return 1;
}

int DwgKitXdataWrite(const DwgKitBlockChain& c, const DwgKitXdataItem* item) {
    // Writes the layout that DecodeXdata reads back, and needs the chain to be open for writing.
    if (!c || !item || !c->writing())
        return Fail(kDwgKitErrBadArgument);
    const int code = item->code;
    c->putShort(static_cast<std::int16_t>(code));
    if (code == 1001) {
        // The 64-bit handle is written as two 32-bit halves, low half first.
        c->putLong(static_cast<std::int32_t>(item->handle & 0xFFFFFFFFu));
        c->putLong(static_cast<std::int32_t>(item->handle >> 32));
    } else if (code >= 1010 && code <= 1033) {
        c->putDouble(item->point[0]);
        c->putDouble(item->point[1]);
        c->putDouble(item->point[2]);
    } else if (code >= 1040 && code <= 1042) {
        c->putDouble(item->real);
    } else if (code == 1070) {
        c->putShort(static_cast<std::int16_t>(item->integer));
    } else if (code == 1071) {
        c->putLong(item->integer);
    } else {
        // Text is cut to 32767 bytes so its length fits a non-negative int16.
        const std::size_t n = std::min<std::size_t>(item->text.size(), 32767);
        c->putShort(static_cast<std::int16_t>(n));
        c->write(item->text.data(), n);
    }
    return 1;
}

// ---- views and regeneration ----

void DwgKitSetMoveToCallback(DwgKitPointFn fn) {
    State().moveTo = fn;
}
void DwgKitSetLineToCallback(DwgKitPointFn fn) {
    State().lineTo = fn;
}
void DwgKitSetPolygonCallback(DwgKitPolygonFn fn) {
    State().polygon = fn;
}
void DwgKitSetFillCallback(DwgKitFillFn fn) {
    State().fill = fn;
}
void DwgKitSetSelectColorCallback(DwgKitColorFn fn) {
    State().selectColor = fn;
}
void DwgKitSetProgressCallback(DwgKitProgressFn fn) {
    State().progress = fn;
}
void DwgKitSetXrefFileCallback(DwgKitFileFn fn) {
    State().xrefFile = fn;
}
void DwgKitSetFontFileCallback(DwgKitFileFn fn) {
    State().fontFile = fn;
}
void DwgKitSetEntityCallback(DwgKitEntityFn fn) {
    State().entity = fn;
}
void DwgKitSetXrefLoadedCallback(DwgKitXrefFn fn) {
    State().xrefLoaded = fn;
}
void DwgKitSetXrefBeginCallback(DwgKitXrefFn fn) {
    State().xrefBegin = fn;
}
void DwgKitSetImageFileCallback(DwgKitImageFileFn fn) {
    State().imageFile = fn;
}
void DwgKitSetImageRowCallback(DwgKitImageRowFn fn) {
    State().imageRow = fn;
}

int DwgKitInitRender() {
    State().renderStarted = true;
    return 1;
}
void DwgKitDoneRender() {
    State().renderStarted = false;
}
void DwgKitSetRenderFlag(int flag) {
    State().renderFlag = flag;
}
void DwgKitSetRegenLimits(const RegenLimits& limits) {
    State().limits = limits;
}
RegenLimits DwgKitGetRegenLimits() {
    return State().limits;
}
void DwgKitSetStopCallback(DwgKitStopFn fn) {
    State().stop = fn;
}

void DwgKitSizeFactor(double factor) {
    // A factor outside 0 to 1e6 is ignored and the previous one is kept.
    if (factor > 0 && factor < 1e6)
        State().sizeFactor = factor;
}

// The drawing argument is unused; view and window are copied into the state for every later
// regeneration.
int DwgKitSetupView(DwgKitDrawing*, const DwgKitView* view, const int window[4]) {
    if (!view || !window)
        return Fail(kDwgKitErrBadArgument);
    State().view = *view;
    std::memcpy(State().window, window, sizeof State().window);
    return 1;
}

namespace {

// Reads an externally referenced drawing through the ordinary open path; the kit's last
// error stays that of the host's own calls.
std::unique_ptr<Drawing> OpenXrefDrawing(const std::string& path) {
    // DwgKitOpenFile overwrites the last error whether it succeeds or fails, so the value is saved
    // and restored around it.
    const int lastError = State().lastError;
    std::unique_ptr<Drawing> d(DwgKitOpenFile(path.c_str(), 1, 1));
    State().lastError = lastError;
    return d;
}

}  // namespace

int DwgKitRegenAll(DwgKitDrawing* d) {
    if (!d)
        return Fail(kDwgKitErrBadArgument);
    KitState& s = State();
    RegenView v;
    v.centerX = s.view.centerX;
    v.centerY = s.view.centerY;
    v.width = s.view.width;
    v.height = s.view.height;
    std::memcpy(v.window, s.window, sizeof v.window);
    RegenCallbacks cb;
    cb.moveTo = s.moveTo;
    cb.lineTo = s.lineTo;
    // Trampolines are installed only when the host has set the matching callback, so Regenerate
    // sees null otherwise.
    cb.polygon = s.polygon ? &PolygonTrampoline : nullptr;
    cb.fill = s.fill;
    cb.selectColor = s.selectColor ? &SelectColorTrampoline : nullptr;
    cb.progress = s.progress;
    cb.entity = s.entity;
    cb.imageFile = s.imageFile;
    cb.imageRow = s.imageRow;
    RegenOptions opt;
    opt.sizeFactor = s.sizeFactor;
    // Attributes are drawn when attmode is nonzero and fill when fillmode is nonzero. Paper space
    // is used only with tilemode 0 and a non-empty paper space.
    opt.attributes = d->header.attmode != 0;
    opt.fill = d->header.fillmode != 0;
    opt.paperSpace = d->header.tilemode == 0 && DwgKitHasPaperSpace(d);
    opt.limits = s.limits;
    // Asked through the state, so a host that clears its callback mid-way is respected.
    opt.stop = s.stop ? +[]() { return State().stop != nullptr && State().stop() != 0; } : nullptr;
    RegenOutcome outcome = RegenOutcome::Done;
    try {
        // Both sessions live only for this call and are destroyed before return, even on
        // bad_alloc. The text session uses the kept font cache, so fonts read once are reused by
        // later regenerations.
        RegenTextSession textSession(*d, s.fontFile, s.textFonts);
        opt.text = &RegenTextSession::Hook;
        RegenXrefSession xrefs(s.xrefFile, s.xrefBegin, s.xrefLoaded, &OpenXrefDrawing);
        xrefs.Install(opt);
        outcome = Regenerate(*d, v, cb, opt);
    } catch (const std::bad_alloc&) {
        return Fail(kDwgKitErrNoMemory);
    }
    // Set after every completed attempt, including too-complex and stopped outcomes, but not after
    // running out of memory.
    d->regen.viewChanged = true;
    if (outcome == RegenOutcome::TooComplex)
        return Fail(kDwgKitErrTooComplex);
    if (outcome == RegenOutcome::Stopped)
        return Fail(kDwgKitErrStopped);
    return 1;
}

// The fourth parameter is unused. A failed view set-up returns 0 with its error already recorded.
int DwgKitRegenView(DwgKitDrawing* d, const DwgKitView* view, const int window[4], int*) {
    if (!d)
        return Fail(kDwgKitErrBadArgument);
    if (!DwgKitSetupView(d, view, window))
        return 0;
    return DwgKitRegenAll(d);
}

int DwgKitGetView(DwgKitDrawing* d, DwgKitView* view) {
    if (!d || !view)
        return Fail(kDwgKitErrBadArgument);
    double x0, y0, x1, y1;
    // Extents are chosen in this order: measured regeneration bounds, then header extents when
    // they are ordered and under 1e30 wide, else the limits. Paper or model values follow
    // tilemode. For example, unmeasured extents of (0,0) to (100,50) give centre (50,25), width
    // 100 and height 50.
    const bool paper = d->header.tilemode == 0;
    const Vec3& mn = paper ? d->header.pextmin : d->header.extmin;
    const Vec3& mx = paper ? d->header.pextmax : d->header.extmax;
    if (d->regen.measured) {
        x0 = d->regen.minX, y0 = d->regen.minY, x1 = d->regen.maxX, y1 = d->regen.maxY;
    } else if (mn.x <= mx.x && mn.y <= mx.y && mx.x - mn.x < 1e30) {
        x0 = mn.x, y0 = mn.y, x1 = mx.x, y1 = mx.y;
    } else {
        const Vec3& lmn = paper ? d->header.plimmin : d->header.limmin;
        const Vec3& lmx = paper ? d->header.plimmax : d->header.limmax;
        x0 = lmn.x, y0 = lmn.y, x1 = lmx.x, y1 = lmx.y;
    }
    view->centerX = (x0 + x1) / 2;
    view->centerY = (y0 + y1) / 2;
    view->width = x1 - x0;
    view->height = y1 - y0;
    return 1;
}

int DwgKitGetRegenSize(DwgKitDrawing* d, double* width, double* height) {
    if (!d || !width || !height)
        return Fail(kDwgKitErrBadArgument);
    // Returns 0 with zero sizes before any measured regeneration, without recording an error.
    if (!d->regen.measured) {
        *width = *height = 0;
        return 0;
    }
    *width = d->regen.maxX - d->regen.minX;
    *height = d->regen.maxY - d->regen.minY;
    return 1;
}

void DwgKitFreeView(DwgKitDrawing* d) {
    // Forgets the measured bounds and the view-changed flag, so DwgKitGetView falls back to header
    // extents or limits.
    if (d)
        d->regen = Drawing::RegenInfo{};
}

void DwgKitClearViewChanged(DwgKitDrawing* d) {
    if (d)
        d->regen.viewChanged = false;
}
