#include "engine/DwgRenderHelpers.h"

#include <filesystem>
#include <system_error>

#include "engine/FileHelpers.h"
#include "platform/Paths.h"

namespace {

bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string ResolveFontFile(const std::string& name, const std::string& shxDir, int codePage) {
    const std::string path = platform::NormalizeSeparators(name);
    if (IsFile(path)) {
        return path;
    }
    if (!shxDir.empty()) {
        // The folder setting is used as written; settings keep their closing separator.
        const std::string candidate =
            platform::NormalizeSeparators(shxDir) + std::string(platform::FileNamePart(path));
        if (IsFile(candidate)) {
            return candidate;
        }
    }
    return GetProgramFilePath(codePage != 0 && codePage != 12 ? "DWG_ANSI.SHX" : "DWG_OEM.SHX");
}

std::string ResolveXrefFile(const std::string& path, const std::string& drawingPath) {
    const std::string p = platform::NormalizeSeparators(path);
    if (IsFile(p)) {
        return p;
    }
    const std::string folder(platform::FolderOfBuiltPath(drawingPath));
    if (folder.empty()) {
        return {};
    }
    if (IsFile(folder + p)) {
        return folder + p;
    }
    const std::string byName = folder + std::string(platform::FileNamePart(p));
    if (IsFile(byName)) {
        return byName;
    }
    return {};
}

bool RewriteMText(std::string& text, bool& removedBreak) {
    std::string t = text;
    removedBreak = false;
    if (const size_t p = t.find("\\P"); p != std::string::npos) {
        t.erase(p, 2);
        removedBreak = true;
    }
    size_t g = t.find("{\\H");
    if (g == std::string::npos) {
        g = t.find("\\S");
    }
    if (g == std::string::npos) {
        return false;
    }
    std::string out = t.substr(0, g) + "  ";
    size_t m = t.find("^  ", g);
    size_t drop = 3;
    if (m == std::string::npos) {
        m = t.find("^ ", g);
        drop = 2;
    }
    if (m == std::string::npos) {
        out += t.substr(g);
    } else {
        out += t.substr(g, m - g + 1);
        out += t.substr(m + drop);
    }
    text = std::move(out);
    return true;
}
