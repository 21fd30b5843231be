#include "engine/BandRecorder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "engine/DwgRenderCallbacks.h"

namespace {

enum Op : int32_t {
    kColor = 0,    // pen, colour
    kLine = 1,     // x0, y0, x1, y1
    kLineTo = 2,   // x1, y1, from where the band's last line ended
    kPolygon = 3,  // n, then n points
    kImage = 4,    // offset, count into the image records
    kFill = 5,     // flags, rings, the rings' point counts, then their points
};

// Image records are addressed with 32-bit offsets.
constexpr size_t kMaxCap = size_t{1} << 30;

// The recorder the toolkit's primitives go to while a Recording exists.
BandRecorder* g_recording = nullptr;

// Runs one primitive into the recorder; a record that runs out of memory is given up, so
// that its bands are regenerated instead of drawn incomplete.
template <typename F>
void Into(F&& record) {
    if (!g_recording) {
        return;
    }
    try {
        record(*g_recording);
    } catch (const std::bad_alloc&) {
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
        Into([range, points](BandRecorder& r) { r.Polygon(range->first, range->last, points); });
    }
}
void RecordFill(const int* counts, int rings, const int* points, int flags) {
    if (counts && points) {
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

BandRecorder::BandRecorder(const Layout& layout) : layout_(layout) {
    layout_.bandHeight = std::max(1, layout_.bandHeight);
    layout_.bandCount = std::max(1, layout_.bandCount);
    layout_.margin = std::max(0, layout_.margin);
    layout_.capBytes = std::min(layout_.capBytes, kMaxCap);
    bands_.resize(static_cast<size_t>(layout_.bandCount));
    end_ = layout_.firstBand + layout_.bandCount;
    // The device context starts at device (0, 0).
    curY_ = layout_.flipBase;
    bytes_ = bands_.capacity() * sizeof(Band);
    Shrink();
}

bool BandRecorder::BandsFor(long long yLo, long long yHi, int& b0, int& b1) const {
    if (overflowed_) {
        return false;
    }
    // Device rows, widened by what a wide pen adds.
    const long long rowTop = layout_.flipBase - yHi - layout_.margin;
    const long long rowBottom = layout_.flipBase - yLo + layout_.margin;
    auto bandOf = [this](long long row) {
        const long long h = layout_.bandHeight;
        return row >= 0 ? row / h : -((-row + h - 1) / h);
    };
    const long long lo = std::max<long long>(bandOf(rowTop), layout_.firstBand);
    const long long hi = std::min<long long>(bandOf(rowBottom), end_ - 1LL);
    if (lo > hi) {
        return false;
    }
    b0 = static_cast<int>(lo);
    b1 = static_cast<int>(hi);
    return true;
}

void BandRecorder::Grew(size_t before, size_t after) {
    bytes_ += (after - before) * sizeof(int32_t);
}

void BandRecorder::Append(Band& band, std::initializer_list<int32_t> values) {
    const size_t before = band.ops.capacity();
    band.ops.insert(band.ops.end(), values);
    if (band.ops.capacity() != before) {
        Grew(before, band.ops.capacity());
    }
}

void BandRecorder::SyncColor(Band& band) {
    if (band.pen != pen_ || band.color != color_) {
        Append(band, {kColor, pen_, color_});
        band.pen = pen_;
        band.color = color_;
    }
}

void BandRecorder::GiveUp() {
    end_ = layout_.firstBand + 1;
    bytes_ = SIZE_MAX;
    Shrink();
}

void BandRecorder::Shrink() {
    while (bytes_ > layout_.capBytes && !overflowed_) {
        if (end_ - layout_.firstBand > 1) {
            Band& last = bands_[static_cast<size_t>(end_ - 1 - layout_.firstBand)];
            bytes_ -= last.ops.capacity() * sizeof(int32_t);
            std::vector<int32_t>().swap(last.ops);
            --end_;
            continue;
        }
        // Not even the first band fits: nothing is kept.
        overflowed_ = true;
        for (Band& b : bands_) {
            std::vector<int32_t>().swap(b.ops);
        }
        std::vector<unsigned char>().swap(images_);
        bytes_ = 0;
    }
}

void BandRecorder::SelectColor(int index) {
    color_ = index;
    if (index >= 0 && index <= 255) {
        pen_ = index;
    }
}

void BandRecorder::MoveTo(int x, int y) {
    curX_ = x;
    curY_ = y;
}

void BandRecorder::LineTo(int x, int y) {
    const int x0 = curX_, y0 = curY_;
    curX_ = x;
    curY_ = y;
    int b0 = 0, b1 = 0;
    if (!BandsFor(std::min(y0, y), std::max(y0, y), b0, b1)) {
        return;
    }
    for (int b = b0; b <= b1; ++b) {
        Band& band = bands_[static_cast<size_t>(b - layout_.firstBand)];
        SyncColor(band);
        if (band.open && band.endX == x0 && band.endY == y0) {
            Append(band, {kLineTo, x, y});
        } else {
            Append(band, {kLine, x0, y0, x, y});
        }
        band.open = true;
        band.endX = x;
        band.endY = y;
    }
    Shrink();
}

void BandRecorder::Polygon(int first, int last, const int* points) {
    if (!points || first < 0 || last < first) {
        return;
    }
    long long yLo = LLONG_MAX, yHi = LLONG_MIN;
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
    // Band by band, so that the cap is kept while a large polygon is copied.
    for (int b = b0; b <= b1 && b < end_ && !overflowed_; ++b) {
        Band& band = bands_[static_cast<size_t>(b - layout_.firstBand)];
        SyncColor(band);
        const size_t before = band.ops.capacity();
        band.ops.push_back(kPolygon);
        band.ops.push_back(static_cast<int32_t>(n));
        band.ops.insert(band.ops.end(), p, p + 2 * n);
        if (band.ops.capacity() != before) {
            Grew(before, band.ops.capacity());
        }
        Shrink();
    }
}

void BandRecorder::Fill(const int* counts, int rings, const int* points, int flags) {
    if (rings <= 0) {
        return;
    }
    size_t n = 0;
    for (int r = 0; r < rings; ++r) {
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
    if (n == 0 || !BandsFor(yLo, yHi, b0, b1)) {
        return;
    }
    for (int b = b0; b <= b1 && b < end_ && !overflowed_; ++b) {
        Band& band = bands_[static_cast<size_t>(b - layout_.firstBand)];
        SyncColor(band);
        const size_t before = band.ops.capacity();
        band.ops.push_back(kFill);
        band.ops.push_back(flags);
        band.ops.push_back(rings);
        band.ops.insert(band.ops.end(), counts, counts + rings);
        band.ops.insert(band.ops.end(), points, points + 2 * n);
        if (band.ops.capacity() != before) {
            Grew(before, band.ops.capacity());
        }
        Shrink();
    }
}

void BandRecorder::ImageRecords(const unsigned char* data, int count) {
    if (!data || count <= 0 || overflowed_) {
        return;
    }
    // Image records reach every band: the decoder places the rows itself.
    const size_t offset = images_.size();
    const size_t before = images_.capacity();
    images_.insert(images_.end(), data, data + count);
    bytes_ += images_.capacity() - before;
    for (int b = layout_.firstBand; b < end_; ++b) {
        Band& band = bands_[static_cast<size_t>(b - layout_.firstBand)];
        SyncColor(band);
        Append(band, {kImage, static_cast<int32_t>(offset), count});
    }
    Shrink();
}

void BandRecorder::Replay(int band) const {
    if (overflowed_ || band < layout_.firstBand || band >= end_) {
        return;
    }
    const std::vector<int32_t>& v = bands_[static_cast<size_t>(band - layout_.firstBand)].ops;
    size_t i = 0;
    while (i < v.size()) {
        switch (v[i]) {
            case kColor:
                // An index outside the pens changes the colour but keeps the pen.
                if (v[i + 1] != v[i + 2]) {
                    dwgrender::SelectColorCallback(v[i + 1]);
                }
                dwgrender::SelectColorCallback(v[i + 2]);
                i += 3;
                break;
            case kLine:
                dwgrender::MoveToCallback(v[i + 1], v[i + 2]);
                dwgrender::LineToCallback(v[i + 3], v[i + 4]);
                i += 5;
                break;
            case kLineTo:
                dwgrender::LineToCallback(v[i + 1], v[i + 2]);
                i += 3;
                break;
            case kPolygon: {
                const int n = v[i + 1];
                DwgKitPolygonRange range;
                range.first = 0;
                range.last = n - 1;
                dwgrender::PolygonCallback(&range, v.data() + i + 2);
                i += 2 + 2 * static_cast<size_t>(n);
                break;
            }
            case kFill: {
                const int rings = v[i + 2];
                const int32_t* counts = v.data() + i + 3;
                size_t n = 0;
                for (int r = 0; r < rings; ++r) {
                    n += static_cast<size_t>(counts[r]);
                }
                dwgrender::FillCallback(counts, rings, counts + rings, v[i + 1]);
                i += 3 + static_cast<size_t>(rings) + 2 * n;
                break;
            }
            case kImage:
                dwgrender::ImageRowCallback(images_.data() + v[i + 1], v[i + 2]);
                i += 3;
                break;
            default:
                return;
        }
    }
}

BandRecorder::Recording::Recording(BandRecorder& recorder) {
    g_recording = &recorder;
    DwgKitSetMoveToCallback(RecordMoveTo);
    DwgKitSetLineToCallback(RecordLineTo);
    DwgKitSetPolygonCallback(RecordPolygon);
    DwgKitSetFillCallback(RecordFill);
    DwgKitSetSelectColorCallback(RecordColor);
    DwgKitSetImageRowCallback(RecordImage);
}

BandRecorder::Recording::~Recording() {
    DwgKitSetMoveToCallback(dwgrender::MoveToCallback);
    DwgKitSetLineToCallback(dwgrender::LineToCallback);
    DwgKitSetPolygonCallback(dwgrender::PolygonCallback);
    DwgKitSetFillCallback(dwgrender::FillCallback);
    DwgKitSetSelectColorCallback(dwgrender::SelectColorCallback);
    DwgKitSetImageRowCallback(dwgrender::ImageRowCallback);
    g_recording = nullptr;
}
