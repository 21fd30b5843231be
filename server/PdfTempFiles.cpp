#include "server/PdfTempFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/FileReplace.h"

namespace fs = std::filesystem;

namespace pdftemp {

fs::path TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0') {
        return dir;
    }
    return "/tmp";
}

static std::vector<char> Template(const fs::path& folder, const std::string& suffix) {
    const std::string name = (folder / "PLMXXXXXX").string() + suffix;
    return std::vector<char>(name.begin(), name.end() + 1);
}

fs::path MakeTempFile(const fs::path& folder, const std::string& suffix) {
    std::vector<char> name = Template(folder, suffix);
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return fs::path(name.data());
}

bool MoveIntoPlace(const fs::path& from, const fs::path& target, std::string& error) {
    if (platform::MoveFileOver(from, target)) {
        return true;
    }
    error = std::strerror(errno);
    return false;
}

bool WriteBeside(const fs::path& target,
                 const std::function<bool(const fs::path& file, std::string& error)>& write,
                 std::string& error) {
    platform::FileReplacement file(target);
    if (!file.valid()) {
        error = "no temporary file can be made beside " + target.string() + " (" +
                std::strerror(errno) + ")";
        return false;
    }
    if (!write(file.path(), error)) {
        return false;
    }
    if (!file.Commit()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace pdftemp
