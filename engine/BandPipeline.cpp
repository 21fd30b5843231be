/*
 * Feeds the imaging library's row callback from band bitmaps painted ahead of it. Obtain asks the
 * painter to prepare a run of bands, then starts painter threads running PaintBands; each takes
 * the next band number under mutex_ and paints it into slot band % slots. The writer, in NextRow,
 * waits until its band's slot is ready, copies the rows out, and frees the slot for the band one
 * slot count further on. After construction, the slots' band, turn and ready fields, nextPaint_,
 * rangeEnd_, stop_ and paintFailed_ change only under mutex_, with changed_ signalled after each
 * change.
 */
#include "engine/BandPipeline.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "imaging/imgkit.h"
#include "platform/ReportSink.h"
#include "platform/StopRequest.h"

int BandPipeline::DefaultPainters() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // If sched_getaffinity fails, one core is assumed. Example: 8 cores give 7, clamped to 4; 1
    // core gives 0, clamped to 1.
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    // One core is left to the writer, except on two: there the writer mostly waits for the
    // bands (painting costs several times what coding the rows does), so both cores paint.
    return std::clamp(cores == 2 ? 2 : cores - 1, 1, kMaxPainters);
}

// A bandHeight below 1 is taken as 1. bands_ rounds up, so 1000 rows in bands of 64 give 16 bands,
// the last of 40 rows. There is one slot more than there are painters; the extra one is the
// writer's.
BandPipeline::BandPipeline(BandPainter& painter, int width, int height, int bandHeight,
                           const platform::gdi::Rect& picture, int painters)
    : painter_(painter),
      width_(width),
      height_(height),
      bandHeight_(std::max(1, bandHeight)),
      bands_((height + std::max(1, bandHeight) - 1) / std::max(1, bandHeight)),
      picture_(picture),
      painters_(std::clamp(painters > 0 ? painters : DefaultPainters(), 1, kMaxPainters)),
      slots_(static_cast<size_t>(painters_) + 1) {
    // Progress moves one step per band. With 1000 rows of 64 the divisor is 1000 / 64 + 1 = 16.
    step_ = kBandProgress / (height_ / bandHeight_ + 1);
    // Slot i serves band i first. NextRow then moves its turn on by the slot count each time the
    // writer releases it.
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].turn = static_cast<int>(i);
    }
}

BandPipeline::~BandPipeline() {
    StopPainters();
}

// Setting stop_ and waking every waiter makes PaintBands return from its wait or its loop, so each
// join finishes even when the writer gave up part-way.
void BandPipeline::StopPainters() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        t.join();
    }
    threads_.clear();
}

bool BandPipeline::PaintBand(int band) {
    // The bitmap is kept between bands and made again only when the row count differs. This
    // happens for the last band when height is not a multiple of bandHeight.
    platform::gdi::Bitmap& bitmap = slots_[static_cast<size_t>(band) % slots_.size()].bitmap;
    const int top = band * bandHeight_;
    const int rows = std::min(bandHeight_, height_ - top);
    if (!bitmap.Valid() || bitmap.Height() != rows) {
        if (!bitmap.Create(width_, rows, top)) {
            return false;
        }
    }
    bitmap.SetTop(top);
    // The band is cleared to white first, so a band with an empty clip is still handed out as
    // white rows.
    bitmap.Fill(platform::gdi::Color::White);
    platform::gdi::DeviceContext dc(&bitmap);
    // The clip is picture cut to this band's rows; a band wholly above or below picture leaves it
    // empty, and the painter is not called.
    const platform::gdi::Rect clip{picture_.left, std::max(picture_.top, top), picture_.right,
                                   std::min(picture_.bottom, top + rows)};
    if (!clip.Empty()) {
        dc.SetClipRect(clip);
        painter_.Paint(dc, top, rows);
    }
    dc.SelectBitmap(nullptr);
    return true;
}

