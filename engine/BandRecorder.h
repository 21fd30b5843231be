// The device primitives of one regeneration (colour changes, lines, polygons, image records)
// sorted into the horizontal bands of the sheet they reach, so that a band can be drawn from
// its own list instead of regenerating the whole drawing once per band. Each band keeps its
// primitives in drawing order, with the colour state each one was drawn with, and draws
// them through the drawing callbacks: a band drawn from the record gets exactly the pixels
// that drawing the regeneration straight into it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dwgkit/DwgKit.h"

class BandRecorder {
public:
    struct Layout {
        int flipBase = 0;    // device row = flipBase - toolkit y
        int bandHeight = 1;  // rows of every band (the last may be shorter)
        int firstBand = 0;   // bands recorded: firstBand .. firstBand + bandCount - 1
        int bandCount = 1;
        int margin = 0;  // rows a primitive may reach beyond its points (wide pens)
        // Bytes the record may hold; when it grows past them the bands at the end are given
        // up, down to the first band alone (see Overflowed).
        size_t capBytes = 0;
    };

    explicit BandRecorder(const Layout& layout);

    // The toolkit's primitives, in its coordinates (y up).
    void SelectColor(int index);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polygon(int first, int last, const int* points);
    void Fill(const int* counts, int rings, const int* points, int flags);
    void ImageRecords(const unsigned char* data, int count);

    // Bands recorded completely: firstBand .. EndBand() - 1 (none when Overflowed()).
    int EndBand() const { return overflowed_ ? layout_.firstBand : end_; }
    // The first band alone needs more than the cap: it is not recorded and must be drawn
    // by regenerating into it.
    bool Overflowed() const { return overflowed_; }
    size_t Bytes() const { return bytes_; }
    // Drops the whole record (memory ran out): as if the first band alone were too large.
    void GiveUp();

    // Draws band b (firstBand <= b < EndBand()) through the drawing callbacks of the
    // render state, which must be set up for the band's device context as a regeneration
    // sets it up.
    void Replay(int band) const;

    // While one exists, the toolkit's primitives go to the recorder instead of the band
    // callbacks; on its end the band callbacks are installed again. One at a time.
    class Recording {
    public:
        explicit Recording(BandRecorder& recorder);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;
    };

private:
    struct Band {
        std::vector<int32_t> ops;
        int pen = 0;  // colour state of the last primitive recorded here
        int color = 0;
        bool open = false;  // the last primitive was a line ending at (endX, endY)
        int endX = 0, endY = 0;
    };

    // Bands (absolute numbers) a primitive over toolkit y in [yLo, yHi] reaches, cut to
    // the bands still recorded; false when none.
    bool BandsFor(long long yLo, long long yHi, int& b0, int& b1) const;
    // Band b's colour state brought to the current one.
    void SyncColor(Band& band);
    void Append(Band& band, std::initializer_list<int32_t> values);
    void Grew(size_t before, size_t after);
    // Gives up bands at the end until the record fits the cap again.
    void Shrink();

    Layout layout_;
    std::vector<Band> bands_;  // index = band - firstBand
    std::vector<unsigned char> images_;
    int end_ = 0;
    bool overflowed_ = false;
    size_t bytes_ = 0;
    int pen_ = 0;
    int color_ = 0;
    int curX_ = 0, curY_ = 0;
};
