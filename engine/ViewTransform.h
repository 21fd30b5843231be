// Mapping between a drawing's normalised units and the pixels of a result, and the window
// unit conversions of a job.
#pragma once

class CRaster;

// Integer rectangle: left and top inside, right and bottom the far edges.
struct ViewRect {
    long long left = 0;
    long long top = 0;
    long long right = 0;
    long long bottom = 0;
};

class CViewTransform {
public:
    explicit CViewTransform(CRaster* owner = nullptr) : Owner(owner) {}
    virtual ~CViewTransform() = default;

    // Fits the world rectangle into the device rectangle keeping the aspect ratio (aspect is
    // the width factor of a world unit); the fitted picture is centred along the other axis.
    // Returns false (leaving the transform as it was) for an empty rectangle.
    bool Fit(const ViewRect& device, const ViewRect& world, double aspect);
    // (x / DivX + OffX, y / DivY + OffY), quotients rounded toward zero.
    void ToDevice(long long x, long long y, long long& dx, long long& dy) const;
    // ((x - OffX) x DivX, (y - OffY) x DivY).
    void ToWorld(long long x, long long y, long long& wx, long long& wy) const;

    CRaster* Owner = nullptr;
    long long DivX = 1;
    long long DivY = 1;
    long long OffX = 0;
    long long OffY = 0;
};

// (c / b) x (a / d) x k, k the millimetres of the unit: 1000 for 0 (metres), 25.4 for 2
// (inches), 304.8 for 3 (feet), 1 for 1 (millimetres) and any other value.
double UnitFactor(double a, double b, double c, int unit, double d);
// trunc(x x 10000 / UnitFactor(10000, b, c, unit, d) + 0.5); 0 when the factor is 0.
long long ConvertToDrawingUnits(double x, double b, double c, int unit, double d);
