#include "engine/ViewTransform.h"

#include <algorithm>
#include <cmath>

namespace {

long long RoundHalfUp(double v) {
    return static_cast<long long>(std::trunc(v + 0.5));
}

}  // namespace

bool CViewTransform::Fit(const ViewRect& device, const ViewRect& world, double aspect) {
    const long long dW = device.right - device.left;
    const long long dH = device.bottom - device.top;
    const long long wW = world.right - world.left;
    const long long wH = world.bottom - world.top;
    if (dW <= 0 || dH <= 0 || wW <= 0 || wH <= 0 || !(aspect > 0) || !std::isfinite(aspect)) {
        return false;
    }
    long long divX = 0;
    long long divY = 0;
    if (static_cast<double>(dH) / static_cast<double>(dW) <
        (static_cast<double>(wH) / static_cast<double>(wW)) / aspect) {
        // The world is relatively taller: its height fills the device.
        divY = std::max(1LL, RoundHalfUp(static_cast<double>(wH) / static_cast<double>(dH)));
        divX = std::max(1LL, RoundHalfUp(static_cast<double>(divY) / aspect));
        OffY = -(world.top / divY);
        OffX = (device.right - wW / divX - device.left) / 2 - world.left / divX;
    } else {
        divX =
            std::max(1LL, RoundHalfUp(static_cast<double>(wW) * aspect / static_cast<double>(dW)));
        divY = std::max(1LL, RoundHalfUp(static_cast<double>(divX) * aspect));
        OffX = -(world.left / divX);
        OffY = (device.bottom - wH / divY - device.top) / 2 - world.top / divY;
    }
    DivX = divX;
    DivY = divY;
    return true;
}

void CViewTransform::ToDevice(long long x, long long y, long long& dx, long long& dy) const {
    dx = x / DivX + OffX;
    dy = y / DivY + OffY;
}

void CViewTransform::ToWorld(long long x, long long y, long long& wx, long long& wy) const {
    wx = (x - OffX) * DivX;
    wy = (y - OffY) * DivY;
}

double UnitFactor(double a, double b, double c, int unit, double d) {
    double k = 1.0;
    switch (unit) {
        case 0:
            k = 1000.0;
            break;
        case 2:
            k = 25.4;
            break;
        case 3:
            k = 304.8;
            break;
        default:
            k = 1.0;
            break;
    }
    return (c / b) * (a / d) * k;
}

long long ConvertToDrawingUnits(double x, double b, double c, int unit, double d) {
    const double f = UnitFactor(10000.0, b, c, unit, d);
    if (f == 0 || !std::isfinite(f)) {
        return 0;
    }
    const double v = x * 10000.0 / f + 0.5;
    if (!std::isfinite(v) || std::fabs(v) > 9e18) {
        return 0;
    }
    return static_cast<long long>(std::trunc(v));
}
