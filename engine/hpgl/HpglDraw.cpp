// Drawing commands: pen, plotting, encoded polylines, line type, polygons, rectangles,
// arcs, circles, wedges and the commands whose values are only stored.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/hpgl/HpglBackend.h"
#include "engine/hpgl/HpglCommands.h"
#include "engine/hpgl/HpglFixed.h"
#include "engine/hpgl/HpglReader.h"
#include "engine/hpgl/HpglUnits.h"

namespace {

// A label's backspace: the next character is drawn over the one before.
constexpr int kBackspace = 8;

void MoveCurrentPoint(HpglState& s, HpglPoint p) {
    const HpglPlotterPoint q = HpglToPlotter(s, p);
    HpglMoveTo(s, q.x, q.y);
}

HpglPoint Add(HpglPoint a, HpglPoint b) {
    return {a.x + b.x, a.y + b.y};
}

// The pairs of PU, PD, PA and PR.
void PlotPairs(HpglState& s) {
    HpglPoint p;
    while (HpglNumberAhead(s)) {
        if (!HpglParseCoordPair(s, &p)) {
            break;
        }
        HpglPlotTo(s, s.relative ? Add(s.pos, p) : p);
    }
    HpglEndCommand(s);
}

// One number of an encoded polyline; false when the data is not a number.
bool DecodeNumber(HpglState& s, HpglFixed* out) {
    HpglSkipSeparators(s);
    const bool base32 = s.peBase == 32;
    const int bits = base32 ? 5 : 6;
    const int contLo = 63, contHi = base32 ? 94 : 126;
    const int lastLo = base32 ? 95 : 191, lastHi = base32 ? 126 : 254;
    std::uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const int c = s.lookahead;
        if (c >= contLo && c <= contHi) {
            if (shift > 42) {
                return false;  // more digits than any coordinate needs
            }
            v |= static_cast<std::uint64_t>(c - contLo) << shift;
            shift += bits;
            HpglNextChar(s);
            if (s.lookahead == ';') {
                return false;
            }
        } else if (c >= lastLo && c <= lastHi) {
            if (shift > 42) {
                return false;
            }
            v |= static_cast<std::uint64_t>(c - lastLo) << shift;
            HpglNextChar(s);
            break;
        } else {
            return false;
        }
    }
    const HpglFixed half = static_cast<HpglFixed>(v >> 1);
    const HpglFixed value = ((v & 1) ? -half : half) * 1000;
    *out = value >> s.peFractionBits;
    return true;
}

void FillRectangle(HpglState& s, HpglPoint to) {
    const HpglPoint from = s.pos;
    const HpglPlotterPoint a = HpglToPlotter(s, from);
    const HpglPlotterPoint b = HpglToPlotter(s, to);
    HpglPolygonStart(s);
    HpglMoveTo(s, a.x, a.y);
    HpglDrawTo(s, a.x, b.y);
    HpglDrawTo(s, b.x, b.y);
    HpglDrawTo(s, b.x, a.y);
    HpglDrawTo(s, a.x, a.y);
    HpglPolygonClose(s, false);
    HpglPolygonFill(s);
    HpglMoveTo(s, a.x, a.y);
}

void EdgeRectangle(HpglState& s, HpglPoint to) {
    const HpglPoint from = s.pos;
    const bool wasUp = s.penUp;
    HpglPenDown(s);
    HpglPlotTo(s, HpglPoint{from.x, to.y});
    HpglPlotTo(s, to);
    HpglPlotTo(s, HpglPoint{to.x, from.y});
    HpglPlotTo(s, from);
    if (wasUp) {
        HpglPenUp(s);
    }
}

void Arc(HpglState& s, HpglPoint centre, HpglFixed sweep) {
    HpglFixed radius = 0, start = 0;
    HpglVectorPolar(HpglPoint{s.pos.x - centre.x, s.pos.y - centre.y}, &radius, &start);
    HpglNormaliseArc(&start, &sweep);
    if (!s.penUp) {
        HpglEmitArc(s, centre, radius, sweep);
    } else {
        s.pos = HpglPolarPoint(centre, radius, start + sweep);
        MoveCurrentPoint(s, s.pos);
    }
}

