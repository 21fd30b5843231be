#include "engine/BandRender.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/BandPipeline.h"
#include "engine/Raster.h"
#include "engine/ViewTransform.h"
#include "imaging/imgkit.h"
#include "platform/Clock.h"
#include "platform/ReportSink.h"
#include "platform/TempFile.h"
#include "resources/StringTable.h"

namespace {

constexpr unsigned kCannotCreateRaster = 61465;
constexpr int kBandProgress = 75;
constexpr int kWriteProgress = 25;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) {
            std::fclose(f);
        }
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What the library's row source reads from.
struct SpoolRows {
    int rowBytes = 0;
    std::FILE* spool = nullptr;
    int height = 0;
    int progressBase = kBandProgress;
    int stepsDone = 0;
};

// Row source of the library: the next spooled row, padded with white to the library's row
// length. A short spool aborts the write.
int RenderRowCallback(void* context, uint8_t* buffer, int row, int byteLength) {
    auto* c = static_cast<SpoolRows*>(context);
    if (byteLength < 0) {
        return IMGERR_ARGUMENT;
    }
    const size_t want = static_cast<size_t>(std::min(c->rowBytes, byteLength));
    if (std::fread(buffer, 1, want, c->spool) != want) {
        return IMGERR_READ;
    }
    if (static_cast<size_t>(c->rowBytes) < static_cast<size_t>(byteLength)) {
        std::memset(buffer + want, 0xFF, static_cast<size_t>(byteLength) - want);
    } else if (c->rowBytes > byteLength) {
        // The library wants less than a canvas row: skip the rest of it.
        if (std::fseek(c->spool, c->rowBytes - byteLength, SEEK_CUR) != 0) {
            return IMGERR_READ;
        }
    }
    if (c->height > 0 && static_cast<long long>(row) * kWriteProgress / c->height > c->stepsDone) {
        ++c->stepsDone;
        platform::ReportSink().SetProgress(c->progressBase + c->stepsDone);
    }
    return 0;
}

void ReportCannotCreate(const std::string& path) {
    platform::ReportSink().SetStatus(LoadResString(kCannotCreateRaster) + " (" + path + ")");
}

// Writes the rows of the source as one file of the type; the library's result.
int SaveRows(const std::string& path, int type, const ImgKitHeader& header, ImgKitRowSource source,
             void* context, bool& created) {
    created = false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return IMGERR_OPEN;
    }
    created = true;
    int rc = IMGLOW_save_bitmap(fd, &header, type, source, context);
    if (::close(fd) != 0 && rc == 0) {
        rc = IMGERR_WRITE;
    }
    return rc;
}

// Writes the result from the row source (read once), turned when asked, with the fix-ups
// of its type. A file that failed half-way, or that is not of the type asked for, is not
// left behind as a result.
int WriteResult(CRaster& raster, const std::string& outPath, int type, int rotation,
                const RenderTexts& texts, ImgKitRowSource source, void* context) {
    const int W = raster.Header->biWidth;
    const int H = raster.Header->biHeight;
    const int dpi = raster.Header->biXPelsPerMeter;
    ImgKitHeader header = MakeBitmapInfoHeader(W, H, dpi, 1);
    IMGLOW_set_bitmap_name(texts.CreatorText.c_str(), platform::TimeStamp().c_str());
    auto failed = [&outPath](int rc) {
        CRaster::ReportError(rc);
        std::error_code ec;
        std::filesystem::remove(outPath, ec);
        return -2;
    };
    int written = type;
    bool created = false;
    if (rotation == 0) {
        const int rc = SaveRows(outPath, type, header, source, context, created);
        if (rc != 0) {
            return created ? failed(rc) : -2;
        }
    } else {
        int rc = SaveRows(outPath, IMGTYPE_TIF_PACKBITS, header, source, context, created);
        if (rc != 0) {
            return created ? failed(rc) : -2;
        }
        written = IMGTYPE_TIF_PACKBITS;
        const int image = IMG_decompress_bitmap(outPath.c_str());
        if (image < 0) {
            return failed(image);
        }
        if (IMG_rotate_bitmap(image, rotation * 100) >= 0) {
            ImgKitHeader turned{};
            if (IMGLOW_get_bitmap_header(image, &turned) >= 0) {
                *raster.Header = turned;
            }
            std::error_code ec;
            std::filesystem::remove(outPath, ec);
            rc = IMG_save_bitmap(image, outPath.c_str(), type);
            IMG_delete_bitmap(image);
            if (rc < 0) {
                return failed(rc);
            }
            written = type;
        } else {
            // The turn failed: the TIFF PackBits file stays the result.
            IMG_delete_bitmap(image);
        }
    }

    // Fix-ups, each only on a file of its type.
    if (written == IMGTYPE_CAL) {
        PatchCalsDensity(outPath, dpi);
    } else if (written == IMGTYPE_JED) {
        PatchJedmicsHeader(outPath, dpi, texts.JedmicsCreatorText);
    }
    return 0;
}

