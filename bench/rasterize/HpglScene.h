// A seeded generator of large HPGL plots on a 44 x 34 inch sheet, everything inside the
// sheet: polylines, circles, short arcs and labels (scene A), and filled polygons besides
// (scene B). The same plot can be made at a smaller linear size (every coordinate and size
// scaled) and with more elements of each kind.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace rasterize_bench {

// Plotter units: 40 a millimetre.
constexpr int kSheetW = 44704;  // 44 inch
constexpr int kSheetH = 34544;  // 34 inch

struct SceneCounts {
    int polylines = 4000;  // up to 12 points each
    int circles = 1500;
    int arcs = 1500;  // short arcs
    int labels = 800;
    int polygons = 0;  // filled, up to 10 x 10 cm
};

inline SceneCounts SceneA() {
    return SceneCounts{};
}
inline SceneCounts SceneB() {
    SceneCounts c;
    c.polygons = 300;
    return c;
}
// times as many elements of each kind
inline SceneCounts Times(SceneCounts c, int times) {
    c.polylines *= times;
    c.circles *= times;
    c.arcs *= times;
    c.labels *= times;
    c.polygons *= times;
    return c;
}

class SceneWriter {
public:
    // size: the linear size of the plot against the 44 x 34 inch sheet (0.5: 22 x 17 inch).
    explicit SceneWriter(std::uint32_t seed, double size = 1.0) : rng_(seed), size_(size) {}

    std::string Write(const SceneCounts& c) {
        out_.clear();
        out_ += "IN;SP1;";
        // The sheet's edge, so both renderers size the result alike.
        const long w = S(kSheetW), h = S(kSheetH);
        out_ += "PU0,0;PD" + P(w, 0) + "," + P(w, h) + "," + P(0, h) + ",0,0;PU;\n";
        for (int i = 0; i < c.polylines; ++i) {
            Polyline();
        }
        for (int i = 0; i < c.circles; ++i) {
            Circle();
        }
        for (int i = 0; i < c.arcs; ++i) {
            Arc();
        }
        for (int i = 0; i < c.labels; ++i) {
            Label();
        }
        for (int i = 0; i < c.polygons; ++i) {
            Polygon();
        }
        out_ += "PU;SP0;\n";
        return out_;
    }

private:
    // A coordinate or size of the full-size plot at this plot's size.
    long S(double v) const { return std::lround(v * size_); }
    std::string P(double x, double y) const {
        return std::to_string(S(x)) + "," + std::to_string(S(y));
    }
    // A whole number in [lo, hi].
    int Uniform(int lo, int hi) {
        return lo + static_cast<int>(rng_() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    void Pen() { out_ += "SP" + std::to_string(Uniform(1, 8)) + ";"; }
    void Polyline() {
        Pen();
        int x = Uniform(0, kSheetW);
        int y = Uniform(0, kSheetH);
        out_ += "PU" + P(x, y) + ";PD";
        const int n = Uniform(2, 12);
        for (int k = 1; k < n; ++k) {
            x = std::clamp(x + Uniform(-2000, 2000), 0, kSheetW);
            y = std::clamp(y + Uniform(-2000, 2000), 0, kSheetH);
            if (k > 1) {
                out_ += ',';
            }
            out_ += P(x, y);
        }
        out_ += ";PU;\n";
    }
    void Circle() {
        Pen();
        const int r = Uniform(100, 2000);
        out_ += "PU" + P(Uniform(r, kSheetW - r), Uniform(r, kSheetH - r)) + ";CI" +
                std::to_string(S(r)) + ";PU;\n";
    }
    void Arc() {
        Pen();
        const int r = Uniform(100, 2000);
        const int cx = Uniform(r, kSheetW - r);
        const int cy = Uniform(r, kSheetH - r);
        const double a = Uniform(0, 359) * 3.14159265358979 / 180;
        const double sx = std::round(cx + r * std::cos(a));
        const double sy = std::round(cy + r * std::sin(a));
        out_ += "PU" + P(sx, sy) + ";PD;AA" + P(cx, cy) + "," + std::to_string(Uniform(10, 90)) +
                ";PU;\n";
    }
    void Label() {
        Pen();
        static const char* kWords[] = {"PLAN",  "SECTION A-A", "DETAIL 7",    "SCALE 1:50",
                                       "REV C", "GRID 12",     "LEVEL +3.20", "NORTH"};
        out_ += "PU" + P(Uniform(0, kSheetW - 4000), Uniform(0, kSheetH - 400)) + ";LB" +
                kWords[Uniform(0, 7)] + "\x03;\n";
    }
    void Polygon() {
        Pen();
        const int half = Uniform(400, 2000);  // at most 10 x 10 cm
        const int cx = Uniform(half, kSheetW - half);
        const int cy = Uniform(half, kSheetH - half);
        const int n = Uniform(3, 8);
        out_ += "PU";
        for (int k = 0; k <= n; ++k) {
            const double a = 2 * 3.14159265358979 * (k % n) / n;
            const double x = std::round(cx + half * std::cos(a));
            const double y = std::round(cy + half * std::sin(a));
            out_ += P(x, y) + (k == 0 ? ";PM0;PD" : (k < n ? "," : ";PM2;FP;EP;PU;\n"));
        }
    }

    std::mt19937 rng_;
    double size_;
    std::string out_;
};

}  // namespace rasterize_bench
