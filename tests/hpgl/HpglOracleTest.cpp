// Plots converted into drawings and drawn onto the canvas, compared with hp2xx's rendering
// of the same files: after a two-pixel dilation at least 90 % of either image's black
// pixels fall on the other's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "dwgkit/DwgKit.h"
#include "engine/hpgl/HpglConvert.h"
#include "platform/gdi/Canvas.h"

namespace {

namespace gdi = platform::gdi;
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> black;  // 1 = black
    unsigned char at(int x, int y) const { return black[static_cast<std::size_t>(y) * w + x]; }
};

bool ReadPbm(const std::string& path, Image* img) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    f >> magic;
    if (magic != "P4") {
        return false;
    }
    auto skip = [&] {
        for (;;) {
            int c = f.peek();
            if (c == '#') {
                std::string line;
                std::getline(f, line);
            } else if (std::isspace(c)) {
                f.get();
            } else {
                return;
            }
        }
    };
    skip();
    f >> img->w;
    skip();
    f >> img->h;
    f.get();
    if (!f || img->w <= 0 || img->h <= 0 || img->w > 20000 || img->h > 20000) {
        return false;
    }
    const int rowBytes = (img->w + 7) / 8;
    std::vector<unsigned char> row(rowBytes);
    img->black.assign(static_cast<std::size_t>(img->w) * img->h, 0);
    for (int y = 0; y < img->h; ++y) {
        f.read(reinterpret_cast<char*>(row.data()), rowBytes);
        for (int x = 0; x < img->w; ++x) {
            img->black[static_cast<std::size_t>(y) * img->w + x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return static_cast<bool>(f);
}

Image Crop(const Image& in) {
    int x0 = in.w, y0 = in.h, x1 = -1, y1 = -1;
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            if (in.at(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    Image out;
    if (x1 < 0) {
        return out;
    }
    out.w = x1 - x0 + 1;
    out.h = y1 - y0 + 1;
    out.black.resize(static_cast<std::size_t>(out.w) * out.h);
    for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
            out.black[static_cast<std::size_t>(y) * out.w + x] = in.at(x0 + x, y0 + y);
        }
    }
    return out;
}

// Square dilation by r pixels (separable).
Image Dilate(const Image& in, int r) {
    Image tmp = in, out = in;
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            unsigned char v = 0;
            for (int d = -r; d <= r && !v; ++d) {
                const int xx = x + d;
                v = xx >= 0 && xx < in.w && in.at(xx, y);
            }
            tmp.black[static_cast<std::size_t>(y) * in.w + x] = v;
        }
    }
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            unsigned char v = 0;
            for (int d = -r; d <= r && !v; ++d) {
                const int yy = y + d;
                v = yy >= 0 && yy < in.h && tmp.at(x, yy);
            }
            out.black[static_cast<std::size_t>(y) * in.w + x] = v;
        }
    }
    return out;
}

// Share of a's black pixels that fall on b's (dilated) black pixels.
double Covered(const Image& a, const Image& bDilated) {
    long total = 0, hit = 0;
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            if (a.at(x, y)) {
                ++total;
                hit += x < bDilated.w && y < bDilated.h && bDilated.at(x, y);
            }
        }
    }
    return total ? static_cast<double>(hit) / total : 0;
}