void Wedge(HpglState& s, bool fill) {
    HpglFixed radius = 0, start = 0, sweep = 0;
    if (!HpglNumberAhead(s) || !HpglParseNumber(s, &radius) || !HpglNumberAhead(s) ||
        !HpglParseWhole(s, &start) || !HpglNumberAhead(s) || !HpglParseWhole(s, &sweep)) {
        HpglEndCommand(s);
        return;
    }
    start *= 10;
    sweep *= 10;
    HpglNormaliseArc(&start, &sweep);
    const HpglFixed chord = HpglChordAngle(s, sweep, 40000);
    if (chord > 1200000) {
        HpglWarning(s, "Chord angle out of range.");
        HpglEndCommand(s);
        return;
    }
    const HpglPoint centre = s.pos;
    const HpglFixed step = sweep < 0 ? -chord : chord;
    const HpglFixed n = std::llabs(sweep / chord);
    auto point = [&](HpglFixed a) { return HpglPolarPoint(centre, radius, a); };
    if (fill) {
        const bool wasDown = !s.penUp;
        HpglPolygonStart(s);
        HpglPenUp(s);
        MoveCurrentPoint(s, centre);
        auto drawTo = [&](HpglPoint p) {
            const HpglPlotterPoint q = HpglToPlotter(s, p);
            HpglDrawTo(s, q.x, q.y);
        };
        for (HpglFixed i = 0; i <= n; ++i) {
            drawTo(point(start + i * step));
        }
        if (sweep % step != 0) {
            drawTo(point(start + sweep));
        }
        drawTo(centre);
        HpglPolygonClose(s, false);
        HpglPolygonFill(s);
        s.pos = centre;
        MoveCurrentPoint(s, centre);
        if (wasDown) {
            HpglPenDown(s);
        }
    } else {
        const bool wasUp = s.penUp;
        HpglPenDown(s);
        for (HpglFixed i = 0; i <= n; ++i) {
            HpglPlotTo(s, point(start + i * step));
        }
        if (sweep % step != 0) {
            HpglPlotTo(s, point(start + sweep));
        }
        HpglPlotTo(s, centre);
        if (wasUp) {
            HpglPenUp(s);
        }
    }
    HpglEndCommand(s);
}

