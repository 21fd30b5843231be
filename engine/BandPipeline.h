// Rows of a banded picture handed to the imaging library as it writes them: the bands are
// painted just ahead of the writer, on a helper thread where the painter allows it, into two
// band bitmaps that take turns. No spool file and no whole image: at most two bands are held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/BandRender.h"
#include "platform/gdi/Canvas.h"

class BandPipeline {
public:
    // width x height result in bands of bandHeight rows; nothing is drawn outside picture.
    BandPipeline(BandPainter& painter, int width, int height, int bandHeight,
                 const platform::gdi::Rect& picture);
    // Stops the helper thread (the writer may have given up half-way).
    ~BandPipeline();
    BandPipeline(const BandPipeline&) = delete;
    BandPipeline& operator=(const BandPipeline&) = delete;

    // Row source of the library: the next row of the picture, padded with white to the
    // library's row length; rows are handed out top to bottom. Reports the progress of the
    // bands (1 to 75) as each band is taken; a stop asked for fails the next band.
    static int RowCallback(void* context, uint8_t* buffer, int row, int byteLength);
    // false when a band could not be made (out of memory).
    bool Ok() const { return ok_; }

private:
    int NextRow(uint8_t* buffer, int byteLength);
    // Makes band b available in its slot: painted by the helper thread when the painter
    // prepared it, else painted here.
    bool Obtain(int band);
    // Paints band b into its slot (slot b % 2).
    bool PaintBand(int band);
    void PaintRange(int first, int end);
    void StopHelper();

    BandPainter& painter_;
    int width_, height_, bandHeight_, bands_;
    platform::gdi::Rect picture_;
    platform::gdi::Bitmap slots_[2];
    int slotBand_[2] = {-1, -1};  // band a slot holds ready, -1 while it is free
    int rangeEnd_ = 0;            // bands below this are painted by the helper thread
    int nextRow_ = 0;
    int progress_ = 1;
    int step_ = 0;
    bool ok_ = true;
    bool stop_ = false;
    bool helperFailed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread helper_;
};