// The result's size and band height, with the picture's place; false (reported) when the
// size cannot be drawn.
bool Prepare(CRaster& raster, BandPainter& painter, const std::string& outPath, int& bandH,
             platform::gdi::Rect& picture) {
    if (!raster.Header) {
        ReportCannotCreate(outPath);
        return false;
    }
    const int W = raster.Header->biWidth;
    const int H = raster.Header->biHeight;
    bandH = BandHeightFor(W);
    // A result without pixels, or one too wide for a band, never reaches a division.
    if (W <= 0 || H <= 0 || bandH <= 0 || !painter.Begin(W, H, bandH, picture)) {
        ReportCannotCreate(outPath);
        return false;
    }
    return true;
}

int ToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

bool WriteAll(std::FILE* f, const uint8_t* data, size_t n) {
    return std::fwrite(data, 1, n, f) == n;
}

}  // namespace

int BandHeightFor(int width) {
    if (width <= 0) {
        return 0;
    }
    const long long rowBytes = static_cast<long long>(platform::gdi::Bitmap::RowBytesFor(width));
    const long long byPixels = kBandPixels / width;
    const long long byBytes = kBandBytes / rowBytes;
    return static_cast<int>(std::min(byPixels, byBytes));
}

namespace {

// The per-band drawer as a painter: each band is drawn with its own source rectangle, the
// fit of the whole source into the result cut to the band's rows, into a band bitmap whose
// first row is row 0.
class WorldBandPainter : public BandPainter {
public:
    WorldBandPainter(CRaster& raster, const BandDrawer& draw, int extW, int extH,
                     const RenderWindow& window)
        : draw_(draw),
          view_(&raster),
          source_{window.left, window.top, window.right, window.bottom} {
        if (window.left == 0 && window.top == 0 && window.right == 0 && window.bottom == 0) {
            source_ = ViewRect{0, 0, extW, extH};
        }
    }

    bool Begin(int width, int height, int, platform::gdi::Rect& picture) override {
        if (!view_.Fit(ViewRect{0, 0, width, height}, source_, 1.0)) {
            return false;
        }
        width_ = width;
        long long l = 0, t = 0, r = 0, b = 0;
        view_.ToDevice(source_.left, source_.top, l, t);
        view_.ToDevice(source_.right, source_.bottom, r, b);
        picture =
            platform::gdi::Rect{static_cast<int32_t>(std::clamp<long long>(l, 0, width)),
                                static_cast<int32_t>(std::clamp<long long>(t, 0, height)),
                                static_cast<int32_t>(std::clamp<long long>(r + 1, 0, width)),
                                static_cast<int32_t>(std::clamp<long long>(b + 1, 0, height))};
        return true;
    }

