#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path ProgramFolder() {
    const char* home = std::getenv("PLOTMILL_HOME");
    if (home != nullptr && home[0] != '\0') {
        return PathFromSetting(home);
    }
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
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

}  // namespace platform
