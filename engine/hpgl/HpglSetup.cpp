// Coordinate system: page size, P1/P2, user scaling, rotation and the set-up commands.
#include <algorithm>
#include <cmath>

#include "engine/hpgl/HpglBackend.h"
#include "engine/hpgl/HpglCommands.h"
#include "engine/hpgl/HpglFixed.h"
#include "engine/hpgl/HpglReader.h"
#include "engine/hpgl/HpglUnits.h"

namespace {

constexpr HpglFixed kPageX = 475600000;
constexpr HpglFixed kPageY = 336400000;

void MoveCurrentPoint(HpglState& s) {
    const HpglPlotterPoint p = HpglToPlotter(s, s.pos);
    HpglMoveTo(s, p.x, p.y);
}

HpglPoint PageCorner(const HpglState& s) {
    return s.rotated ? HpglPoint{s.rotPageX, s.rotPageY} : HpglPoint{s.pageX, s.pageY};
}

void P1P2Defaults(HpglState& s) {
    HpglSetP1P2(s, HpglPoint{0, 0}, PageCorner(s));
}

void SetPage(HpglState& s, HpglFixed x, HpglFixed y) {
    s.pageX = x;
    s.pageY = y;
    s.rotPageX = y;
    s.rotPageY = x;
    if (s.rotated) {
        HpglRotationOff(s);
        HpglRotationOn(s);
    }
    P1P2Defaults(s);
}

// Factors and offsets from P1, P2 and the user corners (scaling on).
void ComputeScaling(HpglState& s) {
    const double dpx = static_cast<double>(s.p2.x - s.p1.x);
    const double dpy = static_cast<double>(s.p2.y - s.p1.y);
    if (s.scaleType == 2) {
        // Point factor: sx and sy are kept; P1 shows U1.
    } else {
        s.sx = dpx / static_cast<double>(s.u2.x - s.u1.x);
        s.sy = dpy / static_cast<double>(s.u2.y - s.u1.y);
    }
    if (s.scaleType == 1) {
        // Isotropic: the smaller factor in both directions; the room left over in the
        // other direction is shared by the left and bottom percentages.
        const double f = std::min(std::fabs(s.sx), std::fabs(s.sy));
        s.sx = std::copysign(f, s.sx);
        s.sy = std::copysign(f, s.sy);
        const double restX = dpx - static_cast<double>(s.u2.x - s.u1.x) * s.sx;
        const double restY = dpy - static_cast<double>(s.u2.y - s.u1.y) * s.sy;
        s.ox = s.p1.x + HpglRound32(restX * static_cast<double>(s.isoLeft) / 100000.0) -
               HpglRound32(static_cast<double>(s.u1.x) * s.sx);
        s.oy = s.p1.y + HpglRound32(restY * static_cast<double>(s.isoBottom) / 100000.0) -
               HpglRound32(static_cast<double>(s.u1.y) * s.sy);
        return;
    }
    s.ox = s.p1.x - HpglRound32(static_cast<double>(s.u1.x) * s.sx);
    s.oy = s.p1.y - HpglRound32(static_cast<double>(s.u1.y) * s.sy);
}

void RecomputeScaling(HpglState& s) {
    if (!s.scaling) {
        return;
    }
    const HpglPoint folded = HpglToPlotterRounded(s, s.pos);
    ComputeScaling(s);
    s.pos = HpglFromPlotter(s, folded);
}

// Percent x10000 of the P1-P2 diagonal, as the line pattern keeps it.
void RecomputePattern(HpglState& s) {
    s.patternLength = HpglMulDiv(s.lineLength, s.diagonal) / 100;
}

bool ReadPair(HpglState& s, HpglPoint* p) {
    if (!HpglNumberAhead(s)) {
        return false;
    }
    return HpglParseCoordPair(s, p) != 0;
}

}  // namespace

