#include "engine/BandRender.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/BandPipeline.h"
#include "engine/Raster.h"
#include "imaging/imgkit.h"
#include "platform/Clock.h"
#include "platform/ReportSink.h"
#include "resources/StringTable.h"

namespace {

constexpr unsigned kCannotCreateRaster = 61465;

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

// Moves the progress bar through the finishing of the written file: done of steps, 100
// with the last.
void FinishProgress(int done, int steps) {
    platform::ReportSink().SetProgress(kBandProgress + (100 - kBandProgress) * done / steps);
}

// Writes the result from the bands' rows, turned when asked, with the fix-ups of its type.
// A file that failed half-way, or that is not of the type asked for, is not left behind as a
// result.
int WriteResult(CRaster& raster, const std::string& outPath, int type, int rotation,
                const RenderTexts& texts, BandPipeline& rows) {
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
    // Finishing a turned file reads it back, turns it and writes it again.
    const int finishSteps = rotation == 0 ? 1 : 3;
    if (rotation == 0) {
        LogSaveAdjustments(type, header);
        const int rc = SaveRows(outPath, type, header, BandPipeline::RowCallback, &rows, created);
        if (rc != 0) {
            return created ? failed(rc) : -2;
        }
    } else {
        int rc = SaveRows(outPath, IMGTYPE_TIF_PACKBITS, header, BandPipeline::RowCallback, &rows,
                          created);
        if (rc != 0) {
            return created ? failed(rc) : -2;
        }
        written = IMGTYPE_TIF_PACKBITS;
        const int image = IMG_decompress_bitmap(outPath.c_str());
        if (image < 0) {
            return failed(image);
        }
        FinishProgress(1, finishSteps);
        if (IMG_rotate_bitmap(image, rotation * 100) >= 0) {
            ImgKitHeader turned{};
            if (IMGLOW_get_bitmap_header(image, &turned) >= 0) {
                *raster.Header = turned;
            }
            LogSaveAdjustments(type, *raster.Header);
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
        FinishProgress(2, finishSteps);
    }

    // Fix-ups, each only on a file of its type.
    if (written == IMGTYPE_CAL) {
        PatchCalsDensity(outPath, dpi);
    } else if (written == IMGTYPE_JED) {
        PatchJedmicsHeader(outPath, dpi, texts.JedmicsCreatorText);
    }
    FinishProgress(finishSteps, finishSteps);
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

int RenderBandsToFile(CRaster& raster, BandPainter& painter, const std::string& outPath, int type,
                      int rotation, const RenderTexts& texts, int painters) {
    int bandH = 0;
    platform::gdi::Rect picture;
    if (!Prepare(raster, painter, outPath, bandH, picture)) {
        return -2;
    }
    BandPipeline rows(painter, raster.Header->biWidth, raster.Header->biHeight, bandH, picture,
                      painters);
    const int rc = WriteResult(raster, outPath, type, rotation, texts, rows);
    if (!rows.Ok()) {
        platform::ReportSink().SetStatus(LoadResString(118));
    }
    return rc;
}
