#include "platform/ProfileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileIo.h"

namespace platform::profile {
namespace {

// A line can hold no line break, so "\n" keeps the section and key parts apart.
std::string IndexKey(std::string_view section, std::string_view key) {
    std::string k = LowerAscii(section);
    k.push_back('\n');
    k += LowerAscii(key);
    return k;
}

}  // namespace

ParsedLine ParseLine(std::string_view line) {
    ParsedLine p;
    std::string_view s = Trim(line);
    if (s.empty() || s.front() == ';' || s.front() == '#') {
        return p;
    }
    if (s.front() == '[') {
        s.remove_prefix(1);
        std::size_t close = s.find(']');
        p.kind = LineKind::Section;
        p.name = Trim(close == std::string_view::npos ? s : s.substr(0, close));
        return p;
    }
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        return p;
    }
    std::string_view name = Trim(s.substr(0, eq));
    if (name.empty()) {
        return p;
    }
    p.kind = LineKind::Key;
    p.name = name;
    p.value = s.substr(eq + 1);
    return p;
}

std::string CleanValue(std::string_view raw) {
    std::string_view v = Trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
}

bool FileStamp::operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

FileBytes ReadFileBytes(const std::filesystem::path& file) {
    FileBytes b;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return b;
    }
    b.exists = true;
    // A folder, pipe or device is no profile file: reading one could block or never end.
    if (!S_ISREG(st.st_mode)) {
        return b;
    }
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return b;
    }
    // The file may have been swapped for something else since the first look.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return b;
    }
    b.stamp = StampOf(st);
    std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
    b.complete = size <= kMaxProfileBytes;
    if (!b.complete) {
        size = kMaxProfileBytes;
    }
    b.data.resize(static_cast<std::size_t>(size));
    const ReadOutcome r = ReadFully(fd, b.data.data(), b.data.size());
    if (r.error) {
        b.complete = false;  // a read error: what came is not the whole file
    }
    ::close(fd);
    b.data.resize(r.bytes);  // shorter than it said: it shrank meanwhile
    b.readable = true;
    return b;
}

bool HoldsBytes(const std::filesystem::path& file, std::string_view bytes, FileStamp& stamp) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::uintmax_t>(st.st_size) == bytes.size();
    stamp = StampOf(st);
    char chunk[65536];
    std::size_t done = 0;
    while (same) {
        const ReadOutcome r = ReadFully(fd, chunk, sizeof chunk);
        if (r.error || r.bytes == 0) {
            same = !r.error && done == bytes.size();
            break;
        }
        same = r.bytes <= bytes.size() - done &&
               bytes.compare(done, r.bytes, std::string_view(chunk, r.bytes)) == 0;
        done += r.bytes;
    }
    ::close(fd);
    return same;
}

IniText SplitLines(const FileBytes& bytes) {
    IniText t;
    t.exists = bytes.exists;
    t.writable = !bytes.exists || (bytes.readable && bytes.complete);
    std::string_view rest(bytes.data);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        t.bom = true;
        rest.remove_prefix(3);
    }
    std::size_t firstLf = rest.find('\n');
    t.crlf = firstLf == std::string_view::npos ? true : (firstLf > 0 && rest[firstLf - 1] == '\r');
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        t.lines.emplace_back(line);
        if (lf == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(lf + 1);
    }
    return t;
}

std::optional<std::size_t> FindKey(const IniText& t, std::string_view section,
                                   std::string_view key) {
    bool inSection = false;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        ParsedLine p = ParseLine(t.lines[i]);
        if (p.kind == LineKind::Section) {
            inSection = EqualsNoCase(p.name, section);
        } else if (inSection && p.kind == LineKind::Key && EqualsNoCase(p.name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

ParsedProfile::ParsedProfile(FileBytes bytes)
    : bytes_(std::move(bytes)), text_(SplitLines(bytes_)) {
    std::string section;
    bool inSection = false;  // keys before the first section belong to none
    for (std::size_t i = 0; i < text_.lines.size(); ++i) {
        ParsedLine p = ParseLine(text_.lines[i]);
        if (p.kind == LineKind::Section) {
            section = p.name;
            inSection = true;
        } else if (inSection && p.kind == LineKind::Key) {
            firstKey_.emplace(IndexKey(section, p.name), i);  // the first one wins
        }
    }
}

std::optional<std::size_t> ParsedProfile::Find(std::string_view section,
                                               std::string_view key) const {
    // Names with a line break are on no line; they must not meet in the index key either.
    if (section.find('\n') != std::string_view::npos || key.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    auto it = firstKey_.find(IndexKey(section, key));
    if (it == firstKey_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace platform::profile
