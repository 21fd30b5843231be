#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dwgkit/text/CodePages.h"
#include "dwgkit/text/ShxFont.h"

using namespace dwgkit::text;
namespace fs = std::filesystem;

namespace {

const std::string kFonts = std::string(PLOTMILL_SOURCE_DIR) + "/resources/fonts/";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(FallbackFonts, GeneratorReproducesTheCommittedFiles) {
    if (!fs::exists("/usr/share/hershey-fonts/futural.jhf"))
        GTEST_SKIP() << "hershey-fonts-data not installed";
    fs::path dir = fs::path(PLOTMILL_BINARY_DIR) / "dwgtext-fonts";
    fs::create_directories(dir);
    std::string cmd = "/usr/bin/python3 " + std::string(PLOTMILL_SOURCE_DIR) +
                      "/tools/shxfont/make_shx.py " + dir.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* name : {"DWG_ANSI.SHX", "DWG_OEM.SHX"}) {
        SCOPED_TRACE(name);
        std::string made = ReadAll(dir / name);
        EXPECT_FALSE(made.empty());
        EXPECT_EQ(made, ReadAll(kFonts + name));
    }
}

TEST(FallbackFonts, EveryGlyphReadsBack) {
    struct Font {
        const char* file;
        int codePage;
    };
    for (Font ff : {Font{"DWG_ANSI.SHX", 1252}, Font{"DWG_OEM.SHX", 437}}) {
        SCOPED_TRACE(ff.file);
        std::string error;
        auto f = ShxFont::Load(kFonts + ff.file, &error);
        ASSERT_TRUE(f) << error;
        EXPECT_EQ(f->Kind(), ShxKind::Shapes);
        EXPECT_EQ(f->Above(), 21);
        EXPECT_EQ(f->Below(), 7);
        // All printable ASCII, and the letters and signs the drawings use most.
        for (uint32_t c = 32; c < 127; ++c)
            EXPECT_TRUE(f->Has(c)) << c;
        for (char32_t u : {U'°', U'±', U'Ä', U'ö', U'ü', U'é', U'ç', U'Ñ', U'¿'}) {
            int code = EncodeSingleByte(u, ff.codePage);
            ASSERT_GT(code, 127) << uint32_t(u);
            EXPECT_TRUE(f->Has(uint32_t(code))) << uint32_t(u);
        }
        const auto codes = f->Codes();
        EXPECT_GT(codes.size(), 125u);
        for (uint32_t c : codes) {
            ShxGlyph g;
            ASSERT_TRUE(f->Render(c, g)) << c;
            // Every glyph but the blank draws something and moves right.
            EXPECT_EQ(g.strokes.empty(), c == 32) << c;
            EXPECT_GT(g.advance.x, 0) << c;
            EXPECT_EQ(g.advance.y, 0) << c;
            for (auto& s : g.strokes) {
                for (Point q : s) {
                    EXPECT_GE(q.y, -f->Below() - 3) << c;
                    EXPECT_LE(q.y, f->Above() + 8) << c;
                }
            }
        }
        // Capital H spans the capital height exactly.
        ShxGlyph h;
        ASSERT_TRUE(f->Render('H', h));
        double lo = 1e9, hi = -1e9;
        for (auto& s : h.strokes)
            for (Point q : s) {
                lo = std::min(lo, q.y);
                hi = std::max(hi, q.y);
            }
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 21);
    }
}
