#include "platform/TempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <system_error>

namespace platform {

std::filesystem::path TempFolder() {
    const char* tmp = ::getenv("TMPDIR");
    std::error_code ec;
    if (tmp != nullptr && tmp[0] == '/' && std::filesystem::is_directory(tmp, ec)) {
        return tmp;
    }
    return "/tmp";
}

std::filesystem::path CreateTempFile(std::string_view prefix, std::string_view suffix,
                                     const std::filesystem::path& folder) {
    // A prefix or suffix holding a separator would reach outside the folder.
    if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos) {
        return {};
    }
    std::filesystem::path dir = folder.empty() ? TempFolder() : folder;
    std::string name = (dir / std::string(prefix)).string() + "XXXXXX" + std::string(suffix);
    int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return name;
}

TempFile TempFile::Create(std::string_view prefix, std::string_view suffix,
                          const std::filesystem::path& folder) {
    return TempFile(CreateTempFile(prefix, suffix, folder));
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

std::filesystem::path TempFile::Release() {
    std::filesystem::path p = std::move(path_);
    path_.clear();
    return p;
}

void TempFile::Remove() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        path_.clear();
    }
}

TempDir TempDir::Create(std::string_view prefix) {
    TempDir dir;
    if (prefix.find('/') != std::string_view::npos) {
        return dir;
    }
    std::string name = (TempFolder() / std::string(prefix)).string() + "XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) {
        dir.path_ = name;
    }
    return dir;
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void TempDir::Remove() {
    if (!path_.empty()) {
        std::error_code ec;
        // Whatever a child left read-only in it is still ours to remove.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }
}

}  // namespace platform
