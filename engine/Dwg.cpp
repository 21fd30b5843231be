/*
 * Wraps one toolkit drawing for banded rendering. The constructors open or adopt a drawing, and
 * Prepare refuses one that cannot be regenerated, applies the layer list and measures the extents.
 * Origin and Size, in drawing units, map through Scale onto a normalised ExtentWidth by
 * ExtentHeight space. Draw turns a normalised rectangle back into a toolkit view, rebuilds the
 * pens and hands this object's pens, brushes, header and window to the shared render state that
 * the toolkit's callbacks read. Callbacks are toolkit-wide settings: MeasureExtents swaps in no-op
 * ones and reinstalls the drawing ones afterwards.
 */
#include "engine/Dwg.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/DwgRenderCallbacks.h"
#include "engine/DwgRenderState.h"
#include "engine/FileHelpers.h"
#include "engine/LayerList.h"
#include "engine/PenColorTable.h"
#include "platform/Profile.h"
#include "platform/StopRequest.h"

namespace {

// The longer side of every drawing in normalised units, so Scale is this divided by the longer
// drawing size.
constexpr double kNormalisedSide = 1e7;
// Header coordinates beyond this magnitude are taken as unset.
constexpr double kFarCoordinate = 1e9;

platform::gdi::Color CanvasColor(const PenColor& c) {
    // A 1-bit band knows black and white: only white stays white, so no line is lost.
    return c.red == 255 && c.green == 255 && c.blue == 255 ? platform::gdi::Color::White
                                                           : platform::gdi::Color::Black;
}

// The comparisons reject zero, negative and NaN sizes as well as sizes over kFarCoordinate.
bool UsableSize(double v) {
    return v > 0 && v <= kFarCoordinate;
}

// Copies path to a new temporary file with the owner's write right; its name, or empty.
std::string CopyToLocal(const std::string& path) {
    std::string temp = MakeTempFileName();
    if (temp.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::copy_file(path, temp, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) {
        std::filesystem::permissions(temp, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
        // A failed permission change leaves the copy in use; only a failed copy removes the
        // temporary file.
        ec.clear();
    }
    if (ec) {
        std::filesystem::remove(temp, ec);
        return {};
    }
    return temp;
}

}  // namespace

CDwg::CDwg() {
    InstallCallbacks();
}

CDwg::CDwg(int viewMode, const std::string& path, const std::string& shxDir,
           const std::string* preparedCopy, const CLayerList* layers, int enlarge, int extentsPass,
           int ignoreConstantWidth, int noAttr)
    : IgnoreConstantWidth(ignoreConstantWidth), NoAttr(noAttr), DrawingPath(path), ShxDir(shxDir) {
    // A prepared copy wins. Otherwise a drawing on a remote or CD drive is copied locally unless
    // the DWGLocal option is set to something other than 1.
    if (preparedCopy) {
        LocalCopy = *preparedCopy;
    } else if (platform::GetProfileInt(platform::ApplicationProfilePath(), "Options", "DWGLocal",
                                       1) == 1 &&
               IsRemoteOrCdDrive(path)) {
        // A failed copy leaves LocalCopy empty, and the original path is opened instead.
        LocalCopy = CopyToLocal(path);
    }
    InstallCallbacks();
    DwgKitSizeFactor(20.0);
    Handle = DwgKitOpenFile(LocalCopy.empty() ? path.c_str() : LocalCopy.c_str(), 1, 1);
    // A failed open leaves Handle null and skips every preparation step.
    if (!Handle) {
        return;
    }
    Prepare(viewMode, layers, enlarge, extentsPass);
}

CDwg::CDwg(int viewMode, const std::string& path, const std::string& shxDir, DwgKitDrawing* drawing,
           const CLayerList* layers, int enlarge)
    : IgnoreConstantWidth(1), NoAttr(0), DrawingPath(path), ShxDir(shxDir) {
    InstallCallbacks();
    DwgKitSizeFactor(20.0);
    Handle = drawing;
    if (!Handle) {
        return;
    }
    // An adopted drawing always takes the extents pass, so its extents are measured and it gets no
    // separate proving regeneration.
    Prepare(viewMode, layers, enlarge, 1);
}

CDwg::~CDwg() {
    // The drawing is freed before the GDI objects are reset, and the local copy is deleted only
    // after the drawing is freed.
    FreeDisplayData(0);
    Close();
    objects_.Reset();
    if (!LocalCopy.empty()) {
        std::error_code ec;
        std::filesystem::remove(LocalCopy, ec);
    }
}

void CDwg::Prepare(int viewMode, const CLayerList* layers, int enlarge, int extentsPass) {
    Header = DwgKitGetHeader(Handle);
    DwgKitSetRenderFlag(1);
    Window[0] = 0, Window[1] = 0, Window[2] = 10000, Window[3] = 10000;
    // Frees the drawing and clears Handle, so callers see the open as failed.
    auto refuse = [this] {
        DwgKitFreeDrawing(Handle);
        Handle = nullptr;
        Header = nullptr;
    };
    // A drawing that cannot be regenerated (too complex, out of memory, stopped) is refused.
    // With an extents pass that pass is the proof; without one the drawing is regenerated
    // once for it.
    int pair[2] = {0, 0};
    if (!Header || (!extentsPass && DwgKitRegenView(Handle, &View, Window, pair) == 0)) {
        refuse();
        return;
    }
    // Marks the view as built, so Close frees it.
    ViewBuilt = 1;
    if (layers) {
        // Layer states are set before measuring, so the measured extents cover only what the list
        // leaves visible.
        ApplyLayerList(*layers);
    }
    HeaderExtents();
    const bool model = DwgKitUsesModelSpace(Handle, Header->tilemode) != 0;
    if (extentsPass) {
        if (!MeasureExtents(true)) {
            refuse();
            return;
        }
        TakeMeasuredExtents(model);
        // Adds a half-percent margin on each side while keeping the centre. For example, SizeX 200
        // with OriginX 0 becomes 202 wide starting at -1.
        if (enlarge) {
            OriginX -= SizeX * 0.005;
            OriginY -= SizeY * 0.005;
            SizeX *= 1.01;
            SizeY *= 1.01;
        }
        NormaliseFromSize();
    }
    // The starting mode follows the drawing's own tilemode. A request for paper space falls back
    // to model space when the drawing has none.
    ViewMode = model ? 0 : 2;
    int requested = viewMode;
    if (requested == 2 && !DwgKitHasPaperSpace(Handle)) {
        requested = 0;
    }
    if (requested != ViewMode) {
        SetViewMode(requested);
    }
}

void CDwg::HeaderExtents() {
    const auto& h = *Header;
    // Unset header extents give origin 0 and size 1.
    OriginX = std::fabs(h.extmin.x) <= kFarCoordinate ? h.extmin.x : 0.0;
    OriginY = std::fabs(h.extmin.y) <= kFarCoordinate ? h.extmin.y : 0.0;
    const double w = h.extmax.x - h.extmin.x;
    const double ht = h.extmax.y - h.extmin.y;
    SizeX = UsableSize(w) ? w : 1.0;
    SizeY = UsableSize(ht) ? ht : 1.0;
    NormaliseFromSize();
}

void CDwg::NormaliseFromSize() {
    const double longer = std::max(SizeX, SizeY);
    // A size that cannot be divided by keeps the scale of a one-unit drawing.
    Scale = longer > 0 && std::isfinite(longer) ? kNormalisedSide / longer : kNormalisedSide;
    ExtentWidth = static_cast<int>(std::clamp(std::trunc(Scale * SizeX), 0.0, kNormalisedSide));
    ExtentHeight = static_cast<int>(std::clamp(std::trunc(Scale * SizeY), 0.0, kNormalisedSide));
}

void CDwg::TakeMeasuredExtents(bool model) {
    DwgKitGetView(Handle, &View);
    SizeX = View.width;
    SizeY = View.height;
    OriginX = View.centerX - View.width / 2;
    OriginY = View.centerY - View.height / 2;
    double rw = 0, rh = 0;
    if (DwgKitGetRegenSize(Handle, &rw, &rh)) {
        // A regenerated area smaller than the view shrinks the size and keeps it centred. For
        // example, view width 120 and regen width 100 move OriginX by 10.
        if (rw < SizeX) {
            OriginX += (SizeX - rw) / 2;
            SizeX = rw;
        }
        if (rh < SizeY) {
            OriginY += (SizeY - rh) / 2;
            SizeY = rh;
        }
    }
    // The negated comparison also catches NaN. A degenerate measurement falls back to the header's
    // model or paper extents.
    if (!(SizeX >= 1e-8) || !(SizeY >= 1e-8)) {
        const auto& h = *Header;
        const dwgkit::Vec3& lo = model ? h.extmin : h.pextmin;
        const dwgkit::Vec3& hi = model ? h.extmax : h.pextmax;
        OriginX = lo.x;
        OriginY = lo.y;
        SizeX = hi.x - lo.x;
        SizeY = hi.y - lo.y;
    }
}

bool CDwg::MeasureExtents(bool first) {
    DwgKitSetMoveToCallback(dwgrender::NoOpPointCallback);
    DwgKitSetLineToCallback(dwgrender::NoOpPointCallback);
    DwgKitSetPolygonCallback(dwgrender::NoOpPolygonCallback);
    DwgKitSetFillCallback(dwgrender::NoOpFillCallback);
    DwgKitSetSelectColorCallback(dwgrender::NoOpCallback);
    DwgKitSetProgressCallback(dwgrender::NoOpCallback);
    // The entities are adjusted as they are drawn (see dwgrender::EntityCallback) on the
    // drawing's first regeneration; later ones find them adjusted.
    if (!first) {
        // Later measurements switch the entity callback off, so entities are not adjusted twice.
        DwgKitSetEntityCallback(nullptr);
    }
    DwgKitSetXrefLoadedCallback(nullptr);
    DwgKitSetXrefBeginCallback(nullptr);
    // Without a device context, Draw only regenerates the whole normalised extent.
    const bool regenerated = Draw(nullptr, 0, 0, 10000, 10000, 0, 0, ExtentWidth, ExtentHeight);
    // The drawing callbacks must come back, or the next band would draw nothing.
    InstallDrawingCallbacks();
    return regenerated;
}

void CDwg::InstallDrawingCallbacks() {
    DwgKitSetMoveToCallback(dwgrender::MoveToCallback);
    DwgKitSetLineToCallback(dwgrender::LineToCallback);
    DwgKitSetPolygonCallback(dwgrender::PolygonCallback);
    DwgKitSetFillCallback(dwgrender::FillCallback);
    DwgKitSetSelectColorCallback(dwgrender::SelectColorCallback);
    DwgKitSetProgressCallback(dwgrender::NoOpCallback);
    DwgKitSetXrefFileCallback(dwgrender::XrefFileCallback);
    DwgKitSetFontFileCallback(dwgrender::FontFileCallback);
    DwgKitSetEntityCallback(dwgrender::EntityCallback);
    DwgKitSetXrefLoadedCallback(dwgrender::XrefLoadedCallback);
    DwgKitSetXrefBeginCallback(dwgrender::XrefBeginCallback);
}

void CDwg::InstallCallbacks() {
    InstallDrawingCallbacks();
    // A stop asked for (SIGTERM) ends a regeneration within a few thousand primitives.
    DwgKitSetStopCallback([]() { return platform::StopRequested() ? 1 : 0; });
    DwgKitSetImageFileCallback(dwgrender::ImageFileCallback);
    DwgKitSetImageRowCallback(dwgrender::ImageRowCallback);
    // Colour indexes pass to the toolkit unchanged.
    std::uint8_t identity[256];
    for (int c = 0; c < 256; ++c) {
        identity[c] = static_cast<std::uint8_t>(c);
    }
    DwgKitSetColorTranslation(identity);
    UsePenWidths = PixelPenWidths ? 1 : 0;
    const auto& colors = PenColorTable();
    for (int c = 0; c < 256; ++c) {
        const auto i = static_cast<size_t>(c);
        if (Pens[i]) {
            objects_.DeleteObject(Pens[i]);
        }
        if (Brushes[i]) {
            objects_.DeleteObject(Brushes[i]);
        }
        // With pixel widths, pens 1 to 255 are black pens of their width. Pen 0, and every pen
        // without widths, is a hairline in the canvas colour.
        if (UsePenWidths && c > 0) {
            Pens[i] = objects_.CreatePen(platform::gdi::PenStyle::Solid, PixelPenWidths[c - 1],
                                         platform::gdi::Color::Black);
        } else {
            Pens[i] = objects_.CreatePen(platform::gdi::PenStyle::Solid, 0, CanvasColor(colors[i]));
        }
        Brushes[i] = objects_.CreateSolidBrush(CanvasColor(colors[i]));
    }
}

void CDwg::RebuildPens() {
    // Index 0 is skipped, so pen and brush 0 keep their table colour from InstallCallbacks.
    for (size_t c = 1; c < 256; ++c) {
        // The previous band's objects go first: nothing piles up over a sheet.
        if (Pens[c]) {
            objects_.DeleteObject(Pens[c]);
        }
        if (Brushes[c]) {
            objects_.DeleteObject(Brushes[c]);
        }
        const int width = PixelPenWidths ? PixelPenWidths[c - 1] : 0;
        Pens[c] =
            objects_.CreatePen(platform::gdi::PenStyle::Solid, width, platform::gdi::Color::Black);
        Brushes[c] = objects_.CreateSolidBrush(platform::gdi::Color::Black);
    }
}

bool CDwg::Draw(platform::gdi::DeviceContext* dc, int x0, int y0, int x1, int y1, int left, int top,
                int right, int bottom) {
    // UsePenWidths is refreshed because PixelPenWidths may have been set since the last band.
    UsePenWidths = PixelPenWidths ? 1 : 0;
    if (!Handle) {
        return false;
    }
    auto& s = RenderState();
    s.dc = dc;
    s.drawing = Handle;
    s.ignoreConstantWidth = IgnoreConstantWidth;
    s.shxDir = ShxDir;
    s.image.Reset();
    if (dc) {
        dc->SetPolyFillMode(platform::gdi::FillMode::Winding);
    }
    Window[0] = x0, Window[1] = y0, Window[2] = x1, Window[3] = y1;
    // The render state uses this sum to flip y between the device window and the drawing.
    s.flipBase = y0 + y1;

    // The sums are taken in 64 bits, so two large coordinates cannot overflow int. With the Scale
    // example above and the rectangle 0,0 to 10,000,000 by 5,000,000, the view is centred at
    // OriginX+100 and OriginY+50 with size 200 by 100; y is flipped from the top.
    const long long midX = (static_cast<long long>(left) + right) / 2;
    const long long midY = (static_cast<long long>(top) + bottom) / 2;
    View.centerX = static_cast<double>(midX) / Scale + OriginX;
    View.centerY = ExtentHeight / Scale - static_cast<double>(midY) / Scale + OriginY;
    View.width = (static_cast<double>(right) - left) / Scale;
    View.height = (static_cast<double>(bottom) - top) / Scale;
    DwgKitSetupView(Handle, &View, Window);

    RebuildPens();
    s.objects = &objects_;
    s.pens = &Pens;
    s.brushes = &Brushes;
    s.currentColor = 0;
    // The header is read afresh for each band, and attribute display follows NoAttr.
    Header = DwgKitGetHeader(Handle);
    s.fillMode = Header ? Header->fillmode : 1;
    s.header = Header;
    std::copy(Window, Window + 4, s.window);
    s.drawingPath = DrawingPath;
    if (Header) {
        Header->attmode = NoAttr ? 0 : 1;
    }
    // Pen 0 is selected before the regeneration, so the device context starts with a known pen.
    if (dc && Pens[0]) {
        objects_.SelectObject(*dc, Pens[0]);
    }
    const bool regenerated = DwgKitRegenAll(Handle) != 0;
    // The band's context is gone after this call: nothing may draw into it later.
    s.dc = nullptr;
    return regenerated;
}

void CDwg::SetViewMode(int mode) {
    if (!Handle || !Header || mode < 0 || mode > 2) {
        return;
    }
    ViewMode = mode;
    FreeDisplayData(1);
    // Modes 0 and 1 draw tilemode 1 (model space) and mode 2 draws tilemode 0, so the view is
    // freed and regenerated for the new space.
    Header->tilemode = 1;
    DwgKitFreeView(Handle);
    int pair[2] = {0, 0};
    // Limits mode takes the limits as they stand, with a non-positive size becoming 1, and does no
    // measuring.
    if (mode == 1) {
        OriginX = Header->limmin.x;
        OriginY = Header->limmin.y;
        const double w = Header->limmax.x - Header->limmin.x;
        const double h = Header->limmax.y - Header->limmin.y;
        SizeX = w > 0 ? w : 1.0;
        SizeY = h > 0 ? h : 1.0;
        NormaliseFromSize();
        DwgKitRegenView(Handle, &View, Window, pair);
        return;
    }
    if (mode == 2) {
        Header->tilemode = 0;
    }
    DwgKitRegenView(Handle, &View, Window, pair);
    // The header extents are only a starting point here; the measured extents replace them unless
    // the measurement is degenerate.
    HeaderExtents();
    MeasureExtents(false);
    TakeMeasuredExtents(mode == 0);
    NormaliseFromSize();
}

int CDwg::GetUserIntVar(int n) {
    DwgKitHeader* h = Handle ? DwgKitGetHeader(Handle) : nullptr;
    // USERI1 to USERI5 are at indexes 0 to 4; any other n gives 0.
    return h && n >= 0 && n < 5 ? h->useri[n] : 0;
}

double CDwg::GetUserRealVar(int n) {
    DwgKitHeader* h = Handle ? DwgKitGetHeader(Handle) : nullptr;
    return h && n >= 0 && n < 5 ? h->userr[n] : 0.0;
}

double CDwg::GetLtScale() {
    DwgKitHeader* h = Handle ? DwgKitGetHeader(Handle) : nullptr;
    return h ? h->ltscale : 0.0;
}

int CDwg::NewDrawing() {
    Close();
    Handle = DwgKitNewDrawing(nullptr, nullptr, 0, 6);
    Header = Handle ? DwgKitGetHeader(Handle) : nullptr;
    return Handle ? 1 : 0;
}

int CDwg::AddLine(double x1, double y1, double x2, double y2, int colour) {
    if (!Handle) {
        return 0;
    }
    DwgKitHandle block = 0;
    // Lines always go into the model space block. The call fails without a drawing from NewDrawing
    // or an open file.
    if (!DwgKitFindBlock(Handle, "*MODEL_SPACE", &block)) {
        return 0;
    }
    DwgKitEntityList* list = DwgKitGetBlockEntities(Handle, block);
    if (!list) {
        return 0;
    }
    DwgKitEntity rec;
    rec.type = dwgkit::kEntLine;
    if (!DwgKitEntityInit(Handle, &rec, nullptr)) {
        return 0;
    }
    // A negative colour keeps the value set by DwgKitEntityInit, and values above 256 are clamped
    // to 256.
    if (colour >= 0) {
        rec.color = static_cast<std::int16_t>(std::min(colour, 256));
    }
    auto& line = rec.as<dwgkit::LineGeom>();
    line.start = {x1, y1, 0};
    line.end = {x2, y2, 0};
    DwgKitNextHandle(Handle, &rec.handle);
    if (!DwgKitEntityAdd(Handle, list, &rec, nullptr)) {
        return 0;
    }
    DwgKitHeader* h = DwgKitGetHeader(Handle);
    if (h) {
        // The header extents grow to cover the line in x and y; z is kept at 0.
        h->extmin.x = std::min({h->extmin.x, x1, x2});
        h->extmin.y = std::min({h->extmin.y, y1, y2});
        h->extmax.x = std::max({h->extmax.x, x1, x2});
        h->extmax.y = std::max({h->extmax.y, y1, y2});
        h->extmin.z = 0;
        h->extmax.z = 0;
    }
    return 1;
}

int CDwg::SaveAs(const std::string& path, int version, int asDwg) {
    if (!Handle) {
        return 0;
    }
    // Only a toolkit result of exactly 1 counts as success.
    return DwgKitSaveFile(Handle, path.c_str(), asDwg ? 0 : 1, version, 0, 6, 1, 1) == 1 ? 1 : 0;
}

void CDwg::Close() {
    if (!Handle) {
        return;
    }
    if (ViewBuilt) {
        DwgKitFreeView(Handle);
        ViewBuilt = 0;
    }
    // The shared render state drops its pointers to this drawing, so callbacks cannot reach the
    // freed drawing.
    if (RenderState().drawing == Handle) {
        RenderState().drawing = nullptr;
        RenderState().header = nullptr;
    }
    DwgKitFreeDrawing(Handle);
    Handle = nullptr;
    Header = nullptr;
}

void CDwg::FreeDisplayData(int flag) {
    // With flag 0 this does nothing; otherwise the drawing's view-changed mark is cleared.
    if (flag && Handle) {
        DwgKitClearViewChanged(Handle);
    }
}

void CDwg::ApplyLayerList(const CLayerList& list) {
    if (!Handle) {
        return;
    }
    const int count = DwgKitLayerCount(Handle);
    DwgKitLayerRewind(Handle);
    // At most count records are read, and the loop stops early when the toolkit runs out.
    for (int i = 0; i < count; ++i) {
        DwgKitLayerRecord rec;
        if (!DwgKitLayerNext(Handle, &rec)) {
            break;
        }
        const int match = list.Match(rec.name);
        // Layers not in the list keep their state.
        if (match == CLayerList::NotListed) {
            continue;
        }
        int on = 0, frozen = 0, frozenNew = 0, locked = 0;
        DwgKitLayerGetState(Handle, rec.handle, &on, &frozen, &frozenNew, &locked);
        // A listed layer is switched on or off by its match and unfrozen, while its
        // frozen-in-new-viewports and locked states are kept as read.
        DwgKitLayerSetState(Handle, rec.handle, match == CLayerList::SwitchOn ? 1 : 0, 0, frozenNew,
                            locked);
    }
}