void BandPipeline::PaintBands() {
    while (true) {
        int band = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A painter thread stops once the prepared range is used up, after a stop, or after
            // any band failed.
            if (stop_ || paintFailed_ || nextPaint_ >= rangeEnd_) {
                return;
            }
            band = nextPaint_++;
            // The slot is free once the writer has taken the band before that used it. A
            // painter holding a later band for the same slot waits for its own turn: taking
            // the slot first would leave the writer waiting for this band for good.
            Slot& slot = slots_[static_cast<size_t>(band) % slots_.size()];
            changed_.wait(lock, [this, &slot, band] {
                return stop_ || (slot.band == -1 && slot.turn == band);
            });
            if (stop_) {
                return;
            }
            // Marking the slot taken before unlocking keeps other painters off it. The paint
            // itself runs without the lock, so painters work in parallel.
            slot.band = band;
        }
        bool painted = false;
        // Running out of memory while painting counts as a failed band. paintFailed_ then ends the
        // writer's wait in Obtain with failure and ends the other painter threads at their next
        // band.
        try {
            painted = PaintBand(band);
        } catch (const std::bad_alloc&) {
            painted = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (painted) {
                slots_[static_cast<size_t>(band) % slots_.size()].ready = true;
            } else {
                paintFailed_ = true;
            }
        }
        changed_.notify_all();
        if (!painted) {
            return;
        }
    }
}

bool BandPipeline::Obtain(int band) {
    Slot& slot = slots_[static_cast<size_t>(band) % slots_.size()];
    // Reaching rangeEnd_ means the writer has already taken every band of the prepared run, so
    // each thread has left or is leaving its loop.
    if (band >= rangeEnd_) {
        // The painter threads are done with their bands (all of them were taken): the
        // painter may prepare the next ones.
        for (std::thread& t : threads_) {
            t.join();
        }
        threads_.clear();
        // Prepare gives the end of the bands it made ready, capped at the picture's band count. An
        // end at or below band means nothing was prepared, and this band is painted here.
        const int end = std::min(painter_.Prepare(band), bands_);
        if (end > band) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                rangeEnd_ = end;
                nextPaint_ = band;
            }
            // No more threads start than there are bands in the run. A failure to start one stops
            // starting more but keeps those already running.
            for (int i = 0; i < painters_ && i < end - band; ++i) {
                try {
                    threads_.emplace_back(&BandPipeline::PaintBands, this);
                } catch (const std::system_error&) {
                    break;
                }
            }
            if (threads_.empty()) {
                // No thread to be had: the bands are painted here as they are needed.
                std::lock_guard<std::mutex> lock(mutex_);
                rangeEnd_ = band;
            }
        }
        // An allocation failure in this inline paint leaves through RowCallback's handler.
        if (band >= rangeEnd_) {
            if (!PaintBand(band)) {
                return false;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            slot.band = band;
            slot.ready = true;
            return true;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A failure of any band ends the wait, and this returns false.
    changed_.wait(lock, [&] { return (slot.band == band && slot.ready) || paintFailed_; });
    return slot.band == band && slot.ready;
}

int BandPipeline::NextRow(uint8_t* buffer, int byteLength) {
    if (byteLength < 0 || nextRow_ >= height_) {
        return IMGERR_ARGUMENT;
    }
    const int band = nextRow_ / bandHeight_;
    const int inBand = nextRow_ - band * bandHeight_;
    // At a band's first row: check for a stop, report progress, and make the band ready.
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
    Slot& slot = slots_[static_cast<size_t>(band) % slots_.size()];
    const platform::gdi::Bitmap& bitmap = slot.bitmap;
    const size_t rowBytes = bitmap.RowBytes();
    // If the library's row is longer than the bitmap's, the rest is filled with 0xFF (white). A
    // shorter row gets only its own length.
    const size_t want = std::min(rowBytes, static_cast<size_t>(byteLength));
    std::memcpy(buffer, bitmap.Row(inBand), want);
    if (want < static_cast<size_t>(byteLength)) {
        std::memset(buffer + want, 0xFF, static_cast<size_t>(byteLength) - want);
    }
    ++nextRow_;
    // After the band's last row, or the picture's, the slot is released; turn band + slots hands
    // it to that later band. Example: with 3 slots, once band 4 is done, slot 1 waits for band 7.
    if (nextRow_ == height_ || nextRow_ - band * bandHeight_ == bandHeight_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.band = -1;
            slot.turn = band + static_cast<int>(slots_.size());
            slot.ready = false;
        }
        changed_.notify_all();
        if (nextRow_ == height_) {
            platform::ReportSink().SetProgress(kBandProgress);
        }
    }
    return 0;
}

// An allocation failure anywhere in producing the row, for instance in Prepare or in painting on
// this thread, marks the pipeline failed rather than passing into the library.
int BandPipeline::RowCallback(void* context, uint8_t* buffer, int, int byteLength) {
    auto* rows = static_cast<BandPipeline*>(context);
    try {
        return rows->NextRow(buffer, byteLength);
    } catch (const std::bad_alloc&) {
        rows->ok_ = false;
        return IMGERR_NOMEM;
    }
}