// Draws the drawing's lines, polylines, arcs, circles and fills (texts left out).
Image Render(DwgKitDrawing* d, double dpi) {
    const double s = dpi / 25.4;
    const auto& hdr = *DwgKitGetHeader(d);
    const double minX = hdr.extmin.x, maxY = hdr.extmax.y;
    const int w = static_cast<int>((hdr.extmax.x - minX) * s) + 8;
    const int h = static_cast<int>((maxY - hdr.extmin.y) * s) + 8;
    gdi::Bitmap bmp(w, h);
    gdi::DeviceContext dc(&bmp);
    dc.SelectPen(gdi::Pen{gdi::PenStyle::Solid, 1, gdi::Color::Black});
    dc.SelectBrush(gdi::Brush{gdi::BrushStyle::Solid, gdi::Color::Black});
    dc.SetPolyFillMode(gdi::FillMode::Alternate);
    auto px = [&](double x, double y) {
        return gdi::Point{static_cast<int32_t>(std::lround((x - minX) * s)) + 4,
                          static_cast<int32_t>(std::lround((maxY - y) * s)) + 4};
    };
    auto arcPoints = [&](std::vector<gdi::Point>& out, double cx, double cy, double r, double a0,
                         double a1) {
        while (a1 < a0) {
            a1 += 2 * kPi;
        }
        const int n = std::max(2, static_cast<int>((a1 - a0) / (kPi / 180)) + 1);
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + (a1 - a0) * i / n;
            out.push_back(px(cx + r * std::cos(a), cy + r * std::sin(a)));
        }
    };
    DwgKitHandle ms = 0;
    DwgKitFindBlock(d, "*MODEL_SPACE", &ms);
    DwgKitEntityList* list = DwgKitGetBlockEntities(d, ms);
    for (const dwgkit::Entity& e : list->items()) {
        std::vector<gdi::Point> pts;
        if (auto* l = e.get<dwgkit::LineGeom>()) {
            pts = {px(l->start.x, l->start.y), px(l->end.x, l->end.y)};
        } else if (auto* pl = e.get<dwgkit::LwPolylineGeom>()) {
            for (const auto& v : pl->vertices) {
                pts.push_back(px(v.x, v.y));
            }
        } else if (auto* a = e.get<dwgkit::ArcGeom>()) {
            arcPoints(pts, a->center.x, a->center.y, a->radius, a->startAngle, a->endAngle);
        } else if (auto* c = e.get<dwgkit::CircleGeom>()) {
            arcPoints(pts, c->center.x, c->center.y, c->radius, 0, 2 * kPi);
        } else if (auto* hatch = e.get<dwgkit::HatchGeom>()) {
            std::vector<gdi::Point> all;
            std::vector<int32_t> counts;
            for (const auto& path : hatch->paths) {
                const std::size_t before = all.size();
                for (const auto& edge : path.edges) {
                    if (edge.type == 2) {
                        arcPoints(all, edge.x0, edge.y0, edge.radius, edge.startAngle,
                                  edge.endAngle);
                    } else {
                        all.push_back(px(edge.x0, edge.y0));
                        all.push_back(px(edge.x1, edge.y1));
                    }
                }
                counts.push_back(static_cast<int32_t>(all.size() - before));
            }
            dc.PolyPolygon(all.data(), all.size(), counts.data(), counts.size());
            continue;
        }
        if (pts.size() >= 2) {
            dc.MoveTo(pts[0].x, pts[0].y);
            for (std::size_t i = 1; i < pts.size(); ++i) {
                dc.LineTo(pts[i].x, pts[i].y);
            }
            // one-pixel pens leave the end point out
            dc.SetPixel(pts.back().x, pts.back().y, gdi::Color::Black);
        }
    }
    Image img;
    img.w = w;
    img.h = h;
    img.black.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bmp.Row(y);
        for (int x = 0; x < w; ++x) {
            img.black[static_cast<std::size_t>(y) * w + x] = !((row[x / 8] >> (7 - x % 8)) & 1);
        }
    }
    return img;
}

struct Fixture {
    const char* file;
    int dpi;
};

}  // namespace

class HpglOracle : public testing::TestWithParam<Fixture> {};

TEST_P(HpglOracle, MatchesHp2xx) {
    if (access("/usr/bin/hp2xx", X_OK) != 0) {
        GTEST_SKIP() << "hp2xx is not installed";
    }
    const Fixture f = GetParam();
    const std::string plot = std::string(PLOTMILL_SOURCE_DIR) + "/tests/hpgl/plots/" + f.file;
    const fs::path dir = fs::temp_directory_path() / ("hpgl-oracle-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string pbm = (dir / (std::string(f.file) + ".pbm")).string();
    const std::string cmd = "/usr/bin/hp2xx -q -m pbm -t -p 2 -d " + std::to_string(f.dpi) +
                            " -f '" + pbm + "' '" + plot + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Image theirs;
    ASSERT_TRUE(ReadPbm(pbm, &theirs));
    fs::remove_all(dir);

    HpglGlobalState().echoErrors = false;
    int error = 0;
    DwgKitDrawing* d = HpglConvertFile(plot.c_str(), nullptr, &error);
    ASSERT_NE(d, nullptr) << error;
    Image ours = Crop(Render(d, f.dpi));
    DwgKitFreeDrawing(d);
    theirs = Crop(theirs);
    ASSERT_GT(ours.w, 0);
    EXPECT_NEAR(ours.w, theirs.w, 4);
    EXPECT_NEAR(ours.h, theirs.h, 4);
    const double oursOnTheirs = Covered(ours, Dilate(theirs, 2));
    const double theirsOnOurs = Covered(theirs, Dilate(ours, 2));
    EXPECT_GE(oursOnTheirs, 0.90);
    EXPECT_GE(theirsOnOurs, 0.90);
    std::printf("%s: %dx%d vs %dx%d, ours on theirs %.3f, theirs on ours %.3f\n", f.file, ours.w,
                ours.h, theirs.w, theirs.h, oursOnTheirs, theirsOnOurs);
}

INSTANTIATE_TEST_SUITE_P(Plots, HpglOracle,
                         testing::Values(Fixture{"instrument.plt", 100},
                                         Fixture{"cad_driver.plt", 50}, Fixture{"art.plt", 100},
                                         Fixture{"polygons.plt", 100}),
                         [](const testing::TestParamInfo<Fixture>& i) {
                             std::string n = i.param.file;
                             return n.substr(0, n.find('.'));
                         });
