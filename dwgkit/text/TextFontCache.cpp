#include "dwgkit/text/TextFontCache.h"

namespace dwgkit::text {

std::shared_ptr<const ShxFont> TextFontCache::LoadShx(const std::string& path) {
    auto it = shx_.find(path);
    if (it != shx_.end())
        return it->second;
    std::optional<ShxFont> f;
    if (loader_) {
        if (auto bytes = loader_(path))
            f = ShxFont::Parse(*bytes);
    } else {
        f = ShxFont::Load(path);
    }
    std::shared_ptr<const ShxFont> p;
    if (f)
        p = std::make_shared<const ShxFont>(std::move(*f));
    shx_[path] = p;
    return p;
}

std::optional<TextFont> TextFontCache::Shx(const std::string& path,
                                           const std::string& bigFontPath) {
    const std::string key = "shx\n" + path + "\n" + bigFontPath;
    auto it = fonts_.find(key);
    if (it != fonts_.end())
        return it->second;
    std::optional<TextFont> t;
    if (auto main = LoadShx(path)) {
        t.emplace();
        t->shx = main;
        if (!bigFontPath.empty())
            t->bigFont = LoadShx(bigFontPath);
        t->cache = NewGlyphCache();
    }
    fonts_[key] = t;
    return t;
}

std::optional<TextFont> TextFontCache::TrueType(const std::string& name, bool bold, bool italic) {
    const std::string key =
        std::string("ttf\n") + name + (bold ? "\nb" : "\n") + (italic ? "i" : "");
    auto it = fonts_.find(key);
    if (it != fonts_.end())
        return it->second;
    std::optional<TextFont> t = TextFont::LoadTrueType(name, bold, italic);
    fonts_[key] = t;
    return t;
}

void TextFontCache::Reset() {
    shx_.clear();
    fonts_.clear();
}

}  // namespace dwgkit::text