void HpglScalingOff(HpglState& s) {
    if (s.scaling) {
        s.pos = HpglToPlotterRounded(s, s.pos);
        s.scaling = false;
    }
}

void HpglRotationOn(HpglState& s) {
    if (s.rotated) {
        return;
    }
    const HpglPoint p = HpglToPlotterRounded(s, s.pos);
    s.pos = HpglFromPlotter(s, HpglPoint{s.pageY - p.y, p.x});
    s.rotated = true;
    MoveCurrentPoint(s);
}

void HpglRotationOff(HpglState& s) {
    if (!s.rotated) {
        return;
    }
    const HpglPoint p = HpglToPlotterRounded(s, s.pos);
    s.pos = HpglFromPlotter(s, HpglPoint{p.y, s.pageY - p.x});
    s.rotated = false;
    MoveCurrentPoint(s);
}

void HpglSetP1P2(HpglState& s, HpglPoint p1, HpglPoint p2) {
    // P1 and P2 on one line would leave no scale: P2 moves one plotter unit away.
    if (p2.x == p1.x) {
        p2.x = p1.x + 1000;
    }
    if (p2.y == p1.y) {
        p2.y = p1.y + 1000;
    }
    s.p1 = p1;
    s.p2 = p2;
    HpglFixed angle = 0;
    HpglVectorPolar(HpglPoint{p2.x - p1.x, p2.y - p1.y}, &s.diagonal, &angle);
    RecomputeScaling(s);
    RecomputePattern(s);
}

void HpglDefaultPage(HpglState& s) {
    HpglPenUp(s);
    HpglRotationOff(s);
    s.pos = HpglPoint{0, 0};
    MoveCurrentPoint(s);
    SetPage(s, kPageX, kPageY);
}

void HpglDefaultState(HpglState& s) {
    HpglScalingOff(s);
    s.symbolChar = 0;
    s.lineSolid = true;
    s.relative = false;
    s.fillType = 10000;
    s.fillSpacing = s.diagonal / 100;
    s.fillAngle = 0;
    s.penWidth = 1856;
    s.tickPositive = 5000;
    s.tickNegative = 5000;
    s.charWidth = 2.095;
    s.charHeight = 3.5;
    s.labelDirection = 0;
    s.labelTerminator = 3;
    s.polygonMode = false;
}

void HpglCmdDF(HpglState& s) {
    HpglDefaultState(s);
    HpglEndCommand(s);
}

void HpglCmdIN(HpglState& s) {
    HpglDefaultPage(s);
    HpglDefaultState(s);
    HpglEndCommand(s);
}

void HpglCmdIP(HpglState& s) {
    HpglPoint a, b;
    if (!HpglNumberAhead(s)) {
        P1P2Defaults(s);
    } else if (HpglParseCoordPair(s, &a)) {
        if (ReadPair(s, &b)) {
            HpglSetP1P2(s, a, b);
        } else {
            HpglSetP1P2(s, a, HpglPoint{s.p2.x + (a.x - s.p1.x), s.p2.y + (a.y - s.p1.y)});
        }
    }
    HpglEndCommand(s);
}

void HpglCmdIR(HpglState& s) {
    const HpglPoint page = PageCorner(s);
    auto fromPage = [&](HpglPoint p) {
        return HpglPoint{HpglTrunc32(static_cast<double>(p.x) * page.x * 0.000001),
                         HpglTrunc32(static_cast<double>(p.y) * page.y * 0.000001)};
    };
    HpglPoint a, b;
    if (!HpglNumberAhead(s)) {
        P1P2Defaults(s);
    } else if (HpglParseCoordPair(s, &a)) {
        a = fromPage(a);
        if (ReadPair(s, &b)) {
            HpglSetP1P2(s, a, fromPage(b));
        } else {
            HpglSetP1P2(s, a, HpglPoint{s.p2.x + (a.x - s.p1.x), s.p2.y + (a.y - s.p1.y)});
        }
    }
    HpglEndCommand(s);
}

