// Dash patterns of linetypes walked along a chain of segments: the pattern runs on from
// one segment to the next until the walker is restarted.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace dwgkit {

class DashWalker {
public:
    // Emitted for each dash (x0, y0, x1, y1); a dot has equal ends.
    using Emit = std::function<void(double, double, double, double)>;

    // lengths: positive dash, negative gap, zero dot, already scaled. maxPieces bounds what
    // one walker emits; past it the rest is drawn solid.
    DashWalker(std::vector<double> lengths, std::size_t maxPieces);

    // Whether the pattern draws anything other than a solid line.
    bool dashed() const { return dashed_; }
    // Starts the pattern afresh (next segment begins with the first element).
    void restart();
    void walk(double x0, double y0, double x1, double y1, const Emit& emit);

private:
    std::vector<double> len_;
    bool dashed_ = false;
    std::size_t index_ = 0, pieces_ = 0, maxPieces_;
    double left_ = 0;  // what remains of the current element
};

// Scaled pattern lengths of a linetype's dashes; empty when the pattern is solid or too
// fine to show (shorter than minTotal in all).
std::vector<double> ScaledDashes(const std::vector<double>& dashes, double scale, double minTotal);

}  // namespace dwgkit
