#include "platform/TempFile.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/Paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefixes[] = {"PLM", "EMB", "IMG", "plm"};
constexpr std::size_t kUniqueChars = 6;

bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The process id of a mark starting at name[at], 0 when none starts there.
pid_t MarkAt(std::string_view name, std::size_t at) {
    for (std::string_view prefix : kPrefixes) {
        if (name.substr(at, prefix.size()) != prefix) {
            continue;
        }
        std::size_t i = at + prefix.size();
        pid_t pid = 0;
        const std::size_t digits = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 9) {
            pid = pid * 10 + (name[i] - '0');
            ++i;
        }
        if (i == digits || i >= name.size() || name[i] != '-') {
            continue;
        }
        ++i;
        std::size_t n = 0;
        while (i < name.size() && IsAlnum(name[i]) && n < kUniqueChars) {
            ++i;
            ++n;
        }
        if (n == kUniqueChars && (i == name.size() || name[i] == '.')) {
            return pid;
        }
    }
    return 0;
}

bool ProcessGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A number for the program folder's path (FNV-1a), so each program folder has its own
// work folder.
std::uint32_t FolderNumber(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

}  // namespace

fs::path TempFolder() {
    const char* tmp = ::getenv("TMPDIR");
    std::error_code ec;
    if (tmp != nullptr && tmp[0] == '/' && fs::is_directory(tmp, ec)) {
        return tmp;
    }
    return "/tmp";
}

fs::path WorkFolder() {
    const fs::path base = TempFolder();
    char name[64];
    std::snprintf(name, sizeof name, "plotmill-%u-%08x", static_cast<unsigned>(::getuid()),
                  FolderNumber(ProgramFolder().string()));
    const fs::path folder = base / name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return base;
    }
    // A folder of that name that someone else made (or a link) is not used.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return base;
    }
    return folder;
}

std::string TempMark(std::string_view prefix) {
    return std::string(prefix) + std::to_string(::getpid()) + "-";
}

pid_t TempNameOwner(std::string_view name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (at == 0 || name[at - 1] == '.') {
            if (const pid_t pid = MarkAt(name, at); pid > 0) {
                return pid;
            }
        }
    }
    return 0;
}

std::vector<fs::path> RemoveLeftoverTemps(const fs::path& folder) {
    std::vector<fs::path> removed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t pid = TempNameOwner(it->path().filename().string());
        if (pid <= 0 || pid == ::getpid() || !ProcessGone(pid)) {
            continue;
        }
        std::error_code rec;
        if (fs::remove_all(it->path(), rec) > 0 && !rec) {
            removed.push_back(it->path());
        }
    }
    return removed;
}

fs::path CreateTempFile(std::string_view prefix, std::string_view suffix, const fs::path& folder) {
    // A prefix or suffix holding a separator would reach outside the folder.
    if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos) {
        return {};
    }
    const fs::path dir = folder.empty() ? WorkFolder() : folder;
    std::string name = (dir / TempMark(prefix)).string() + "XXXXXX" + std::string(suffix);
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return name;
}

TempFile TempFile::Create(std::string_view prefix, std::string_view suffix,
                          const fs::path& folder) {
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

fs::path TempFile::Release() {
    fs::path p = std::move(path_);
    path_.clear();
    return p;
}

void TempFile::Remove() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove(path_, ec);
        path_.clear();
    }
}

TempDir TempDir::Create(std::string_view prefix) {
    TempDir dir;
    if (prefix.find('/') != std::string_view::npos) {
        return dir;
    }
    std::string name = (WorkFolder() / TempMark(prefix)).string() + "XXXXXX";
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
