#include "engine/FileHelpers.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/Paths.h"
#include "platform/TempFile.h"

namespace fs = std::filesystem;

namespace {

// The folder a volume question is put to: the path itself when it is a folder, else the
// nearest existing folder above it; a relative path counts from the current folder.
fs::path NearestExistingFolder(std::string_view path) {
    std::error_code ec;
    fs::path p = platform::PathFromSetting(path);
    p = p.empty() ? fs::current_path(ec) : fs::absolute(p, ec);
    if (ec) {
        return "/";
    }
    p = p.lexically_normal();
    while (!fs::is_directory(p, ec)) {
        fs::path parent = p.parent_path();
        if (parent == p || parent.empty()) {
            return "/";
        }
        p = parent;
    }
    return p;
}

// Superblock magic numbers of network and optical file systems.
bool IsRemoteOrOpticalMagic(unsigned long magic) {
    switch (magic) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x5346414FUL:  // AFS (OpenAFS)
        case 0x6B414653UL:  // AFS (kernel)
        case 0x73757245UL:  // Coda
        case 0x564CUL:      // NCP
        case 0x01021997UL:  // 9P
        case 0x00C36400UL:  // Ceph
        case 0x0BD00BD0UL:  // Lustre
        case 0x9660UL:      // ISO 9660
        case 0x15013346UL:  // UDF
            return true;
        default:
            return false;
    }
}

// Mount-table names of file systems that live elsewhere, FUSE ones included.
bool IsRemoteFsType(std::string_view type) {
    static constexpr std::string_view kRemote[] = {
        "nfs",
        "nfs4",
        "cifs",
        "smb3",
        "smbfs",
        "afs",
        "coda",
        "ncpfs",
        "9p",
        "ceph",
        "glusterfs",
        "lustre",
        "iso9660",
        "udf",
        "fuse.sshfs",
        "fuse.rclone",
        "fuse.s3fs",
        "fuse.gcsfuse",
        "fuse.curlftpfs",
        "fuse.davfs",
        "fuse.glusterfs",
        "fuse.ceph-fuse",
        "fuse.smbnetfs",
        "fuse.goofys",
        "fuse.blobfuse",
        "fuse.blobfuse2",
        "fuse.juicefs",
        "fuse.s3backer",
        "davfs",
        "fuse.cryfs-remote",
    };
    for (std::string_view r : kRemote) {
        if (type == r) {
            return true;
        }
    }
    return false;
}

// A mount-table field with its octal escapes ("\040" for a blank) resolved.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The file-system type of the mount that holds folder, from /proc/self/mountinfo.
std::string MountTypeOf(const fs::path& folder) {
    std::error_code ec;
    std::string target = fs::canonical(folder, ec).string();
    if (ec) {
        target = folder.string();
    }
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    std::string bestType;
    std::size_t bestLen = 0;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source options
        std::size_t pos = 0;
        std::string_view fields[5];
        std::string_view rest(line);
        int n = 0;
        while (n < 5) {
            std::size_t sp = rest.find(' ', pos);
            if (sp == std::string_view::npos) {
                break;
            }
            fields[n++] = rest.substr(pos, sp - pos);
            pos = sp + 1;
        }
        std::size_t dash = rest.find(" - ");
        if (n < 5 || dash == std::string_view::npos) {
            continue;
        }
        std::string_view after = rest.substr(dash + 3);
        std::string_view type = after.substr(0, after.find(' '));
        std::string mountPoint = Unescape(fields[4]);
        bool inside = target == mountPoint || mountPoint == "/" ||
                      (target.size() > mountPoint.size() &&
                       target.compare(0, mountPoint.size(), mountPoint) == 0 &&
                       target[mountPoint.size()] == '/');
        // The last of equally long mount points is the one on top.
        if (inside && mountPoint.size() >= bestLen) {
            bestLen = mountPoint.size();
            bestType = type;
        }
    }
    return bestType;
}

