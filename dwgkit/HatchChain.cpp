#include "dwgkit/HatchChain.h"

namespace dwgkit {

bool ReadHatchChain(const BlockChain& boundary, std::int32_t pathCount,
                    std::vector<HatchPath>& paths) {
    ChainReader r(boundary.bytes());
    for (std::int32_t p = 0; p < pathCount; ++p) {
        HatchPath path;
        std::int32_t n = 0;
        if (!r.getLong(path.flags))
            return false;
        if (path.flags & 2) {
            std::uint8_t bulge = 0, closed = 0;
            if (!r.getByte(bulge) || !r.getByte(closed) || !r.getLong(n) || n < 0)
                return false;
            path.hasBulge = bulge != 0;
            path.closed = closed != 0;
            for (std::int32_t k = 0; k < n; ++k) {
                LwVertex v;
                if (!r.getDouble(v.x) || !r.getDouble(v.y))
                    return false;
                if (path.hasBulge && !r.getDouble(v.bulge))
                    return false;
                path.polyline.push_back(v);
            }
        } else {
            if (!r.getLong(n) || n < 0)
                return false;
            for (std::int32_t k = 0; k < n; ++k) {
                std::uint8_t kind = 0;
                if (!r.getByte(kind))
                    return false;
                HatchEdge e;
                e.type = kind;
                std::int16_t ccw = 1;
                bool ok = true;
                switch (kind) {
                    case kHatchChainLine:
                        ok = r.getDouble(e.x0) && r.getDouble(e.y0) && r.getDouble(e.x1) &&
                             r.getDouble(e.y1);
                        break;
                    case kHatchChainArc:
                        ok = r.getDouble(e.x0) && r.getDouble(e.y0) && r.getDouble(e.radius) &&
                             r.getDouble(e.startAngle) && r.getDouble(e.endAngle) &&
                             r.getShort(ccw);
                        break;
                    case kHatchChainEllipse:
                        ok = r.getDouble(e.x0) && r.getDouble(e.y0) && r.getDouble(e.x1) &&
                             r.getDouble(e.y1) && r.getDouble(e.radius) &&
                             r.getDouble(e.startAngle) && r.getDouble(e.endAngle) &&
                             r.getShort(ccw);
                        break;
                    default:
                        ok = false;
                }
                if (!ok)
                    return false;
                e.ccw = ccw != 0;
                path.edges.push_back(std::move(e));
            }
        }
        std::int32_t sources = 0;
        if (!r.getLong(sources) || sources < 0 || !r.skip(static_cast<std::size_t>(sources) * 4)) {
            paths.push_back(std::move(path));
            return false;
        }
        paths.push_back(std::move(path));
    }
    return true;
}

void ReadHatchSeeds(const BlockChain& seeds, std::vector<Vec3>& out) {
    ChainReader r(seeds.bytes());
    Vec3 v;
    while (r.getDouble(v.x) && r.getDouble(v.y)) {
        out.push_back(v);
    }
}

}  // namespace dwgkit
