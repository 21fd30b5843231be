#include "engine/hpgl/HpglUnits.h"

#include "engine/hpgl/HpglFixed.h"

HpglPlotterPoint HpglToPlotter(const HpglState& s, HpglPoint p) {
    if (!s.scaling) {
        return {static_cast<double>(p.x), static_cast<double>(p.y)};
    }
    return {static_cast<double>(p.x) * s.sx + static_cast<double>(s.ox),
            static_cast<double>(p.y) * s.sy + static_cast<double>(s.oy)};
}

HpglPoint HpglToPlotterRounded(const HpglState& s, HpglPoint p) {
    if (!s.scaling) {
        return p;
    }
    return {HpglRound32(static_cast<double>(p.x) * s.sx) + s.ox,
            HpglRound32(static_cast<double>(p.y) * s.sy) + s.oy};
}

HpglPoint HpglFromPlotter(const HpglState& s, HpglPoint plotter) {
    if (!s.scaling) {
        return plotter;
    }
    HpglPoint p;
    p.x = s.sx != 0 ? HpglRound32(static_cast<double>(plotter.x - s.ox) / s.sx) : 0;
    p.y = s.sy != 0 ? HpglRound32(static_cast<double>(plotter.y - s.oy) / s.sy) : 0;
    return p;
}