void HpglCmdIW(HpglState& s) {
    // The window is read but not applied: nothing is clipped.
    HpglPoint a, b;
    if (ReadPair(s, &a)) {
        ReadPair(s, &b);
    }
    HpglEndCommand(s);
}

void HpglCmdPS(HpglState& s) {
    HpglFixed length = 0, width = 0;
    if (!HpglNumberAhead(s) || !HpglParseWhole(s, &length)) {
        SetPage(s, kPageX, kPageY);
    } else {
        if (!HpglNumberAhead(s) || !HpglParseWhole(s, &width)) {
            width = 0;
        }
        HpglFixed x = std::max(length, width), y = std::min(length, width);
        if (y == 0) {
            y = kPageY;
        }
        SetPage(s, x, y);
    }
    HpglEndCommand(s);
}

void HpglCmdRO(HpglState& s) {
    HpglFixed angle = 0;
    if (HpglNumberAhead(s) && !HpglParseNumber(s, &angle)) {
        angle = 0;
    }
    if (angle == 0) {
        HpglRotationOff(s);
    } else if (angle == 90000) {
        HpglRotationOn(s);
    } else {
        HpglWarning(s, "Erroneous rotation angle.");
    }
    HpglEndCommand(s);
}

void HpglCmdSC(HpglState& s) {
    if (!HpglNumberAhead(s)) {
        HpglScalingOff(s);
        HpglEndCommand(s);
        return;
    }
    HpglFixed v[4];
    for (HpglFixed& x : v) {
        if (!HpglNumberAhead(s) || !HpglParseNumber(s, &x)) {
            HpglEndCommand(s);
            return;
        }
    }
    HpglFixed type = 0;
    if (!HpglNumberAhead(s) || !HpglParseWhole(s, &type)) {
        type = 0;
    }
    if (type == 2000) {
        // Point factor: xmin, x factor, ymin, y factor (plotter units per user unit).
        if (v[1] == 0 || v[3] == 0) {
            HpglWarning(s, "Invalid scale parameters.");
            HpglEndCommand(s);
            return;
        }
        const HpglPoint folded = HpglToPlotterRounded(s, s.pos);
        s.scaleType = 2;
        s.u1 = HpglPoint{v[0], v[2]};
        s.sx = static_cast<double>(v[1]) / 1000.0;
        s.sy = static_cast<double>(v[3]) / 1000.0;
        s.u2 = HpglPoint{v[0] + HpglRound32(static_cast<double>(s.p2.x - s.p1.x) / s.sx),
                         v[2] + HpglRound32(static_cast<double>(s.p2.y - s.p1.y) / s.sy)};
        s.scaling = true;
        ComputeScaling(s);
        s.pos = HpglFromPlotter(s, folded);
        HpglEndCommand(s);
        return;
    }
    if (type != 0 && type != 1000) {
        HpglEndCommand(s);
        return;
    }
    if (v[0] == v[1] || v[2] == v[3]) {
        HpglWarning(s, "Invalid scale parameters.");
        HpglEndCommand(s);
        return;
    }
    HpglFixed left = 50000, bottom = 50000;
    if (type == 1000 && HpglNumberAhead(s) && HpglParseNumber(s, &left)) {
        if (!HpglNumberAhead(s) || !HpglParseNumber(s, &bottom)) {
            bottom = 50000;
        }
    }
    const HpglPoint folded = HpglToPlotterRounded(s, s.pos);
    s.scaleType = type == 1000 ? 1 : 0;
    s.isoLeft = std::clamp<HpglFixed>(left, 0, 100000);
    s.isoBottom = std::clamp<HpglFixed>(bottom, 0, 100000);
    s.u1 = HpglPoint{v[0], v[2]};
    s.u2 = HpglPoint{v[1], v[3]};
    s.scaling = true;
    ComputeScaling(s);
    s.pos = HpglFromPlotter(s, folded);
    HpglEndCommand(s);
}
