// CDwg: one drawing of the drawing toolkit, prepared for rendering. It opens a DWG or DXF
// file, adopts a drawing built in memory or starts an empty one; normalises the drawing's
// extents to 10,000,000 units on the longer side; switches between model space extents,
// limits and paper space; applies a job's layer list; answers the drawing variables the
// server's rules read; and draws any rectangle of the drawing into a device context.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "dwgkit/DwgKit.h"
#include "platform/gdi/Canvas.h"

class CLayerList;

class CDwg {
public:
    static constexpr const char* kClassName = "CDwg";
    static CDwg* CreateObject() { return new CDwg(); }

    // No drawing.
    CDwg();
    // Opens a DWG or DXF file; it opened when Handle is set. preparedCopy, when given, is a
    // temporary copy to read from and delete with this object.
    CDwg(int viewMode, const std::string& path, const std::string& shxDir,
         const std::string* preparedCopy, const CLayerList* layers, int enlarge, int extentsPass,
         int ignoreConstantWidth, int noAttr);
    // Takes over a drawing built in memory (it is freed with this object).
    CDwg(int viewMode, const std::string& path, const std::string& shxDir, DwgKitDrawing* drawing,
         const CLayerList* layers, int enlarge);
    ~CDwg();
    CDwg(const CDwg&) = delete;
    CDwg& operator=(const CDwg&) = delete;

    // Draws the source rectangle (normalised units, y down from the top) into the device
    // rectangle of dc; without dc the drawing is only regenerated (measuring). false when
    // the regeneration failed (too complex, out of memory, stopped).
    bool Draw(platform::gdi::DeviceContext* dc, int x0, int y0, int x1, int y1, int left, int top,
              int right, int bottom);
    // 0 model space extents, 1 limits, 2 paper space; other values are refused.
    void SetViewMode(int mode);
    std::pair<int, int> GetExtents() const { return {ExtentWidth, ExtentHeight}; }
    // USERI1..5 (n = 0..4), USERR1..5 and LTSCALE, read afresh from the drawing; 0 when
    // there is no drawing or n is out of range.
    int GetUserIntVar(int n);
    double GetUserRealVar(int n);
    double GetLtScale();

    // An empty drawing for the Calcomp reader; whether one was made.
    int NewDrawing();
    // Adds a LINE (colour < 0: by layer) and grows the extents; 1 or 0.
    int AddLine(double x1, double y1, double x2, double y2, int colour);
    // Writes the drawing (asDwg set: DWG, else ASCII DXF); 1 on success.
    int SaveAs(const std::string& path, int version, int asDwg);
    // Releases view data and drawing.
    void Close();
    void FreeDisplayData(int flag);
    void ApplyLayerList(const CLayerList& list);

    // Pens and brushes of colour indices 1..255 for the next band: black, pen widths from
    // PixelPenWidths (0 without). The previous ones are deleted first.
    void RebuildPens();
    const platform::gdi::ObjectTable& Objects() const { return objects_; }

    int IgnoreConstantWidth = 0;
    int NoAttr = 0;
    int ViewBuilt = 0;
    std::string LocalCopy;
    std::string DrawingPath;
    int ExtentWidth = 0;
    int ExtentHeight = 0;
    double Scale = 1.0;
    DwgKitDrawing* Handle = nullptr;
    int ViewMode = 0;
    DwgKitView View;
    double OriginX = 0;
    double OriginY = 0;
    double SizeX = 0;
    double SizeY = 0;
    std::array<platform::gdi::GdiHandle, 256> Pens{};
    std::array<platform::gdi::GdiHandle, 256> Brushes{};
    DwgKitHeader* Header = nullptr;
    int Window[4] = {0, 0, 10000, 10000};
    std::string ShxDir;
    int UsePenWidths = 0;
    const int* PixelPenWidths = nullptr;  // 255 widths in pixels, pen n at n - 1

private:
    void InstallCallbacks();
    void InstallDrawingCallbacks();
    // Steps after the drawing is there (shared by both constructors).
    void Prepare(int viewMode, const CLayerList* layers, int enlarge, int extentsPass);
    void HeaderExtents();
    // Regenerates the drawing to measure what it draws (first: its first regeneration);
    // false when the regeneration failed.
    bool MeasureExtents(bool first);
    // The measured extents into Origin and Size, the header's as fallback.
    void TakeMeasuredExtents(bool model);
    void NormaliseFromSize();

    platform::gdi::ObjectTable objects_;
};
