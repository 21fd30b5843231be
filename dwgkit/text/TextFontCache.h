// The fonts of regeneration, each read once: SHX files by resolved path (through the
// toolkit's byte loader), read again when the file's size or time changes, and TrueType
// faces by name. Fonts that could not be read are remembered too, so a missing font costs
// one attempt.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dwgkit/text/TextLayout.h"

namespace dwgkit::text {

class TextFontCache {
public:
    // Reads a whole file; nullopt when it cannot be read. Empty: read from disk.
    using ByteLoader = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;

    TextFontCache() = default;
    explicit TextFontCache(ByteLoader loader) : loader_(std::move(loader)) {}

    // An SHX font (with an optional big font); nullopt when the main font is unreadable.
    std::optional<TextFont> Shx(const std::string& path, const std::string& bigFontPath = {});
    // A TrueType face by file or family name (with ResolveFace's fallbacks).
    std::optional<TextFont> TrueType(const std::string& name, bool bold = false,
                                     bool italic = false);
    // Forgets every font.
    void Reset();

private:
    std::shared_ptr<const ShxFont> LoadShx(const std::string& path, const std::string& stamp);

    ByteLoader loader_;
    std::map<std::string, std::shared_ptr<const ShxFont>> shx_;  // nullptr: unreadable
    std::map<std::string, std::optional<TextFont>> fonts_;
};

}  // namespace dwgkit::text