    void Paint(platform::gdi::DeviceContext& dc, int top, int rows) override {
        platform::gdi::Bitmap* band = dc.SelectedBitmap();
        const auto clip = dc.ClipRect();
        if (!band || !clip) {
            return;
        }
        long long wx = 0, worldTop = 0, worldBottom = 0;
        view_.ToWorld(0, top, wx, worldTop);
        view_.ToWorld(width_, top + rows, wx, worldBottom);
        // The drawer sees the band as rows 0 .. rows - 1.
        band->SetTop(0);
        dc.SetClipRect(
            platform::gdi::Rect{clip->left, clip->top - top, clip->right, clip->bottom - top});
        draw_(dc, width_, rows, ToInt(source_.left), ToInt(worldTop), ToInt(source_.right),
              ToInt(worldBottom));
        dc.SetClipRect(*clip);
        band->SetTop(top);
    }

private:
    const BandDrawer& draw_;
    CViewTransform view_;
    ViewRect source_;
    int width_ = 0;
};

}  // namespace

int RenderBandsToFile(CRaster& raster, const BandDrawer& draw, int extW, int extH,
                      const std::string& outPath, int type, const RenderWindow& window,
                      int rotation, const RenderTexts& texts) {
    WorldBandPainter painter(raster, draw, extW, extH, window);
    int bandH = 0;
    platform::gdi::Rect picture;
    if (!Prepare(raster, painter, outPath, bandH, picture)) {
        return -2;
    }
    const int W = raster.Header->biWidth;
    const int H = raster.Header->biHeight;

    // Spool and band canvas.
    platform::TempFile spoolFile = platform::TempFile::Create("PLM");
    if (!spoolFile.valid()) {
        ReportCannotCreate(spoolFile.string());
        return -2;
    }
    FilePtr spool(std::fopen(spoolFile.string().c_str(), "w+b"));
    if (!spool) {
        ReportCannotCreate(spoolFile.string());
        return -2;
    }
    platform::gdi::Bitmap band;
    if (!band.Create(W, std::min(bandH, H))) {
        platform::ReportSink().SetStatus(LoadResString(118));
        return -2;
    }

    // The bands, top to bottom.
    const int step = kBandProgress / (H / bandH + 1);
    int progress = 1;
    for (int r0 = 0; r0 < H;) {
        platform::ReportSink().SetProgress(progress);
        progress += step;
        const int rows = std::min(bandH, H - r0);
        const int r1 = r0 + rows;
        if (rows != band.Height()) {
            band.Create(W, rows);
        }
        band.SetTop(r0);
        band.Fill(platform::gdi::Color::White);
        platform::gdi::DeviceContext dc(&band);
        const platform::gdi::Rect clip{picture.left, std::max(picture.top, r0), picture.right,
                                       std::min(picture.bottom, r1)};
        if (!clip.Empty()) {
            dc.SetClipRect(clip);
            painter.Paint(dc, r0, rows);
        }
        dc.RemoveClip();
        dc.SelectBitmap(nullptr);
        if (!WriteAll(spool.get(), band.Bits(), band.RowBytes() * static_cast<size_t>(rows))) {
            platform::ReportSink().SetStatus(LoadResString(121));
            return -2;
        }
        r0 = r1;
    }
    band = platform::gdi::Bitmap();
    platform::ReportSink().SetProgress(kBandProgress);
    if (std::fflush(spool.get()) != 0) {
        platform::ReportSink().SetStatus(LoadResString(121));
        return -2;
    }

    SpoolRows rows;
    rows.rowBytes = static_cast<int>(platform::gdi::Bitmap::RowBytesFor(W));
    rows.spool = spool.get();
    rows.height = H;
    std::rewind(rows.spool);
    return WriteResult(raster, outPath, type, rotation, texts, RenderRowCallback, &rows);
}

int RenderBandsToFile(CRaster& raster, BandPainter& painter, const std::string& outPath, int type,
                      int rotation, const RenderTexts& texts) {
    int bandH = 0;
    platform::gdi::Rect picture;
    if (!Prepare(raster, painter, outPath, bandH, picture)) {
        return -2;
    }
    BandPipeline rows(painter, raster.Header->biWidth, raster.Header->biHeight, bandH, picture);
    const int rc =
        WriteResult(raster, outPath, type, rotation, texts, BandPipeline::RowCallback, &rows);
    if (!rows.Ok()) {
        platform::ReportSink().SetStatus(LoadResString(118));
    }
    return rc;
}
