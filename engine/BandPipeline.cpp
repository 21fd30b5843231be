#include "engine/BandPipeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "imaging/imgkit.h"
#include "platform/ReportSink.h"
#include "platform/StopRequest.h"

BandPipeline::BandPipeline(BandPainter& painter, int width, int height, int bandHeight,
                           const platform::gdi::Rect& picture)
    : painter_(painter),
      width_(width),
      height_(height),
      bandHeight_(std::max(1, bandHeight)),
      bands_((height + std::max(1, bandHeight) - 1) / std::max(1, bandHeight)),
      picture_(picture) {
    step_ = kBandProgress / (height_ / bandHeight_ + 1);
}

BandPipeline::~BandPipeline() {
    StopHelper();
}

void BandPipeline::StopHelper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (helper_.joinable()) {
        helper_.join();
    }
}

bool BandPipeline::PaintBand(int band) {
    platform::gdi::Bitmap& bitmap = slots_[band % 2];
    const int top = band * bandHeight_;
    const int rows = std::min(bandHeight_, height_ - top);
    if (!bitmap.Valid() || bitmap.Height() != rows) {
        if (!bitmap.Create(width_, rows, top)) {
            return false;
        }
    }
    bitmap.SetTop(top);
    bitmap.Fill(platform::gdi::Color::White);
    platform::gdi::DeviceContext dc(&bitmap);
    const platform::gdi::Rect clip{picture_.left, std::max(picture_.top, top), picture_.right,
                                   std::min(picture_.bottom, top + rows)};
    if (!clip.Empty()) {
        dc.SetClipRect(clip);
        painter_.Paint(dc, top, rows);
    }
    dc.SelectBitmap(nullptr);
    return true;
}

void BandPipeline::PaintRange(int first, int end) {
    for (int b = first; b < end; ++b) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this, b] { return stop_ || slotBand_[b % 2] == -1; });
            if (stop_) {
                return;
            }
        }
        bool painted = false;
        try {
            painted = PaintBand(b);
        } catch (const std::bad_alloc&) {
            painted = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (painted) {
                slotBand_[b % 2] = b;
            } else {
                helperFailed_ = true;
            }
        }
        changed_.notify_all();
        if (!painted) {
            return;
        }
    }
}

bool BandPipeline::Obtain(int band) {
    if (band >= rangeEnd_) {
        // The helper is done with its bands (all of them were taken): the painter may
        // prepare the next ones.
        if (helper_.joinable()) {
            helper_.join();
        }
        const int end = std::min(painter_.Prepare(band), bands_);
        if (end > band) {
            rangeEnd_ = end;
            try {
                helper_ = std::thread(&BandPipeline::PaintRange, this, band, end);
            } catch (const std::system_error&) {
                // No thread to be had: the bands are painted here as they are needed.
                rangeEnd_ = band;
            }
        }
        if (band >= rangeEnd_) {
            if (!PaintBand(band)) {
                return false;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            slotBand_[band % 2] = band;
            return true;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, band] { return slotBand_[band % 2] == band || helperFailed_; });
    return slotBand_[band % 2] == band;
}

int BandPipeline::NextRow(uint8_t* buffer, int byteLength) {
    if (byteLength < 0 || nextRow_ >= height_) {
        return IMGERR_ARGUMENT;
    }
    const int band = nextRow_ / bandHeight_;
    const int inBand = nextRow_ - band * bandHeight_;
    if (inBand == 0) {
        // A stop asked for ends the writing at the next band; the writer then drops its file.
        if (platform::StopRequested()) {
            return IMGERR_WRITE;
        }
        platform::ReportSink().SetProgress(progress_);
        progress_ += step_;
        if (!Obtain(band)) {
            ok_ = false;
            return IMGERR_NOMEM;
        }
    }
    const platform::gdi::Bitmap& bitmap = slots_[band % 2];
    const size_t rowBytes = bitmap.RowBytes();
    const size_t want = std::min(rowBytes, static_cast<size_t>(byteLength));
    std::memcpy(buffer, bitmap.Row(inBand), want);
    if (want < static_cast<size_t>(byteLength)) {
        std::memset(buffer + want, 0xFF, static_cast<size_t>(byteLength) - want);
    }
    ++nextRow_;
    if (nextRow_ == height_ || nextRow_ - band * bandHeight_ == bandHeight_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slotBand_[band % 2] = -1;
        }
        changed_.notify_all();
        if (nextRow_ == height_) {
            platform::ReportSink().SetProgress(kBandProgress);
        }
    }
    return 0;
}

int BandPipeline::RowCallback(void* context, uint8_t* buffer, int, int byteLength) {
    auto* rows = static_cast<BandPipeline*>(context);
    try {
        return rows->NextRow(buffer, byteLength);
    } catch (const std::bad_alloc&) {
        rows->ok_ = false;
        return IMGERR_NOMEM;
    }
}
