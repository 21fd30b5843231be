#include "server/PdfTempFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/TempFile.h"

namespace fs = std::filesystem;

namespace pdftemp {

fs::path TempFolder() {
    return platform::WorkFolder();
}

fs::path MakeTempFile(const fs::path& folder, const std::string& suffix) {
    return platform::CreateTempFile("PLM", suffix, folder);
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
