/*
 * Records the toolkit's drawing primitives once, sorted into bands of device rows, so each band
 * can be replayed alone. A Recording routes the toolkit callbacks to a BandRecorder, which encodes
 * each primitive with a Writer and stores its bytes into every band its rows touch. The bytes live
 * in fixed-size chunks from a pool capped by capBytes. When the pool is full, every band's chunks
 * are appended to a temporary file and reused. Replay gathers one band's file segments and chunks,
 * decodes them with OpReader and drives a Sink; a failed store drops the whole record, after which
 * nothing is recorded or replayed.
 */
#include "engine/BandRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/DwgRenderCallbacks.h"
#include "platform/TempFile.h"

namespace {

// A band's stream: an operation code, then its numbers, each a variable-length number
// (7 bits a byte, low bits first, the top bit set on all but the last byte); points are
// the zigzag-coded differences from the band's point before, so the short steps of
// flattened curves take a byte or two.
enum Code : uint8_t {
    kColor = 0,    // pen, colour
    kLine = 1,     // from, to
    kLineTo = 2,   // to, from where the band's last line ended
    kPolygon = 3,  // count, then the points
    kImage = 4,    // offset, count into the image records
    kFill = 5,     // flags, rings, the rings' point counts, then their points
};

// Writes a variable-length number at p; returns the end.
uint8_t* PutNumber(uint8_t* p, uint64_t v) {
    // Example: 300 is written as 0xAC then 0x02, low seven bits first; values below 128 take one
    // byte.
    while (v >= 0x80) {
        *p++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
}

uint8_t* PutSigned(uint8_t* p, int64_t v) {
    // Zigzag coding maps 0, -1, 1, -2 to 0, 1, 2, 3, so differences that are small either way stay
    // short.
    return PutNumber(p, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

// Reads a band's stream.
class OpReader {
public:
    OpReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
    bool Done() const { return p_ >= end_; }
    // There is no bounds check here: callers test Done first.
    uint8_t Code() { return *p_++; }
    uint64_t Number() {
        uint64_t v = 0;
        int shift = 0;
        // A number cut off by the buffer's end gives the bits read so far instead of reading past
        // end_.
        while (p_ < end_) {
            const uint8_t b = *p_++;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                break;
            }
            shift += 7;
        }
        return v;
    }
    int64_t Signed() {
        const uint64_t z = Number();
        // Undoes the zigzag: 3 gives 1 ^ -1 = -2.
        return static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1);
    }
    // The next point, as a difference from the one before.
    void Point(int& x, int& y) {
        // The running point is the caller's and carries across all operations of the band.
        x = static_cast<int>(x + Signed());
        y = static_cast<int>(y + Signed());
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Image records are addressed with 32-bit offsets.
constexpr size_t kMaxCap = size_t{1} << 30;
// Bytes of the longest operation but a polygon: a colour change (a code, two numbers)
// before a line (a code, two points).
constexpr size_t kMaxOpBytes = 64;

// The recorder the toolkit's primitives go to while a Recording exists.
BandRecorder* g_recording = nullptr;

// Runs one primitive into the recorder; a record that runs out of memory is given up, so
// that its bands are regenerated instead of drawn incomplete.
template <typename F>
void Into(F&& record) {
    // With no Recording, the primitive is ignored.
    if (!g_recording) {
        return;
    }
    try {
        record(*g_recording);
    } catch (const std::bad_alloc&) {
        // GiveUp drops the whole record and marks it overflowed, so the later primitives of the
        // same draw are ignored too.
        g_recording->GiveUp();
    }
}

void RecordMoveTo(int x, int y) {
    Into([x, y](BandRecorder& r) { r.MoveTo(x, y); });
}
void RecordLineTo(int x, int y) {
    Into([x, y](BandRecorder& r) { r.LineTo(x, y); });
}
void RecordPolygon(const DwgKitPolygonRange* range, const int* points) {
    if (range && points) {
        // range->first and range->last are point indexes into points, which holds x, y pairs.
        Into([range, points](BandRecorder& r) { r.Polygon(range->first, range->last, points); });
    }
}
void RecordFill(const int* counts, int rings, const int* points, int flags) {
    if (counts && points) {
        // The lambda runs at once, so the captured pointers are used only during the callback.
        Into([=](BandRecorder& r) { r.Fill(counts, rings, points, flags); });
    }
}
void RecordColor(int index) {
    Into([index](BandRecorder& r) { r.SelectColor(index); });
}
void RecordImage(const unsigned char* data, int count) {
    Into([data, count](BandRecorder& r) { r.ImageRecords(data, count); });
}

}  // namespace

// Bytes of one band's operation, encoded before they are stored.
class BandRecorder::Writer {
public:
    // The buffer is filled unchecked. Each value here takes at most five bytes (32-bit values or
    // differences of two ints), so a colour change and a line together need at most 11 + 21 bytes.
    void Code(uint8_t code) { *p_++ = code; }
    void Number(uint64_t v) { p_ = PutNumber(p_, v); }
    void Signed(int64_t v) { p_ = PutSigned(p_, v); }
    // A point of the band, as the difference from its last one.
    void Point(Band& band, int x, int y) {
        // Differences are taken in 64 bits so far-apart ints cannot overflow. The reference moves
        // on point by point, so Replay must read the band's points in exactly this order.
        Signed(int64_t{x} - band.refX);
        Signed(int64_t{y} - band.refY);
        band.refX = x;
        band.refY = y;
    }
    size_t Size() const { return static_cast<size_t>(p_ - bytes_); }
    const uint8_t* Data() const { return bytes_; }
    void Clear() { p_ = bytes_; }

private:
    uint8_t bytes_[kMaxOpBytes];
    uint8_t* p_ = bytes_;
};

// The temporary file the record goes on in.
class BandRecorder::SpillFile {
public:
    // TempFile creates the file in folder, and it is opened again read-write; Ok() is false when
    // either step fails.
    explicit SpillFile(const std::filesystem::path& folder)
        : file_(platform::TempFile::Create("PLM", ".TMP", folder)) {
        if (file_.valid()) {
            fd_ = ::open(file_.string().c_str(), O_RDWR | O_CLOEXEC);
        }
    }
    ~SpillFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool Ok() const { return fd_ >= 0; }
    uint64_t Size() const { return size_; }
    bool Append(const uint8_t* data, size_t n) {
        while (n > 0) {
            // Writes always go at size_, the record's end of file. EINTR is retried, and a short
            // write continues where it stopped.
            const ssize_t w = ::pwrite(fd_, data, n, static_cast<off_t>(size_));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            // A write of zero bytes counts as failure, so the loop cannot spin.
            if (w <= 0) {
                return false;
            }
            data += w;
            n -= static_cast<size_t>(w);
            size_ += static_cast<uint64_t>(w);
        }
        return true;
    }
    bool Read(uint64_t offset, uint8_t* data, size_t n) const {
        while (n > 0) {
            const ssize_t r = ::pread(fd_, data, n, static_cast<off_t>(offset));
            if (r < 0 && errno == EINTR) {
                continue;
            }
            // Reading zero bytes means the segment runs past the file's end, and the read fails.
            if (r <= 0) {
                return false;
            }
            data += r;
            n -= static_cast<size_t>(r);
            offset += static_cast<uint64_t>(r);
        }
        return true;
    }

private:
    platform::TempFile file_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

BandRecorder::BandRecorder(const Layout& layout) : layout_(layout) {
    // The layout is normalised: at least one band of at least one row, no negative margin, and a
    // cap no larger than kMaxCap.
    layout_.bandHeight = std::max(1, layout_.bandHeight);
    layout_.bandCount = std::max(1, layout_.bandCount);
    layout_.margin = std::max(0, layout_.margin);
    layout_.capBytes = std::min(layout_.capBytes, kMaxCap);
    bands_.resize(static_cast<size_t>(layout_.bandCount));
    count_ = layout_.bandCount;
    // The device context starts at device (0, 0).
    curY_ = layout_.flipBase;
    // bytes_ counts the memory the record holds: the band table now, then chunks and image bytes
    // as they are added.
    bytes_ = bands_.capacity() * sizeof(Band);
}

BandRecorder::~BandRecorder() = default;

bool BandRecorder::BandsFor(long long yLo, long long yHi, int& b0, int& b1) const {
    if (overflowed_) {
        return false;
    }
    // Device rows, widened by what a wide pen adds.
    const long long rowTop = layout_.flipBase - yHi - layout_.margin;
    const long long rowBottom = layout_.flipBase - yLo + layout_.margin;
    auto bandOf = [this](long long row) {
        const long long h = layout_.bandHeight;
        // This is floor division for negative rows too: with h 64, rows -1 and -64 are band -1,
        // and row -65 is band -2.
        return row >= 0 ? row / h : -((-row + h - 1) / h);
    };
    const long long lo = std::max<long long>(bandOf(rowTop), layout_.firstBand);
    const long long hi = std::min<long long>(
        bandOf(rowBottom), static_cast<long long>(layout_.firstBand) + count_ - 1);
    // A primitive wholly outside the recorded bands, or anything after a drop, is not recorded.
    if (lo > hi) {
        return false;
    }
    b0 = static_cast<int>(lo);
    b1 = static_cast<int>(hi);
    return true;
}

bool BandRecorder::NewChunk(Band& band) {
    if (free_.empty()) {
        // At least four chunks are allowed whatever capBytes says. Once the pool holds that many,
        // new room comes only from spilling.
        const size_t most = std::max<size_t>(layout_.capBytes / kChunkBytes, 4);
        if (pool_.size() >= most) {
            // Spill returns every band's chunks to free_, so one is available afterwards.
            if (!Spill()) {
                return false;
            }
        } else {
            pool_.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
            free_.push_back(static_cast<uint32_t>(pool_.size() - 1));
            bytes_ += kChunkBytes;
        }
    }
    band.chunks.push_back(free_.back());
    free_.pop_back();
    band.used = 0;
    return true;
}

bool BandRecorder::Spill() {
    if (!file_) {
        file_ = std::make_unique<SpillFile>(layout_.spillFolder);
    }
    if (!file_->Ok()) {
        return false;
    }
    for (Band& band : bands_) {
        if (band.chunks.empty()) {
            continue;
        }
        // Each band's chunks are written in order, the last only up to used, as one run at the
        // file's end.
        const uint64_t offset = file_->Size();
        for (size_t i = 0; i < band.chunks.size(); ++i) {
            const size_t n = i + 1 == band.chunks.size() ? band.used : kChunkBytes;
            if (!file_->Append(pool_[band.chunks[i]].get(), n)) {
                return false;
            }
            free_.push_back(band.chunks[i]);
        }
        const uint64_t length = file_->Size() - offset;
        // A run directly after the band's previous segment, with no other band written in between,
        // extends that segment instead of adding one.
        if (!band.spilled.empty() &&
            band.spilled.back().offset + band.spilled.back().length == offset) {
            band.spilled.back().length += length;
        } else {
            band.spilled.push_back(Segment{offset, length});
        }
        spilled_ += length;
        band.chunks.clear();
        // used = kChunkBytes marks the band as having no room, so its next Store takes a fresh
        // chunk.
        band.used = kChunkBytes;
    }
    return true;
}

void BandRecorder::Drop() {
    overflowed_ = true;
    // Swapping with empty vectors releases their memory, not just their contents. overflowed_
    // keeps BandsFor, ImageRecords and Replay from touching the emptied tables.
    std::vector<Band>().swap(bands_);
    std::vector<std::unique_ptr<uint8_t[]>>().swap(pool_);
    std::vector<uint32_t>().swap(free_);
    std::vector<unsigned char>().swap(images_);
    file_.reset();
    bytes_ = 0;
}

void BandRecorder::GiveUp() {
    Drop();
}

bool BandRecorder::Store(Band& band, const uint8_t* data, size_t n) {
    while (n > 0) {
        // A full current chunk is replaced first. Data is split at chunk boundaries, so one
        // operation may span two chunks.
        if (band.used == kChunkBytes && !NewChunk(band)) {
            return false;
        }
        const size_t take = std::min(n, kChunkBytes - band.used);
        std::memcpy(pool_[band.chunks.back()].get() + band.used, data, take);
        band.used += take;
        data += take;
        n -= take;
    }
    return true;
}

void BandRecorder::SyncColor(Band& band, Writer& out) {
    // Each band carries its own colour state and gets a colour operation only when pen or colour
    // changed since its own last operation. Replaying one band alone therefore still draws each
    // primitive in the right pen and colour.
    if (band.pen != pen_ || band.color != color_) {
        out.Code(kColor);
        out.Number(static_cast<uint32_t>(pen_));
        out.Signed(color_);
        band.pen = pen_;
        band.color = color_;
    }
}

void BandRecorder::SelectColor(int index) {
    color_ = index;
    // Only indexes 0 to 255 become the pen, while any index becomes the colour. Example: 7 then
    // 300 leaves pen 7 and colour 300.
    if (index >= 0 && index <= 255) {
        pen_ = index;
    }
}

void BandRecorder::MoveTo(int x, int y) {
    // Moves are not recorded; the next LineTo writes its start point where a band needs it.
    curX_ = x;
    curY_ = y;
}

void BandRecorder::LineTo(int x, int y) {
    const int x0 = curX_, y0 = curY_;
    // The current point moves on even when the line falls in no band.
    curX_ = x;
    curY_ = y;
    int b0 = 0, b1 = 0;
    if (!BandsFor(std::min(y0, y), std::max(y0, y), b0, b1)) {
        return;
    }
    for (int b = b0; b <= b1; ++b) {
        Band& band = At(b);
        Writer out;
        SyncColor(band, out);
        // A line that starts where this band's last line ended is written as kLineTo, without its
        // start point.
        if (band.open && band.endX == x0 && band.endY == y0) {
            out.Code(kLineTo);
        } else {
            out.Code(kLine);
            out.Point(band, x0, y0);
        }
        out.Point(band, x, y);
        // Store fails only when the pool is full and spilling failed; the whole record is then
        // dropped.
        if (!Store(band, out.Data(), out.Size())) {
            Drop();
            return;
        }
        band.open = true;
        band.endX = x;
        band.endY = y;
    }
}

void BandRecorder::Polygon(int first, int last, const int* points) {
    if (!points || first < 0 || last < first) {
        return;
    }
    long long yLo = LLONG_MAX, yHi = LLONG_MIN;
    // The y range of all the polygon's points picks the bands. Every band in it gets the whole
    // polygon, unclipped.
    for (int i = first; i <= last; ++i) {
        const long long y = points[2 * static_cast<size_t>(i) + 1];
        yLo = std::min(yLo, y);
        yHi = std::max(yHi, y);
    }
    int b0 = 0, b1 = 0;
    if (!BandsFor(yLo, yHi, b0, b1)) {
        return;
    }
    const size_t n = static_cast<size_t>(last - first) + 1;
    const int* p = points + 2 * static_cast<size_t>(first);
    for (int b = b0; b <= b1; ++b) {
        Band& band = At(b);
        Writer out;
        SyncColor(band, out);
        out.Code(kPolygon);
        out.Number(n);
        // Points are stored one at a time because a polygon can exceed the Writer's buffer.
        bool stored = Store(band, out.Data(), out.Size());
        for (size_t i = 0; i < n && stored; ++i) {
            out.Clear();
            out.Point(band, p[2 * i], p[2 * i + 1]);
            stored = Store(band, out.Data(), out.Size());
        }
        if (!stored) {
            Drop();
            return;
        }
    }
}

void BandRecorder::Fill(const int* counts, int rings, const int* points, int flags) {
    if (!counts || !points || rings <= 0) {
        return;
    }
    size_t n = 0;
    for (int r = 0; r < rings; ++r) {
        // A negative ring count rejects the fill before anything is stored.
        if (counts[r] < 0) {
            return;
        }
        n += static_cast<size_t>(counts[r]);
    }
    long long yLo = LLONG_MAX, yHi = LLONG_MIN;
    for (size_t i = 0; i < n; ++i) {
        const long long y = points[2 * i + 1];
        yLo = std::min(yLo, y);
        yHi = std::max(yHi, y);
    }
    int b0 = 0, b1 = 0;
    // A fill whose rings are all empty is not recorded.
    if (n == 0 || !BandsFor(yLo, yHi, b0, b1)) {
        return;
    }
    for (int b = b0; b <= b1; ++b) {
        Band& band = At(b);
        Writer out;
        SyncColor(band, out);
        out.Code(kFill);
        out.Signed(flags);
        out.Number(static_cast<uint32_t>(rings));
        bool stored = Store(band, out.Data(), out.Size());
        for (int r = 0; r < rings && stored; ++r) {
            out.Clear();
            out.Number(static_cast<uint32_t>(counts[r]));
            stored = Store(band, out.Data(), out.Size());
        }
        // The points of all rings follow in ring order, the first ring's counts[0] points first.
        for (size_t i = 0; i < n && stored; ++i) {
            out.Clear();
            out.Point(band, points[2 * i], points[2 * i + 1]);
            stored = Store(band, out.Data(), out.Size());
        }
        if (!stored) {
            Drop();
            return;
        }
    }
}

void BandRecorder::ImageRecords(const unsigned char* data, int count) {
    if (!data || count <= 0 || overflowed_) {
        return;
    }
    // Image records reach every band: the decoder places the rows itself.
    const size_t offset = images_.size();
    // Offsets stay within kMaxCap so they fit 32-bit addressing; a larger total drops the whole
    // record.
    if (offset + static_cast<size_t>(count) > kMaxCap) {
        Drop();
        return;
    }
    // The image bytes are kept once, in images_, and are never spilled. Their capacity growth is
    // added to bytes_.
    const size_t before = images_.capacity();
    images_.insert(images_.end(), data, data + count);
    bytes_ += images_.capacity() - before;
    // Every band gets a reference to the records, whatever rows they cover.
    for (Band& band : bands_) {
        Writer out;
        SyncColor(band, out);
        out.Code(kImage);
        out.Number(offset);
        out.Number(static_cast<uint32_t>(count));
        if (!Store(band, out.Data(), out.Size())) {
            Drop();
            return;
        }
    }
}

void BandRecorder::Replay(int band, Sink& sink) const {
    if (overflowed_ || band < layout_.firstBand || band >= EndBand()) {
        return;
    }
    // The band's bytes in one piece: what went to the file, then what is in memory.
    const Band& b = bands_[static_cast<size_t>(band - layout_.firstBand)];
    // Spilled bytes are older than the in-memory chunks, since a spill moves every chunk out, so
    // the file segments come first.
    size_t total = 0;
    for (const Segment& s : b.spilled) {
        total += static_cast<size_t>(s.length);
    }
    for (size_t i = 0; i < b.chunks.size(); ++i) {
        total += i + 1 == b.chunks.size() ? b.used : kChunkBytes;
    }
    std::vector<uint8_t> bytes(total);
    uint8_t* at = bytes.data();
    for (const Segment& s : b.spilled) {
        // A failed read replays nothing of the band.
        if (!file_ || !file_->Read(s.offset, at, static_cast<size_t>(s.length))) {
            return;
        }
        at += s.length;
    }
    for (size_t i = 0; i < b.chunks.size(); ++i) {
        const size_t n = i + 1 == b.chunks.size() ? b.used : kChunkBytes;
        std::memcpy(at, pool_[b.chunks[i]].get(), n);
        at += n;
    }

    OpReader in(bytes.data(), bytes.data() + bytes.size());
    int x = 0, y = 0;  // the band's last point
    std::vector<int> points;
    std::vector<int> counts;
    while (!in.Done()) {
        switch (in.Code()) {
            case kColor: {
                const int pen = static_cast<int>(in.Number());
                const int color = static_cast<int>(in.Signed());
                // An index outside the pens changes the colour but keeps the pen.
                if (pen != color) {
                    sink.SelectColor(pen);
                }
                sink.SelectColor(color);
                break;
            }
            case kLine:
                in.Point(x, y);
                // kLine sets the sink's current point; a later kLineTo relies on it being where
                // the band's previous line ended.
                sink.MoveTo(x, y);
                in.Point(x, y);
                sink.LineTo(x, y);
                break;
            case kLineTo:
                in.Point(x, y);
                sink.LineTo(x, y);
                break;
            case kPolygon: {
                const size_t n = static_cast<size_t>(in.Number());
                points.resize(2 * n);
                for (size_t i = 0; i < n; ++i) {
                    in.Point(x, y);
                    points[2 * i] = x;
                    points[2 * i + 1] = y;
                }
                sink.Polygon(points.data(), static_cast<int>(n));
                break;
            }
            case kFill: {
                const int flags = static_cast<int>(in.Signed());
                const size_t rings = static_cast<size_t>(in.Number());
                counts.resize(rings);
                size_t n = 0;
                for (size_t r = 0; r < rings; ++r) {
                    counts[r] = static_cast<int>(in.Number());
                    n += static_cast<size_t>(counts[r]);
                }
                points.resize(2 * n);
                for (size_t i = 0; i < n; ++i) {
                    in.Point(x, y);
                    points[2 * i] = x;
                    points[2 * i + 1] = y;
                }
                sink.Fill(counts.data(), static_cast<int>(rings), points.data(), flags);
                break;
            }
            case kImage: {
                const size_t offset = static_cast<size_t>(in.Number());
                const int count = static_cast<int>(in.Number());
                sink.ImageRecords(images_.data() + offset, count);
                break;
            }
            default:
                // An unknown code ends the replay of the band.
                return;
        }
    }
}

BandRecorder::Recording::Recording(BandRecorder& recorder) {
    // Only one recorder receives primitives: another Recording replaces g_recording, and either
    // destructor sets it to null.
    g_recording = &recorder;
    DwgKitSetMoveToCallback(RecordMoveTo);
    DwgKitSetLineToCallback(RecordLineTo);
    DwgKitSetPolygonCallback(RecordPolygon);
    DwgKitSetFillCallback(RecordFill);
    DwgKitSetSelectColorCallback(RecordColor);
    DwgKitSetImageRowCallback(RecordImage);
}

BandRecorder::Recording::~Recording() {
    // The dwgrender callbacks are put back, not whatever callbacks were set before the Recording.
    DwgKitSetMoveToCallback(dwgrender::MoveToCallback);
    DwgKitSetLineToCallback(dwgrender::LineToCallback);
    DwgKitSetPolygonCallback(dwgrender::PolygonCallback);
    DwgKitSetFillCallback(dwgrender::FillCallback);
    DwgKitSetSelectColorCallback(dwgrender::SelectColorCallback);
    DwgKitSetImageRowCallback(dwgrender::ImageRowCallback);
    g_recording = nullptr;
}