// Windows-1252 bytes to UTF-8.
void AppendCp1252(std::string& out, int c) {
    static const char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    unsigned u = static_cast<unsigned>(c);
    if (u >= 0x80 && u < 0xA0) {
        u = kHigh[u - 0x80];
    }
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

void HpglPenUp(HpglState& s) {
    s.penUp = true;
    if (s.out != nullptr) {
        s.out->PenUp();
    }
}

void HpglPenDown(HpglState& s) {
    if (s.penUp) {
        MoveCurrentPoint(s, s.pos);
    }
    s.penUp = false;
}

void HpglPlotTo(HpglState& s, HpglPoint p) {
    if (!s.penUp) {
        if (!s.lineSolid && s.lineType == 0) {
            HpglPenUp(s);
            s.pos = p;
            HpglPenDown(s);
        } else {
            const HpglPlotterPoint q = HpglToPlotter(s, p);
            HpglDrawTo(s, q.x, q.y);
        }
    }
    s.pos = p;
    MoveCurrentPoint(s, p);
}

void HpglCmdSP(HpglState& s) {
    HpglFixed v = 0;
    if (!HpglNumberAhead(s) || !HpglParseNumber(s, &v)) {
        v = 0;
    }
    s.pen = v / 1000;
    HpglEndCommand(s);
}

void HpglCmdPU(HpglState& s) {
    HpglPenUp(s);
    PlotPairs(s);
}

void HpglCmdPD(HpglState& s) {
    HpglPenDown(s);
    PlotPairs(s);
}

void HpglCmdPA(HpglState& s) {
    s.relative = false;
    PlotPairs(s);
}

void HpglCmdPR(HpglState& s) {
    s.relative = true;
    PlotPairs(s);
}

void HpglCmdPE(HpglState& s) {
    const bool savedRelative = s.relative;
    s.relative = true;
    s.peFractionBits = 0;
    s.peBase = 64;
    bool first = true;
    while (s.lookahead != ';' && s.lookahead != -1) {
        HpglSkipSeparators(s);
        const int c = s.lookahead;
        if (c == ';' || c == -1) {
            break;
        }
        HpglFixed v = 0;
        if (c == '7') {
            s.peBase = 32;
            HpglNextChar(s);
        } else if (c == ':') {
            HpglNextChar(s);
            if (!DecodeNumber(s, &v)) {
                break;
            }
            s.pen = v / 1000;
        } else if (c == '<') {
            HpglNextChar(s);
            HpglPenUp(s);
            first = false;
        } else if (c == '=') {
            HpglNextChar(s);
            s.relative = false;
        } else if (c == '>') {
            HpglNextChar(s);
            if (!DecodeNumber(s, &v)) {
                break;
            }
            // Fraction bits beyond what a coordinate holds are cut to that.
            s.peFractionBits = std::clamp<HpglFixed>(v / 1000, 0, 52);
        } else {
            HpglPoint p;
            if (!DecodeNumber(s, &p.x) || !DecodeNumber(s, &p.y)) {
                break;
            }
            if (s.relative) {
                p = Add(s.pos, p);
            }
            if (first) {
                HpglPenDown(s);
                first = false;
            }
            HpglPlotTo(s, p);
            HpglPenDown(s);
            s.relative = true;
        }
    }
    HpglEndCommand(s);
    s.relative = savedRelative;
}

void HpglCmdLT(HpglState& s) {
    HpglFixed type = 0, length = 0;
    if (!HpglNumberAhead(s) || !HpglParseWhole(s, &type)) {
        s.lineSolid = true;
        s.lineLength = 40000;
    } else {
        const bool hasLength =
            HpglNumberAhead(s) && HpglParseWhole(s, &length) && length > 0 && length < 1280000;
        const bool same = !s.lineSolid && s.lineType == type;
        if (!(same && !hasLength)) {
            s.lineSolid = false;
            s.lineType = type;
            s.lineLength = hasLength ? length : 40000;
        }
    }
    s.patternLength = HpglMulDiv(s.lineLength, s.diagonal) / 100;
    HpglEndCommand(s);
}

void HpglCmdSM(HpglState& s) {
    const int c = s.lookahead;
    if (c > ' ' && c != ';' && c != -1) {
        s.symbolChar = c;
        HpglNextChar(s);
    } else {
        s.symbolChar = 0;
    }
    HpglEndCommand(s);
}

void HpglCmdPM(HpglState& s) {
    HpglFixed mode = 0;
    if (!HpglNumberAhead(s) || !HpglParseWhole(s, &mode)) {
        mode = 0;
    }
    if (mode == 0) {
        HpglPolygonStart(s);
    } else if (mode == 1000) {
        HpglPolygonClose(s, true);
    } else if (mode == 2000) {
        HpglPolygonClose(s, false);
    }
    HpglEndCommand(s);
}

void HpglCmdFP(HpglState& s) {
    HpglFixed rule = 0;
    if (HpglNumberAhead(s)) {
        HpglParseWhole(s, &rule);
    }
    HpglPolygonClose(s, false);
    HpglPolygonFill(s);
    HpglEndCommand(s);
}

void HpglCmdEP(HpglState& s) {
    HpglPolygonClose(s, false);
    HpglPolygonEdges(s);
    HpglEndCommand(s);
}

void HpglCmdPG(HpglState& s) {
    HpglNewPage(s, false);
    HpglEndCommand(s);
}

void HpglCmdPW(HpglState& s) {
    HpglFixed w = 0;
    if (!HpglNumberAhead(s)) {
        s.penWidth = 1856;
    } else if (HpglParseNumber(s, &w)) {
        if (w >= 64 && w <= 50000) {
            s.penWidth = w;
        } else {
            HpglWarning(s, "Illegal pen thickness.");
        }
    }
    HpglEndCommand(s);
}

void HpglCmdFT(HpglState& s) {
    HpglFixed v = 0;
    if (HpglNumberAhead(s) && HpglParseWhole(s, &v)) {
        s.fillType = v;
        if (HpglNumberAhead(s) && HpglParseNumber(s, &v)) {
            s.fillSpacing = v == 0 ? 40 * s.penWidth : v;
            if (HpglNumberAhead(s) && HpglParseNumber(s, &v)) {
                s.fillAngle = v;
            }
        }
    } else {
        s.fillType = 10000;
        s.fillSpacing = s.diagonal / 100;
        s.fillAngle = 0;
    }
    HpglEndCommand(s);
}

void HpglCmdRA(HpglState& s) {
    HpglPoint p;
    if (HpglNumberAhead(s) && HpglParseCoordPair(s, &p)) {
        FillRectangle(s, p);
    }
    HpglEndCommand(s);
}

void HpglCmdRR(HpglState& s) {
    HpglPoint p;
    if (HpglNumberAhead(s) && HpglParseCoordPair(s, &p)) {
        FillRectangle(s, Add(s.pos, p));
    }
    HpglEndCommand(s);
}

void HpglCmdEA(HpglState& s) {
    HpglPoint p;
    if (HpglNumberAhead(s) && HpglParseCoordPair(s, &p)) {
        EdgeRectangle(s, p);
    }
    HpglEndCommand(s);
}

void HpglCmdER(HpglState& s) {
    HpglPoint p;
    if (HpglNumberAhead(s) && HpglParseCoordPair(s, &p)) {
        EdgeRectangle(s, Add(s.pos, p));
    }
    HpglEndCommand(s);
}

void HpglCmdAA(HpglState& s) {
    HpglPoint c;
    HpglFixed sweep = 0;
    if (HpglNumberAhead(s) && HpglParseCoordPair(s, &c) && HpglNumberAhead(s) &&
        HpglParseNumber(s, &sweep)) {
        sweep *= 10;
        HpglChordAngle(s, sweep, 0);
        Arc(s, c, sweep);
    }
    HpglEndCommand(s);
}

void HpglCmdAR(HpglState& s) {
    HpglPoint d;
    HpglFixed sweep = 0;
    if (HpglNumberAhead(s) && HpglParseCoordPair(s, &d) && HpglNumberAhead(s) &&
        HpglParseWhole(s, &sweep)) {
        sweep *= 10;
        HpglChordAngle(s, sweep, 0);
        Arc(s, Add(s.pos, d), sweep);
    }
    HpglEndCommand(s);
}

void HpglCmdCI(HpglState& s) {
    HpglFixed radius = 0;
    if (HpglNumberAhead(s) && HpglParseNumber(s, &radius)) {
        HpglChordAngle(s, kHpglFullTurn, 0);
        const HpglPoint centre = s.pos;
        const bool wasDown = !s.penUp;
        HpglPenUp(s);
        HpglEmitArc(s, centre, radius, kHpglFullTurn);
        HpglPlotTo(s, centre);
        if (wasDown) {
            HpglPenDown(s);
        }
    }
    HpglEndCommand(s);
}

void HpglCmdWG(HpglState& s) {
    Wedge(s, true);
}

void HpglCmdEW(HpglState& s) {
    Wedge(s, false);
}

void HpglCmdTL(HpglState& s) {
    HpglFixed pos = 5000, neg = 5000;
    if (HpglNumberAhead(s) && HpglParseWhole(s, &pos)) {
        neg = 0;
        if (HpglNumberAhead(s) && !HpglParseWhole(s, &neg)) {
            neg = 0;
        }
    } else {
        pos = 5000;
    }
    s.tickPositive = pos;
    s.tickNegative = neg;
    HpglEndCommand(s);
}

void HpglCmdXT(HpglState& s) {
    HpglEndCommand(s);
}

void HpglCmdYT(HpglState& s) {
    HpglEndCommand(s);
}

void HpglCmdDI(HpglState& s) {
    HpglFixed run = 0, rise = 0;
    if (HpglNumberAhead(s) && HpglParseNumber(s, &run) && HpglNumberAhead(s) &&
        HpglParseNumber(s, &rise)) {
        s.labelDirection = std::atan2(static_cast<double>(rise), static_cast<double>(run));
    } else {
        s.labelDirection = 0;
    }
    HpglEndCommand(s);
}

void HpglCmdDT(HpglState& s) {
    const int c = s.lookahead;
    if (c == ';' || c == '\n' || c == '\r' || c == -1) {
        s.labelTerminator = 3;
    } else {
        s.labelTerminator = c;
        HpglNextChar(s);
    }
    HpglEndCommand(s);
}

void HpglCmdSI(HpglState& s) {
    HpglFixed w = 0, h = 0;
    if (HpglNumberAhead(s) && HpglParseNumber(s, &w) && HpglNumberAhead(s) &&
        HpglParseNumber(s, &h)) {
        s.charWidth = static_cast<double>(w) * 0.01;
        s.charHeight = static_cast<double>(h) * 0.01;
    }
    HpglEndCommand(s);
}

void HpglCmdLB(HpglState& s) {
    std::string text;
    int count = 0;
    int cells = 0;  // character cells the label advances: a backspace moves back one
    while (count < 255 && s.lookahead != -1 && s.lookahead != s.labelTerminator) {
        const int c = HpglNextChar(s);
        AppendCp1252(text, c);
        cells += c == kBackspace ? -1 : 1;
        ++count;
    }
    HpglNextChar(s);  // the terminator, or the 256th character of a long label
    if (count > 0 && s.out != nullptr) {
        s.out->Text(s.cur, text, s.charHeight, "MS Gothic", s.labelDirection, 400, false,
                    HpglPenIndex(s.pen));
        ++s.entities;
    }
    const double advance = cells * s.charWidth;
    s.cur.x += advance * std::cos(s.labelDirection);
    s.cur.y += advance * std::sin(s.labelDirection);
    s.cur.z = 0;
    HpglSetPositionFromPoint(s);
    HpglEndCommand(s);
}
