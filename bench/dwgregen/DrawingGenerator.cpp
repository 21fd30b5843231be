#include "DrawingGenerator.h"

#include <cmath>
#include <random>
#include <string>

namespace dwgregen_bench {

namespace {

using namespace dwgkit;

constexpr double kPi = 3.14159265358979323846;

Entity New(Drawing& d, int type, Handle layer) {
    Entity e;
    e.type = static_cast<std::int16_t>(type);
    ResetGeometry(e);
    e.handle = d.allocHandle();
    e.layer = layer;
    return e;
}

// The block every insert shows: a small part outline with a hole and a centre mark.
void MakePart(Drawing& d) {
    Block* b = d.addBlock("PART");
    const Handle l0 = d.layerHandle("0");
    Entity p = New(d, kEntLwPolyline, l0);
    auto& pl = p.as<LwPolylineGeom>();
    pl.flags = 1;
    for (auto [x, y, bulge] :
         {std::tuple{0.0, 0.0, 0.0}, {8.0, 0.0, 0.4}, {8.0, 5.0, 0.0}, std::tuple{0.0, 5.0, 0.0}})
        pl.vertices.push_back({x, y, 0, 0, bulge});
    b->entities.add(std::move(p));
    Entity c = New(d, kEntCircle, l0);
    c.as<CircleGeom>().center = {4, 2.5, 0};
    c.as<CircleGeom>().radius = 1.5;
    b->entities.add(std::move(c));
    for (int k = 0; k < 2; ++k) {
        Entity l = New(d, kEntLine, l0);
        l.as<LineGeom>().start = {k ? 4.0 : 2.0, k ? 0.5 : 2.5, 0};
        l.as<LineGeom>().end = {k ? 4.0 : 6.0, k ? 4.5 : 2.5, 0};
        b->entities.add(std::move(l));
    }
}

}  // namespace

std::unique_ptr<Drawing> MakeDrawing(std::uint32_t seed, std::size_t entities, double width,
                                     double height) {
    auto d = Drawing::CreateDefault(10);  // AC1024
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, width), uy(0, height), u01(0, 1);
    const Handle layers[3] = {d->layerHandle("GEOMETRY"), d->layerHandle("NOTES"),
                              d->layerHandle("0")};
    TextStyle sans;
    sans.name = "SANS";
    sans.font = "LiberationSans-Regular.ttf";
    sans.handle = d->allocHandle();
    d->styles.add(sans);
    MakePart(*d);
    Block* ms = d->modelSpace();
    for (std::size_t i = 0; i < entities; ++i) {
        const double x = ux(rng), y = uy(rng), s = 2 + 10 * u01(rng), a = 2 * kPi * u01(rng);
        const Handle layer = layers[i % 3];
        switch (i % 40) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
            case 10:
            case 11: {
                Entity e = New(*d, kEntLine, layer);
                e.as<LineGeom>().start = {x, y, 0};
                e.as<LineGeom>().end = {x + s * std::cos(a), y + s * std::sin(a), 0};
                ms->entities.add(std::move(e));
                break;
            }
            case 12:
            case 13:
            case 14: {
                Entity e = New(*d, kEntArc, layer);
                auto& g = e.as<ArcGeom>();
                g.center = {x, y, 0}, g.radius = s / 2;
                g.startAngle = a, g.endAngle = a + kPi * (0.3 + u01(rng));
                ms->entities.add(std::move(e));
                break;
            }
            case 15:
            case 16:
            case 17: {
                Entity e = New(*d, kEntCircle, layer);
                e.as<CircleGeom>().center = {x, y, 0};
                e.as<CircleGeom>().radius = s / 2;
                ms->entities.add(std::move(e));
                break;
            }
            case 18:
            case 19: {
                Entity e = New(*d, kEntEllipse, layer);
                auto& g = e.as<EllipseGeom>();
                g.center = {x, y, 0}, g.majorAxis = {s * std::cos(a), s * std::sin(a), 0};
                g.ratio = 0.3 + 0.6 * u01(rng);
                g.startParam = 0, g.endParam = i % 4 ? 2 * kPi : kPi;
                ms->entities.add(std::move(e));
                break;
            }
            case 20:
            case 21:
            case 22:
            case 23: {
                Entity e = New(*d, kEntLwPolyline, layer);
                auto& g = e.as<LwPolylineGeom>();
                const double w = i % 8 == 0 ? 0.4 : 0;
                g.constantWidth = w;
                for (int k = 0; k < 6; ++k)
                    g.vertices.push_back(
                        {x + k * s / 5, y + (k % 2) * s / 4, w, w, k == 2 ? 0.6 : 0});
                ms->entities.add(std::move(e));
                break;
            }
            case 24:
            case 25: {
                Entity e = New(*d, kEntSpline, layer);
                auto& g = e.as<SplineGeom>();
                g.degree = 3;
                for (int k = 0; k < 6; ++k)
                    g.controlPoints.push_back({x + k * s / 5, y + ((k % 2) ? s / 3 : 0), 0});
                g.knots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
                ms->entities.add(std::move(e));
                break;
            }
            case 26: {
                Entity e = New(*d, kEntSolid, layer);
                auto& g = e.as<QuadGeom>();
                g.corner[0] = {x, y, 0}, g.corner[1] = {x + s / 2, y, 0};
                g.corner[2] = {x, y + s / 3, 0}, g.corner[3] = {x + s / 2, y + s / 3, 0};
                ms->entities.add(std::move(e));
                break;
            }
            case 27:
            case 28:
            case 29:
            case 30: {
                Entity e = New(*d, kEntText, layers[1]);
                auto& g = e.as<TextGeom>();
                g.insert = {x, y, 0}, g.height = 0.5 + s / 20;  // 0.6 to 1.1 units
                g.rotation = i % 3 ? 0 : a;
                g.style = sans.handle;
                g.text = "Part " + std::to_string(i);
                ms->entities.add(std::move(e));
                break;
            }
            case 31:
            case 32:
            case 33:
            case 34: {
                Entity e = New(*d, kEntInsert, layer);
                auto& g = e.as<InsertGeom>();
                g.block = "PART", g.insert = {x, y, 0};
                const double k = 0.5 + u01(rng);
                g.scale = {k, k, 1};
                g.rotation = a;
                ms->entities.add(std::move(e));
                break;
            }
            case 35: {
                // Every other hatch solid, the others ANSI31 at a quarter (45 degrees, 0.79 apart).
                Entity e = New(*d, kEntHatch, layer);
                auto& g = e.as<HatchGeom>();
                HatchPath p;
                p.flags = 1 | 2;
                for (auto [px, py] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.7}, {0.0, 0.7}})
                    p.polyline.push_back({x + px * s / 2, y + py * s / 2, 0, 0, 0});
                g.paths.push_back(std::move(p));
                if (i % 80 == 35) {
                    g.pattern = "ANSI31", g.solid = 0;
                    PatternLine pl;
                    pl.angle = kPi / 4, pl.offsetX = -0.5612660076, pl.offsetY = 0.5612660076;
                    g.patternScale = 0.25;
                    g.patternLines.push_back(pl);
                }
                ms->entities.add(std::move(e));
                break;
            }
            default: {
                Entity e = New(*d, kEntLine, layer);
                e.as<LineGeom>().start = {x, y, 0};
                e.as<LineGeom>().end = {x, y + s, 0};
                ms->entities.add(std::move(e));
                break;
            }
        }
    }
    d->header.extmin = {0, 0, 0};
    d->header.extmax = {width, height, 0};
    return d;
}

}  // namespace dwgregen_bench
