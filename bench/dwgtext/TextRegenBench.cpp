// Text through regeneration: TEXT in a shape font and in a TrueType face, and MTEXT with
// formatting codes, laid out and handed to counting callbacks. Items are text entities.
#include <benchmark/benchmark.h>

#include <string>

#include "dwgkit/DwgKit.h"

using namespace dwgkit;

namespace {

const std::string kFonts = std::string(PLOTMILL_SOURCE_DIR) + "/resources/fonts/";
long g_points = 0;

void OnPoint(int, int) {
    ++g_points;
}
void OnPolygon(const DwgKitPolygonRange* r, const int*) {
    g_points += r->last - r->first + 1;
}
void OnColor(int) {}
void OnFont(std::string&, std::string& result) {
    result = kFonts + "DWG_ANSI.SHX";
}

// A drawing of n entities of one kind on a 1000 x 1000 unit sheet (kind 0 TEXT in a shape
// font, 1 TEXT in a TrueType face, 2 MTEXT).
DwgKitDrawing* Sheet(int n, int kind) {
    DwgKitDrawing* d = DwgKitNewDrawing(nullptr, nullptr, 0, 6);
    DwgKitStyleRecord st;
    DwgKitStyleInit(d, &st);
    st.name = "S";
    st.font = kind == 1 ? "arial.ttf" : "romans.shx";
    DwgKitStyleAdd(d, &st);
    const DwgKitHandle style = d->styleHandle("S");
    DwgKitHandle ms = 0;
    DwgKitFindBlock(d, "*MODEL_SPACE", &ms);
    DwgKitEntityList* list = DwgKitGetBlockEntities(d, ms);
    for (int i = 0; i < n; ++i) {
        DwgKitEntity e;
        e.type = kind == 2 ? kEntMText : kEntText;
        DwgKitEntityInit(d, &e, nullptr);
        const double x = (i % 40) * 25.0, y = (i / 40 % 250) * 4.0;
        if (kind == 2) {
            auto& m = e.as<MTextGeom>();
            m.style = style;
            m.text = "{\\H1.5x;Part} No.\\P\\C1;" + std::to_string(i) + " \\S1/2;";
            m.insert = {x, y + 3, 0};
            m.height = 1.2;
        } else {
            auto& t = e.as<TextGeom>();
            t.style = style;
            t.text = "Item " + std::to_string(i) + " %%c12";
            t.insert = {x, y, 0};
            t.height = 2;
        }
        DwgKitEntityAdd(d, list, &e, nullptr);
    }
    return d;
}

void BM_TextRegen(benchmark::State& state) {
    DwgKitReset();
    DwgKitSetMoveToCallback(OnPoint);
    DwgKitSetLineToCallback(OnPoint);
    DwgKitSetPolygonCallback(OnPolygon);
    DwgKitSetSelectColorCallback(OnColor);
    DwgKitSetFontFileCallback(OnFont);
    const int n = static_cast<int>(state.range(0));
    DwgKitDrawing* d = Sheet(n, static_cast<int>(state.range(1)));
    DwgKitView v;
    v.centerX = v.centerY = 500;
    v.width = v.height = 1000;
    const int window[4] = {0, 0, 17600, 13600};  // 44 x 34 inches at 400 dpi
    DwgKitSetupView(d, &v, window);
    for (auto _ : state) {
        g_points = 0;
        DwgKitRegenAll(d);
        benchmark::DoNotOptimize(g_points);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["points"] = static_cast<double>(g_points);
    DwgKitFreeDrawing(d);
    DwgKitReset();
}
BENCHMARK(BM_TextRegen)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->ArgNames({"n", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
