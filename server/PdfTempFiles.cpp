#include "server/PdfTempFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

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

// The process's file-creation mask, read without changing it.
static mode_t CurrentUmask() {
    FILE* status = std::fopen("/proc/self/status", "r");
    mode_t mask = 022;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// A replaced file keeps the rights of the one it replaces; a new one gets what a newly
// created file would get (our temporary files start private).
static void GiveTargetRights(const fs::path& file, const fs::path& target) {
    struct stat info {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        mode = 0666 & ~CurrentUmask();
    }
    ::chmod(file.c_str(), mode);
}

bool MoveIntoPlace(const fs::path& from, const fs::path& target, std::string& error) {
    GiveTargetRights(from, target);
    if (::rename(from.c_str(), target.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        error = std::strerror(errno);
        return false;
    }
    // Another file system: copy next to the target, then rename over it.
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    ScopedRemove copy(MakeTempFile(folder, ".tmp"));
    if (copy.path().empty()) {
        error = std::strerror(errno);
        return false;
    }
    std::error_code ec;
    fs::copy_file(from, copy.path(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    GiveTargetRights(copy.path(), target);
    if (::rename(copy.path().c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    copy.Release();
    RemoveQuietly(from);
    return true;
}

bool WriteBeside(const fs::path& target,
                 const std::function<bool(const fs::path& file, std::string& error)>& write,
                 std::string& error) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    ScopedRemove file(MakeTempFile(folder, ".tmp"));
    if (file.path().empty()) {
        error = "no temporary file can be made in " + folder.string();
        return false;
    }
    if (!write(file.path(), error) || !MoveIntoPlace(file.path(), target, error)) {
        return false;
    }
    file.Release();
    return true;
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace pdftemp
