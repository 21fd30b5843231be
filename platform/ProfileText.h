// The lines of a profile (INI) file and the rules that read them: what a section line and
// a key line are, how names compare and how a value is cleaned. Shared by the profile
// reads, the profile writes and the parsed-file cache.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/AsciiText.h"

namespace platform::profile {

// What surrounds names and values in a profile line.
inline constexpr std::string_view kProfileBlanks = " \t\r\v\f";
inline std::string_view Trim(std::string_view s) {
    return platform::Trim(s, kProfileBlanks);
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // raw text after the first "=" (keys only)
};

ParsedLine ParseLine(std::string_view line);
// A value as the caller sees it: trimmed, one pair of enclosing quotes removed.
std::string CleanValue(std::string_view raw);

// What tells one state of a file from another without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& o) const;
};

FileStamp StampOf(const struct stat& st);

// Profile files are small; a larger one is read only up to here and never rewritten.
constexpr std::uintmax_t kMaxProfileBytes = 16u << 20;

// The bytes of a profile file as read once.
struct FileBytes {
    bool exists = false;
    bool readable = false;  // a plain file, opened and read
    bool complete = false;  // read whole (not cut at kMaxProfileBytes)
    FileStamp stamp;        // of the open file, taken before its bytes were read
    std::string data;
};

// Never opens anything but a plain file, so a folder, pipe or device cannot block a read.
FileBytes ReadFileBytes(const std::filesystem::path& file);
// Whether the file holds exactly these bytes now; its status (taken before the bytes were
// compared) goes to stamp.
bool HoldsBytes(const std::filesystem::path& file, std::string_view bytes, FileStamp& stamp);

// One profile file in memory: its lines without line ends and the style to write them.
struct IniText {
    std::vector<std::string> lines;
    bool crlf = true;  // new files are written with CR LF, like the platform's own
    bool bom = false;
    bool exists = false;
    bool writable = true;  // false: not a plain file, or too large to hold; never rewritten
};

IniText SplitLines(const FileBytes& bytes);

// Index of the first line holding the key in a section of that name (every section of
// that name counts, in file order).
std::optional<std::size_t> FindKey(const IniText& t, std::string_view section,
                                   std::string_view key);

// A profile file parsed for reading: its lines and an index of the first line of every
// section-and-key pair, so a look-up does not walk the file.
class ParsedProfile {
public:
    explicit ParsedProfile(FileBytes bytes);

    const IniText& text() const { return text_; }
    const FileBytes& bytes() const { return bytes_; }
    std::optional<std::size_t> Find(std::string_view section, std::string_view key) const;

private:
    FileBytes bytes_;
    IniText text_;
    std::unordered_map<std::string, std::size_t> firstKey_;  // "section\nkey", lower case
};

}  // namespace platform::profile
