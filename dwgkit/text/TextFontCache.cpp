#include "dwgkit/text/TextFontCache.h"

#include <filesystem>
#include <system_error>

namespace dwgkit::text {

namespace {

// Size and time of last change of a file ("" when it cannot be seen): a font file that
// changes is read again.
std::string Stamp(const std::string& path) {
    if (path.empty())
        return {};
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return {};
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec)
        return {};
    return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

}  // namespace

std::shared_ptr<const ShxFont> TextFontCache::LoadShx(const std::string& path,
                                                      const std::string& stamp) {
    const std::string key = path + "\n" + stamp;
    auto it = shx_.find(key);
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
    shx_[key] = p;
    return p;
}

std::optional<TextFont> TextFontCache::Shx(const std::string& path,
                                           const std::string& bigFontPath) {
    const std::string stamp = Stamp(path);
    const std::string bigStamp = Stamp(bigFontPath);
    const std::string key = "shx\n" + path + "\n" + stamp + "\n" + bigFontPath + "\n" + bigStamp;
    auto it = fonts_.find(key);
    if (it != fonts_.end())
        return it->second;
    std::optional<TextFont> t;
    if (auto main = LoadShx(path, stamp)) {
        t.emplace();
        t->shx = main;
        if (!bigFontPath.empty())
            t->bigFont = LoadShx(bigFontPath, bigStamp);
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