// "%f" of the value rounded half up to two decimals, as digits: sign, integer part, fraction.
void RoundedDigits(double value, bool& negative, std::string& integer, std::string& fraction) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    std::string text = r.ec == std::errc() ? std::string(buf, r.ptr) : "0.000000";
    negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.erase(0, 1);
    }
    std::size_t point = text.find('.');
    integer = text.substr(0, point);
    std::string frac = point == std::string::npos ? "000000" : text.substr(point + 1) + "000";
    std::string digits = integer + frac.substr(0, 2);
    if (frac[2] >= '5') {
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) {
                digits.insert(digits.begin(), '1');
            }
        }
    }
    integer = digits.substr(0, digits.size() - 2);
    fraction = digits.substr(digits.size() - 2);
    if (digits.find_first_not_of('0') == std::string::npos) {
        negative = false;
    }
}

}  // namespace

std::string GetProgramFilePath(std::string_view name) {
    return platform::EnsureTrailingSeparator(platform::ProgramFolder().string()) +
           std::string(name);
}

std::string MakeTempFileName() {
    return platform::CreateTempFile("PLM").string();
}

bool HasLongFileNames(std::string_view path) {
    struct statvfs vfs {};
    if (::statvfs(NearestExistingFolder(path).c_str(), &vfs) != 0) {
        return false;
    }
    return vfs.f_namemax > 32;
}

bool IsRemoteOrCdDrive(std::string_view path) {
    fs::path folder = NearestExistingFolder(path);
    struct statfs fsInfo {};
    if (::statfs(folder.c_str(), &fsInfo) == 0 &&
        IsRemoteOrOpticalMagic(static_cast<unsigned long>(fsInfo.f_type))) {
        return true;
    }
    // FUSE file systems share one magic number; the mount table tells them apart.
    return IsRemoteFsType(MountTypeOf(folder));
}

std::string FormatLocaleNumberIn(const char* localeName, double value) {
    locale_t loc = ::newlocale(LC_NUMERIC_MASK, localeName, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        loc = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    }
    std::string point = ::nl_langinfo_l(RADIXCHAR, loc);
    std::string sep = ::nl_langinfo_l(THOUSEP, loc);
    std::string grouping = ::nl_langinfo_l(GROUPING, loc);
    ::freelocale(loc);
    if (point.empty()) {
        point.push_back('.');
    }

    bool negative = false;
    std::string integer;
    std::string fraction;
    RoundedDigits(value, negative, integer, fraction);

    // Groups from the right: each grouping byte is one group's size, the last one repeats,
    // CHAR_MAX (or none) ends the grouping.
    std::string grouped;
    if (!sep.empty() && !grouping.empty()) {
        std::size_t end = integer.size();
        std::size_t g = 0;
        int size = grouping[0];
        std::vector<std::string> parts;
        while (end > 0) {
            if (size <= 0 || size == CHAR_MAX || static_cast<std::size_t>(size) >= end) {
                parts.push_back(integer.substr(0, end));
                break;
            }
            parts.push_back(integer.substr(end - static_cast<std::size_t>(size),
                                           static_cast<std::size_t>(size)));
            end -= static_cast<std::size_t>(size);
            if (g + 1 < grouping.size()) {
                size = grouping[++g];
            }
        }
        for (std::size_t i = parts.size(); i-- > 0;) {
            grouped += parts[i];
            if (i > 0) {
                grouped += sep;
            }
        }
    } else {
        grouped = integer;
    }
    return (negative ? "-" : "") + grouped + point + fraction;
}

std::string FormatLocaleNumber(double value) {
    return FormatLocaleNumberIn("", value);
}

bool ReadLineBounded(std::FILE* f, std::string& line, std::size_t keep) {
    line.clear();
    bool any = false;
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (line.size() < keep) {
            line.push_back(static_cast<char>(c));
        }
    }
    return any;
}
