#include "dwgkit/RegenImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ByteOrder.h"

namespace dwgkit {

namespace {

template <class T>
void Put(std::vector<std::uint8_t>& out, T v) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

// Largest image side and pixel count we decode.
constexpr std::int64_t kMaxSide = 1 << 16;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out) {
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    const std::uint32_t offset = platform::Le32(data + 10), infoSize = platform::Le32(data + 14);
    if (infoSize < 40 || infoSize > size - 14)
        return false;
    const std::int64_t w = static_cast<std::int32_t>(platform::Le32(data + 18));
    const std::int64_t hRaw = static_cast<std::int32_t>(platform::Le32(data + 22));
    const int bits = platform::Le16(data + 28);
    const std::uint32_t compression = platform::Le32(data + 30);
    std::uint32_t colors = platform::Le32(data + 46);
    const bool topDown = hRaw < 0;
    const std::int64_t h = topDown ? -hRaw : hRaw;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
        return false;
    if (compression != 0 && !(compression == 3 && bits == 32))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    std::vector<std::uint8_t> palette;  // r, g, b
    if (bits <= 8) {
        const std::uint32_t max = 1u << bits;
        if (colors == 0 || colors > max)
            colors = max;
        const std::size_t at = 14 + infoSize;
        if (at + std::size_t{colors} * 4 > size)
            return false;
        for (std::uint32_t i = 0; i < colors; ++i) {
            const std::uint8_t* c = data + at + i * 4;
            palette.insert(palette.end(), {c[2], c[1], c[0]});
        }
    }
    const std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    if (offset > size || stride * static_cast<std::size_t>(h) > size - offset)
        return false;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.bilevel = bits == 1;
    out.rgb.assign(static_cast<std::size_t>(w * h) * 3, 0);
    for (std::int64_t r = 0; r < h; ++r) {
        const std::uint8_t* row =
            data + offset + stride * static_cast<std::size_t>(topDown ? r : h - 1 - r);
        std::uint8_t* o = out.rgb.data() + static_cast<std::size_t>(r * w) * 3;
        for (std::int64_t x = 0; x < w; ++x, o += 3) {
            if (bits <= 8) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const unsigned v = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                const std::size_t k = v < palette.size() / 3 ? v * 3 : 0;
                o[0] = palette[k], o[1] = palette[k + 1], o[2] = palette[k + 2];
            } else {
                const std::uint8_t* c = row + static_cast<std::size_t>(x) * (bits / 8);
                o[0] = c[2], o[1] = c[1], o[2] = c[0];
            }
        }
    }
    return true;
}

std::vector<std::uint8_t> ImageHeaderRecord(const DecodedImage& img) {
    std::vector<std::uint8_t> out;
    Put<std::int32_t>(out, kImageTagHeader);
    Put<std::int32_t>(out, img.width);
    Put<std::int32_t>(out, img.height);
    Put<std::int32_t>(out, img.bilevel ? kImageKindBits : kImageKindRgb);
    return out;
}

ImageClip ImageClipOf(const ImageGeom& g, const DecodedImage& img) {
    ImageClip c;
    if (!g.clipping || g.clip.size() < 2 || img.width <= 0 || img.height <= 0)
        return c;
    for (const Vec3& v : g.clip) {
        if (std::isfinite(v.x) && std::isfinite(v.y))
            c.polygon.insert(c.polygon.end(), {v.x, v.y});
    }
    if (c.polygon.size() == 4 && g.clip.size() == 2) {
        const double x0 = c.polygon[0], y0 = c.polygon[1], x1 = c.polygon[2], y1 = c.polygon[3];
        c.polygon = {x0, y0, x1, y0, x1, y1, x0, y1};
    }
    if (c.polygon.size() < 6) {  // a damaged boundary clips nothing
        c.polygon.clear();
        return c;
    }
    c.inverted = g.clipInverted;
    c.scaleX = (g.width > 0 ? g.width : img.width) / img.width;
    c.scaleY = (g.height > 0 ? g.height : img.height) / img.height;
    return c;
}

bool ImageRowVisible(const DecodedImage& img, const ImageClip& clip, int row,
                     std::vector<bool>& shown) {
    shown.assign(static_cast<std::size_t>(img.width), !clip.inverted);
    if (clip.polygon.size() < 6)
        return img.width > 0;
    // Where the line through the centres of the row's pixels crosses the boundary.
    const double y = (row + 0.5) * clip.scaleY - 0.5;
    std::vector<double> xs;
    const std::vector<double>& v = clip.polygon;
    const std::size_t n = v.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double xa = v[2 * i], ya = v[2 * i + 1];
        const double xb = v[2 * ((i + 1) % n)], yb = v[2 * ((i + 1) % n) + 1];
        if ((ya <= y) != (yb <= y))
            xs.push_back(xa + (y - ya) * (xb - xa) / (yb - ya));
    }
    std::sort(xs.begin(), xs.end());
    bool any = false;
    std::size_t k = 0;
    for (int c = 0; c < img.width; ++c) {
        const double x = (c + 0.5) * clip.scaleX - 0.5;
        while (k < xs.size() && xs[k] <= x)
            ++k;
        const bool inside = (k % 2) == 1;
        const bool show = inside != clip.inverted;
        shown[static_cast<std::size_t>(c)] = show;
        any = any || show;
    }
    return any;
}

std::vector<std::uint8_t> ImageRowRecord(const DecodedImage& img, const ImagePlacement& p, int row,
                                         int first, int count, const std::vector<bool>* shown) {
    if (first < 0 || first > img.width)
        first = 0;
    if (count < 0 || count > img.width - first)
        count = img.width - first;
    std::vector<std::uint8_t> out;
    const double sx = p.x0 + p.downX * row + p.ux * first;
    const double sy = p.y0 + p.downY * row + p.uy * first;
    Put<std::int32_t>(out, kImageTagRow);
    // Start: x, y, two spare values, the phase (1: the first pixel at the start), spare.
    for (double v : {sx, sy, 0.0, 0.0, 1.0, 0.0})
        Put<double>(out, v);
    for (double v : {sx + p.ux * count, sy + p.uy * count, 0.0, 0.0, 0.0, 0.0})
        Put<double>(out, v);
    Put<std::int32_t>(out, count);
    Put<double>(out, p.ux);
    Put<double>(out, p.uy);
    static const std::uint8_t kWhite[3] = {255, 255, 255};
    const std::uint8_t* px = img.rgb.data() + static_cast<std::size_t>(row) * img.width * 3;
    auto pixel = [&](int x) {
        const int c = first + x;
        if (shown && !(*shown)[static_cast<std::size_t>(c)])
            return kWhite + 0;
        return px + static_cast<std::size_t>(c) * 3;
    };
    if (img.bilevel) {
        std::uint8_t byte = 0, mask = 128;
        for (int x = 0; x < count; ++x) {
            const std::uint8_t* c = pixel(x);
            if (c[0] + c[1] + c[2] >= 3 * 128)
                byte |= mask;
            mask >>= 1;
            if (mask == 0 || x + 1 == count) {
                out.push_back(byte);
                byte = 0, mask = 128;
            }
        }
    } else {
        for (int x = 0; x < count; ++x) {
            const std::uint8_t* c = pixel(x);
            out.insert(out.end(), c, c + 3);
        }
    }
    return out;
}

}  // namespace dwgkit
