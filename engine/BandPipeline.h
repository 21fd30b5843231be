// Rows of a banded picture handed to the imaging library as it writes them: the bands are
// painted ahead of the writer, on painter threads where the painter allows it (several
// bands at once where more cores are free), each into a band bitmap of its own; the writer
// takes the rows top to bottom. No spool file and no whole image: at most one band per
// painter and one for the writer are held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/BandRender.h"
#include "platform/gdi/Canvas.h"

class BandPipeline {
public:
    // Painter threads at most.
    static constexpr int kMaxPainters = 4;
    // One painter per core the process may run on, less the writer's, 1 to kMaxPainters.
    static int DefaultPainters();

    // width x height result in bands of bandHeight rows; nothing is drawn outside picture.
    // painters: threads painting prepared bands ahead of the writer (0: DefaultPainters()).
    BandPipeline(BandPainter& painter, int width, int height, int bandHeight,
                 const platform::gdi::Rect& picture, int painters = 0);
    // Stops the painter threads (the writer may have given up half-way).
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
    // A band bitmap; band b goes into slot b % slots.
    struct Slot {
        platform::gdi::Bitmap bitmap;
        int band = -1;  // the band it is given to, -1 while it is free
        int turn = 0;   // the band it is for next, once the writer is done with the one before
        bool ready = false;
    };

    int NextRow(uint8_t* buffer, int byteLength);
    // Makes band b ready in its slot: painted by the painter threads when the painter
    // prepared it, else painted here.
    bool Obtain(int band);
    // Paints band b into its slot's bitmap.
    bool PaintBand(int band);
    // A painter thread: takes the next band to paint until the prepared ones are done.
    void PaintBands();
    void StopPainters();

    BandPainter& painter_;
    int width_, height_, bandHeight_, bands_;
    platform::gdi::Rect picture_;
    int painters_;
    std::vector<Slot> slots_;
    int rangeEnd_ = 0;   // bands below this are painted by the painter threads
    int nextPaint_ = 0;  // the next band a painter thread takes
    int nextRow_ = 0;
    int progress_ = 1;
    int step_ = 0;
    bool ok_ = true;
    bool stop_ = false;
    bool paintFailed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};
