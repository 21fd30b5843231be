#include "platform/Paths.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/AsciiText.h"

namespace platform {

std::filesystem::path ProgramFolder() {
    const char* home = std::getenv("PLOTMILL_HOME");
    if (home != nullptr && home[0] != '\0') {
        return PathFromSetting(home);
    }
    std::filesystem::path folder = ExecutableFolder();
    if (folder.empty()) {
        std::error_code ec;
        return std::filesystem::current_path(ec);
    }
    return folder;
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::string NormalizeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

std::filesystem::path PathFromSetting(std::string_view path) {
    return std::filesystem::path(NormalizeSeparators(path));
}

std::string EnsureTrailingSeparator(std::string_view dir) {
    std::string out(dir);
    if (out.empty() || !IsSeparator(out.back())) {
        out += '/';
    }
    return out;
}

std::size_t FindLastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}

std::string_view FileNamePart(std::string_view path) {
    std::size_t sep = FindLastSeparator(path);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view FolderPart(std::string_view path) {
    std::size_t sep = FindLastSeparator(path);
    return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1);
}

std::string_view FolderOfBuiltPath(std::string_view path) {
    const std::size_t sep = path.rfind('/');
    return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1);
}

bool FoundByExtensionSearch(std::string_view name, std::string_view ext) {
    if (ext.empty() || name.size() <= ext.size()) {
        return false;
    }
    // The long name.
    const std::size_t tail = name.size() - ext.size();
    if (name[tail - 1] == '.' && EqualsNoCase(name.substr(tail), ext)) {
        return true;
    }
    // The short name: its extension holds three characters at most.
    constexpr std::size_t kShortExtension = 3;
    const std::size_t dot = name.rfind('.');
    if (ext.size() != kShortExtension || dot == std::string_view::npos) {
        return false;
    }
    const std::string_view last = name.substr(dot + 1);
    return last.size() > kShortExtension && EqualsNoCase(last.substr(0, kShortExtension), ext);
}

std::size_t NameLimit(const std::filesystem::path& folder) {
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
    for (;;) {
        errno = 0;
        const long limit = ::pathconf(at.c_str(), _PC_NAME_MAX);
        if (limit > 0) {
            return static_cast<std::size_t>(limit);
        }
        // A folder that is not there yet: the file system it will be made on says.
        if (errno != ENOENT && errno != ENOTDIR) {
            break;
        }
        std::filesystem::path up = at.parent_path();
        if (up.empty() || up == at) {
            break;
        }
        at = std::move(up);
    }
    return NAME_MAX;
}

std::string FitName(std::string_view stem, std::string_view tail, std::size_t limit) {
    std::size_t keep = stem.size();
    if (keep + tail.size() > limit) {
        keep = limit > tail.size() ? limit - tail.size() : 0;
        // Back to the first byte of the character the cut would split.
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    std::string name(stem.substr(0, keep));
    name += tail;
    return name;
}

std::string FitPath(std::string_view head, std::string_view tail) {
    const std::size_t slash = head.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = head.substr(0, start);
    std::string path(folder);
    path += FitName(head.substr(start), tail, NameLimit(std::filesystem::path(folder)));
    return path;
}

}  // namespace platform
