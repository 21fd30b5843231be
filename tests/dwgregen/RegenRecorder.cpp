#include "RegenRecorder.h"

#include <cmath>

namespace dwgregen_test {

namespace {
Recorded* g_rec = nullptr;
int g_penX = 0, g_penY = 0;
}  // namespace

double Seg::length() const {
    return std::hypot(static_cast<double>(x1 - x0), static_cast<double>(y1 - y0));
}

std::vector<double> Recorded::runLengths() const {
    // Rebuilt from segment continuity: a run ends where the next segment does not start
    // at the previous end.
    std::vector<double> out;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        if (i == 0 || segs[i].x0 != segs[i - 1].x1 || segs[i].y0 != segs[i - 1].y1)
            out.push_back(0);
        out.back() += segs[i].length();
    }
    return out;
}

Recorded Record(dwgkit::Drawing& d, double cx, double cy, double w, double h, int size,
                const dwgkit::RegenOptions& opt, bool fills) {
    Recorded rec;
    g_rec = &rec;
    dwgkit::RegenCallbacks cb;
    cb.moveTo = [](int x, int y) {
        g_penX = x, g_penY = y;
        ++g_rec->moves;
    };
    cb.lineTo = [](int x, int y) {
        g_rec->segs.push_back({g_penX, g_penY, x, y});
        g_penX = x, g_penY = y;
    };
    cb.polygon = [](int first, int last, const int* p) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i) {
            v.push_back(p[2 * i]);
            v.push_back(p[2 * i + 1]);
        }
        g_rec->polygons.push_back(std::move(v));
    };
    if (fills) {
        cb.fill = [](const int* counts, int rings, const int* p, int flags) {
            Recorded::Fill f;
            f.flags = flags;
            for (int r = 0; r < rings; ++r) {
                f.rings.emplace_back(p, p + 2 * counts[r]);
                p += 2 * counts[r];
            }
            g_rec->fills.push_back(std::move(f));
        };
    }
    dwgkit::RegenView view;
    view.centerX = cx, view.centerY = cy, view.width = w, view.height = h;
    view.window[2] = size, view.window[3] = size;
    dwgkit::Regenerate(d, view, cb, opt);
    g_rec = nullptr;
    return rec;
}

dwgkit::Handle AddLinetype(dwgkit::Drawing& d, const char* name, std::vector<double> dashes) {
    dwgkit::Linetype lt;
    lt.name = name;
    lt.handle = d.allocHandle();
    for (double x : dashes)
        lt.patternLength += std::fabs(x);
    lt.dashes = std::move(dashes);
    d.linetypes.add(lt);
    return lt.handle;
}

dwgkit::Entity& AddEntity(dwgkit::Drawing& d, int type, const char* block) {
    dwgkit::Entity e;
    e.type = static_cast<std::int16_t>(type);
    e.handle = d.allocHandle();
    e.layer = d.layerHandle("0");
    dwgkit::ResetGeometry(e);
    return d.findBlock(block)->entities.add(std::move(e));
}

}  // namespace dwgregen_test
