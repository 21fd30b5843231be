#include "engine/OutputFixups.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/imgkit.h"
#include "platform/ByteOrder.h"
#include "platform/FileIo.h"
#include "platform/FileReplace.h"
#include "platform/Profile.h"
#include "platform/ReportSink.h"
#include "resources/OutputFormatTable.h"
#include "resources/Version.h"

namespace {

constexpr std::size_t kCalsHeaderBytes = 2048;
constexpr std::size_t kCalsDensityOffset = 1152;
constexpr off_t kJedmicsDpiOffset = 38;
constexpr off_t kJedmicsCreatorOffset = 41;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the close reported an error.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool ReadAt(int fd, void* buffer, std::size_t n, off_t at) {
    return platform::ReadFullyAt(fd, buffer, n, at).bytes == n;
}

bool WriteAt(int fd, const void* buffer, std::size_t n, off_t at) {
    return platform::WriteFullyAt(fd, buffer, n, at) == n;
}

}  // namespace

std::string DefaultCreatorText() {
    return std::string(PLOTMILL_VERSION_PRODUCT_NAME) + " " + PLOTMILL_VERSION_STRING;
}

RenderTexts ReadRenderTexts(const std::filesystem::path& iniFile) {
    const std::string def = DefaultCreatorText();
    RenderTexts texts;
    texts.CreatorText = platform::GetProfileString(iniFile, "Defaults", "CreatorText", def);
    texts.JedmicsCreatorText =
        platform::GetProfileString(iniFile, "Defaults", "JedmicsCreatorText", def);
    if (texts.JedmicsCreatorText.size() > kJedmicsCreatorChars) {
        texts.JedmicsCreatorText.resize(kJedmicsCreatorChars);
    }
    return texts;
}

bool PatchCalsDensity(const std::string& path, int dpi) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    std::array<char, kCalsHeaderBytes> header{};
    if (!ReadAt(fd.get(), header.data(), header.size(), 0)) {
        return false;
    }
    // Only a CALS header carries its density record at this place.
    if (std::memcmp(header.data(), "srcdocid:", 9) != 0 ||
        std::memcmp(header.data() + kCalsDensityOffset, "rdensty:", 8) != 0) {
        return false;
    }
    char record[32];
    const int n = std::snprintf(record, sizeof record, "rdensty: %04d        ", dpi);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof record) {
        return false;
    }
    std::memcpy(header.data() + kCalsDensityOffset, record, static_cast<std::size_t>(n));
    if (!WriteAt(fd.get(), header.data(), header.size(), 0)) {
        return false;
    }
    return fd.Close();
}

bool PatchJedmicsHeader(const std::string& path, int dpi, const std::string& creatorText) {
    if (IMGLOW_get_filetype(path.c_str()) != IMGTYPE_JED) {
        return false;
    }
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    std::uint8_t le[2];
    if (!ReadAt(fd.get(), le, 2, kJedmicsDpiOffset)) {
        return false;
    }
    if (platform::Le16(le) != (dpi & 0xFFFF)) {
        platform::PutLe16(le, static_cast<std::uint32_t>(dpi));
        if (!WriteAt(fd.get(), le, 2, kJedmicsDpiOffset)) {
            return false;
        }
    }
    // The whole field, so no rest of the library's own text stays behind.
    std::array<char, kJedmicsCreatorChars> field{};
    std::memcpy(field.data(), creatorText.data(),
                std::min(creatorText.size(), kJedmicsCreatorChars));
    if (!WriteAt(fd.get(), field.data(), field.size(), kJedmicsCreatorOffset)) {
        return false;
    }
    return fd.Close();
}

void LogSaveAdjustments(int type, const ImgKitHeader& header) {
    ImgKitHeader planned = header;
    if (IMGLOW_plan_save(type, &planned) != 0) {
        return;  // the save itself reports what it refuses
    }
    const OutputFormat* format = FindOutputFormat(type);
    const std::string name =
        format ? std::string(format->listText) : "Output type " + std::to_string(type);
    char text[320];
    const int w = header.biWidth, h = header.biHeight;
    const int pw = planned.biWidth, ph = planned.biHeight;
    if (pw != w || ph != h) {
        if (w <= pw && h <= ph) {
            std::snprintf(text, sizeof text,
                          "%s holds %d x %d pixels: the %d x %d pixel result is placed at its top "
                          "left, the rest is white",
                          name.c_str(), pw, ph, w, h);
        } else {
            std::snprintf(text, sizeof text,
                          "%s holds %d x %d pixels: of the %d x %d pixel result only the top-left "
                          "%d x %d pixels are kept",
                          name.c_str(), pw, ph, w, h, std::min(w, pw), std::min(h, ph));
        }
        platform::ReportSink().WriteLog(text);
    }
    const int dpi = header.biXPelsPerMeter;
    const int written = planned.biXPelsPerMeter;
    if (dpi > 0 && written > 0 && written != dpi) {
        std::snprintf(text, sizeof text,
                      "%s takes no resolution of %d dpi: the result is written for %d dpi and "
                      "prints at %d%% of its size",
                      name.c_str(), dpi, written, int(std::lround(dpi * 100.0 / written)));
        platform::ReportSink().WriteLog(text);
    }
}

int FlipRasterFile(const std::string& path, int type) {
    const int image = IMG_decompress_bitmap(path.c_str());
    if (image < 0) {
        return image;
    }
    int rc = IMG_flip_bitmapy(image);
    if (rc >= 0) {
        // Saved beside the file and moved over it, so a failed save loses nothing (and a
        // multi-page type cannot add a page: the file saved into starts empty).
        platform::FileReplacement replacement(path);
        rc = replacement.valid() ? IMG_save_bitmap(image, replacement.path().c_str(), type)
                                 : IMGERR_OPEN;
        if (rc >= 0 && !replacement.Commit()) {
            rc = IMGERR_WRITE;
        }
    }
    IMG_delete_bitmap(image);
    return rc < 0 ? rc : 0;
}
