// The device primitives of one regeneration (colour changes, lines, polygons, image records)
// sorted into the horizontal bands of the sheet they reach, so that a band can be drawn from
// its own list instead of regenerating the whole drawing once per band. Each band keeps its
// primitives in drawing order, with the colour state each one was drawn with, and hands
// them back in that order: a band drawn from the record gets exactly the pixels that
// drawing the regeneration straight into it gives.
//
// A band's primitives are bytes (an operation code, then its coordinates as short
// differences from the point before) in chunks of a shared pool. The pool holds at most the
// record's memory budget; when it is full, every band's chunks go to a temporary file and
// the pool is used again, so a record of any size costs one regeneration and bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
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
        // Bytes the record keeps in memory; past them it goes on in a temporary file in
        // spillFolder (the temp folder when empty). Without a file the record is given up
        // (see Overflowed).
        size_t capBytes = 0;
        std::filesystem::path spillFolder;
    };

    // Where a recorded band's primitives go, in drawing order (toolkit coordinates).
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void SelectColor(int index) = 0;
        virtual void MoveTo(int x, int y) = 0;
        virtual void LineTo(int x, int y) = 0;
        // count points x y x y ...
        virtual void Polygon(const int* points, int count) = 0;
        // rings point counts, then their points x y x y ..., filled as one shape
        virtual void Fill(const int* counts, int rings, const int* points, int flags) = 0;
        virtual void ImageRecords(const unsigned char* data, int count) = 0;
    };

    explicit BandRecorder(const Layout& layout);
    ~BandRecorder();
    BandRecorder(const BandRecorder&) = delete;
    BandRecorder& operator=(const BandRecorder&) = delete;

    // The toolkit's primitives, in its coordinates (y up).
    void SelectColor(int index);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polygon(int first, int last, const int* points);
    void Fill(const int* counts, int rings, const int* points, int flags);
    void ImageRecords(const unsigned char* data, int count);

    // Bands recorded: firstBand .. EndBand() - 1 (none when Overflowed()).
    int EndBand() const { return overflowed_ ? layout_.firstBand : layout_.firstBand + count_; }
    // The record could not be kept (no memory, or no file to go on in): no band is recorded
    // and each must be drawn by regenerating into it.
    bool Overflowed() const { return overflowed_; }
    // Bytes held in memory.
    size_t Bytes() const { return bytes_; }
    // Bytes that went to the temporary file.
    uint64_t SpilledBytes() const { return spilled_; }
    // Drops the whole record (memory ran out).
    void GiveUp();

    // Hands band b's primitives (firstBand <= b < EndBand()) to sink. Bands may be replayed
    // from several threads at once.
    void Replay(int band, Sink& sink) const;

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
    static constexpr size_t kChunkBytes = size_t{16} << 10;

    struct Segment {
        uint64_t offset;
        uint64_t length;
    };
    struct Band {
        std::vector<uint32_t> chunks;  // in the pool, in order; the last one filled to `used`
        size_t used = kChunkBytes;
        std::vector<Segment> spilled;  // earlier bytes, in the file, in order
        int pen = 0;                   // colour state of the last primitive recorded here
        int color = 0;
        bool open = false;  // the last primitive was a line ending at (endX, endY)
        int endX = 0, endY = 0;
        int refX = 0, refY = 0;  // the last point written, base of the next difference
    };
    class Writer;
    class SpillFile;

    // Bands (absolute numbers) a primitive over toolkit y in [yLo, yHi] reaches; false when
    // none.
    bool BandsFor(long long yLo, long long yHi, int& b0, int& b1) const;
    Band& At(int band) { return bands_[static_cast<size_t>(band - layout_.firstBand)]; }
    // Band b's colour state brought to the current one.
    void SyncColor(Band& band, Writer& out);
    // Adds bytes at the end of band's chunks; false when no chunk is to be had.
    bool Store(Band& band, const uint8_t* data, size_t n);
    // A free chunk of the pool for band (after spilling the record when the pool is full);
    // false when there is none.
    bool NewChunk(Band& band);
    // Moves every band's bytes to the file and frees the pool; false when that fails.
    bool Spill();
    // Frees everything: the record is given up.
    void Drop();

    Layout layout_;
    int count_ = 0;
    std::vector<Band> bands_;  // index = band - firstBand
    std::vector<std::unique_ptr<uint8_t[]>> pool_;
    std::vector<uint32_t> free_;
    std::vector<unsigned char> images_;
    std::unique_ptr<SpillFile> file_;
    bool overflowed_ = false;
    size_t bytes_ = 0;
    uint64_t spilled_ = 0;
    int pen_ = 0;
    int color_ = 0;
    int curX_ = 0, curY_ = 0;
};
