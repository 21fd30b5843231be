#include "dwgkit/LinetypeDash.h"

#include <cmath>

namespace dwgkit {

std::vector<double> ScaledDashes(const std::vector<double>& dashes, double scale, double minTotal) {
    std::vector<double> out;
    if (!(std::isfinite(scale) && scale > 0))
        return out;
    double total = 0;
    bool gap = false;
    for (double d : dashes) {
        if (!std::isfinite(d))
            return {};
        total += std::fabs(d) * scale;
        gap |= d <= 0;
        out.push_back(d * scale);
    }
    // Only dashes, or a pattern shorter than a pixel: a solid line looks the same.
    if (!gap || !(total > minTotal) || !std::isfinite(total))
        out.clear();
    return out;
}

DashWalker::DashWalker(std::vector<double> lengths, std::size_t maxPieces)
    : len_(std::move(lengths)), maxPieces_(maxPieces) {
    double total = 0;
    for (double d : len_)
        total += std::fabs(d);
    dashed_ = !len_.empty() && total > 0;
    restart();
}

void DashWalker::restart() {
    index_ = 0;
    left_ = len_.empty() ? 0 : std::fabs(len_[0]);
}

void DashWalker::walk(double x0, double y0, double x1, double y1, const Emit& emit) {
    const double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
    if (!dashed_ || pieces_ >= maxPieces_) {
        emit(x0, y0, x1, y1);
        return;
    }
    if (!(length > 0))
        return;
    const double ux = dx / length, uy = dy / length;
    double t = 0;
    while (t < length) {
        if (pieces_ >= maxPieces_) {
            emit(x0 + ux * t, y0 + uy * t, x1, y1);
            return;
        }
        const double element = len_[index_];
        if (element == 0) {
            // A dot: a point-sized dash where the pattern stands.
            emit(x0 + ux * t, y0 + uy * t, x0 + ux * t, y0 + uy * t);
            ++pieces_;
            left_ = 0;
        } else {
            const double step = std::fmin(left_, length - t);
            if (element > 0) {
                emit(x0 + ux * t, y0 + uy * t, x0 + ux * (t + step), y0 + uy * (t + step));
                ++pieces_;
            }
            t += step;
            left_ -= step;
        }
        if (left_ <= 1e-12 * (1 + length)) {
            index_ = (index_ + 1) % len_.size();
            left_ = std::fabs(len_[index_]);
        }
    }
}

}  // namespace dwgkit
