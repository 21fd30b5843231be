// ITU T.4 / T.6 coder: table-driven decoding over a 64-bit bit window, changing elements
// found a machine word at a time, rows filled with whole-byte stores.
#include "imaging/ccitt/CcittCoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "imaging/ccitt/BitOrder.h"

namespace ccitt {

namespace {

constexpr int kMaxWidth = 1 << 28;

// ---------------------------------------------------------------------------------------
// Code tables

struct Code {
    uint16_t bits;
    uint8_t len;
};

constexpr Code C(const char* s) {
    Code c{0, 0};
    for (; *s; ++s) {
        c.bits = static_cast<uint16_t>((c.bits << 1) | (*s == '1' ? 1 : 0));
        ++c.len;
    }
    return c;
}

// Terminating codes, run lengths 0 to 63.
constexpr Code kWhiteTerm[64] = {
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),
    C("1110"),     C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),
    C("001000"),   C("000011"),   C("110100"),   C("110101"),   C("101010"),   C("101011"),
    C("0100111"),  C("0001100"),  C("0001000"),  C("0010111"),  C("0000011"),  C("0000100"),
    C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),  C("0011000"),  C("00000010"),
    C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"), C("00010100"),
    C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"),
    C("00001011"), C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"),
    C("00100101"), C("01011000"), C("01011001"), C("01011010"), C("01011011"), C("01001010"),
    C("01001011"), C("00110010"), C("00110011"), C("00110100"),
};

constexpr Code kBlackTerm[64] = {
    C("0000110111"),   C("010"),          C("11"),           C("10"),           C("011"),
    C("0011"),         C("0010"),         C("00011"),        C("000101"),       C("000100"),
    C("0000100"),      C("0000101"),      C("0000111"),      C("00000100"),     C("00000111"),
    C("000011000"),    C("0000010111"),   C("0000011000"),   C("0000001000"),   C("00001100111"),
    C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),  C("00000010111"),
    C("00000011000"),  C("000011001010"), C("000011001011"), C("000011001100"), C("000011001101"),
    C("000001101000"), C("000001101001"), C("000001101010"), C("000001101011"), C("000011010010"),
    C("000011010011"), C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"),
    C("000001101100"), C("000001101101"), C("000011011010"), C("000011011011"), C("000001010100"),
    C("000001010101"), C("000001010110"), C("000001010111"), C("000001100100"), C("000001100101"),
    C("000001010010"), C("000001010011"), C("000000100100"), C("000000110111"), C("000000111000"),
    C("000000100111"), C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
};

// Make-up codes by run length / 64: index 1 (64) to 27 (1728) per colour, 28 (1792) to
// 40 (2560) shared by both colours.
constexpr int kOwnMakeups = 28;
constexpr int kMakeups = 41;

constexpr Code kSharedMakeup[kMakeups - kOwnMakeups] = {
    C("00000001000"),  C("00000001100"),  C("00000001101"),  C("000000010010"), C("000000010011"),
    C("000000010100"), C("000000010101"), C("000000010110"), C("000000010111"), C("000000011100"),
    C("000000011101"), C("000000011110"), C("000000011111"),
};

// A colour's own make-up codes followed by the shared ones.
constexpr std::array<Code, kMakeups> WithSharedMakeup(const Code (&own)[kOwnMakeups]) {
    std::array<Code, kMakeups> all{};
    for (int i = 0; i < kOwnMakeups; ++i) {
        all[i] = own[i];
    }
    for (int i = kOwnMakeups; i < kMakeups; ++i) {
        all[i] = kSharedMakeup[i - kOwnMakeups];
    }
    return all;
}

constexpr Code kWhiteOwnMakeup[kOwnMakeups] = {
    C(""),          C("11011"),     C("10010"),     C("010111"),    C("0110111"),   C("00110110"),
    C("00110111"),  C("01100100"),  C("01100101"),  C("01101000"),  C("01100111"),  C("011001100"),
    C("011001101"), C("011010010"), C("011010011"), C("011010100"), C("011010101"), C("011010110"),
    C("011010111"), C("011011000"), C("011011001"), C("011011010"), C("011011011"), C("010011000"),
    C("010011001"), C("010011010"), C("011000"),    C("010011011"),
};

constexpr Code kBlackOwnMakeup[kOwnMakeups] = {
    C(""),
    C("0000001111"),
    C("000011001000"),
    C("000011001001"),
    C("000001011011"),
    C("000000110011"),
    C("000000110100"),
    C("000000110101"),
    C("0000001101100"),
    C("0000001101101"),
    C("0000001001010"),
    C("0000001001011"),
    C("0000001001100"),
    C("0000001001101"),
    C("0000001110010"),
    C("0000001110011"),
    C("0000001110100"),
    C("0000001110101"),
    C("0000001110110"),
    C("0000001110111"),
    C("0000001010010"),
    C("0000001010011"),
    C("0000001010100"),
    C("0000001010101"),
    C("0000001011010"),
    C("0000001011011"),
    C("0000001100100"),
    C("0000001100101"),
};

constexpr std::array<Code, kMakeups> kWhiteMakeup = WithSharedMakeup(kWhiteOwnMakeup);
constexpr std::array<Code, kMakeups> kBlackMakeup = WithSharedMakeup(kBlackOwnMakeup);

constexpr Code kEol = C("000000000001");

// Two-dimensional mode codes.
constexpr Code kPass = C("0001");
constexpr Code kHoriz = C("001");
// Vertical codes by a1 - b1 + 3.
constexpr Code kVertical[7] = {C("0000010"), C("000010"), C("010"),    C("1"),
                               C("011"),     C("000011"), C("0000011")};

// Decoding tables. A run entry holds (run << 4) | code length; length 0 marks a bit
// pattern that starts no code; kEolRun marks the EOL code.
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;
constexpr int kEolRun = 0xFFF;

enum Mode : uint8_t { kModeBad, kModePass, kModeHoriz, kModeV };  // kModeV + a1 - b1 + 3

struct Tables {
    uint16_t white[1 << kWhiteBits];
    uint16_t black[1 << kBlackBits];
    uint8_t mode[1 << kModeBits];  // (mode << 3) | length
    uint8_t reverse[256];
};

template <std::size_t N>
void Fill(uint16_t (&table)[N], int bits, Code code, int run) {
    const int free = bits - code.len;
    const int first = code.bits << free;
    const uint16_t entry = static_cast<uint16_t>((run << 4) | code.len);
    for (int i = 0; i < (1 << free); ++i) {
        table[first + i] = entry;
    }
}

void FillMode(uint8_t* table, Code code, int mode) {
    const int free = kModeBits - code.len;
    for (int i = 0; i < (1 << free); ++i) {
        table[(code.bits << free) + i] = static_cast<uint8_t>((mode << 3) | code.len);
    }
}

Tables BuildTables() {
    Tables t{};
    for (int r = 0; r < 64; ++r) {
        Fill(t.white, kWhiteBits, kWhiteTerm[r], r);
        Fill(t.black, kBlackBits, kBlackTerm[r], r);
    }
    for (int m = 1; m < kMakeups; ++m) {
        Fill(t.white, kWhiteBits, kWhiteMakeup[m], m * 64);
        Fill(t.black, kBlackBits, kBlackMakeup[m], m * 64);
    }
    Fill(t.white, kWhiteBits, kEol, kEolRun);
    Fill(t.black, kBlackBits, kEol, kEolRun);
    FillMode(t.mode, kPass, kModePass);
    FillMode(t.mode, kHoriz, kModeHoriz);
    for (int d = 0; d < 7; ++d) {
        FillMode(t.mode, kVertical[d], kModeV + d);
    }
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            r |= ((i >> b) & 1) << (7 - b);
        }
        t.reverse[i] = static_cast<uint8_t>(r);
    }
    return t;
}

// Built once on first use and never changed afterwards.
const Tables& GetTables() {
    static const Tables tables = BuildTables();
    return tables;
}

// ---------------------------------------------------------------------------------------
// Appends the changes marked in t (bit k: pixel base + k) to out at n; returns the new n.
// Eight marks are taken per round without a test for each: out has room for eight entries
// past the last change.
inline int AddChanges(uint64_t t, int base, int* out, int n) {
    constexpr uint64_t kTop = uint64_t{1} << 63;  // keeps the bit count defined for t == 0
    do {
        for (int k = 0; k < 8; ++k) {
            out[n] = base + __builtin_ctzll(t | kTop);
            n += t != 0;
            t &= t - 1;
        }
    } while (t);
    return n;
}

// Changing elements of a packed row (set bit = white): the positions where the colour
// differs from the pixel before; the row starts white. Words are taken with the first
// pixel in the lowest bit, so that the changes come out lowest bit first.
int FindChanges(const uint8_t* row, int width, int* out) {
    const int words = width / 64;
    int n = 0;
    uint64_t carry = 1;  // the imaginary white pixel before the row
    for (int w = 0; w < words; ++w) {
        const uint64_t v = LoadFirstPixelLow64(row + static_cast<std::size_t>(w) * 8);
        const uint64_t t = v ^ ((v << 1) | carry);
        carry = v >> 63;
        if (t) {
            n = AddChanges(t, w * 64, out, n);
        }
    }
    const int left = width - words * 64;  // pixels in a last, partial word
    if (left > 0) {
        uint8_t tail[8] = {0};
        std::memcpy(tail, row + static_cast<std::size_t>(words) * 8,
                    static_cast<std::size_t>(left + 7) / 8);
        const uint64_t v = LoadFirstPixelLow64(tail);
        const uint64_t t = (v ^ ((v << 1) | carry)) & ((uint64_t{1} << left) - 1);
        if (t) {
            n = AddChanges(t, words * 64, out, n);
        }
    }
    return n;
}

// Clears pixels [a, b) of a row to black.
inline void ClearSpan(uint8_t* row, int a, int b) {
    if (a >= b) {
        return;
    }
    const int fb = a >> 3;
    const int lb = (b - 1) >> 3;
    const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (a & 7));
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((b - 1) & 7)));
    if (fb == lb) {
        row[fb] &= static_cast<uint8_t>(~(firstMask & lastMask));
        return;
    }
    row[fb] &= static_cast<uint8_t>(~firstMask);
    if (lb - fb > 1) {
        std::memset(row + fb + 1, 0, static_cast<std::size_t>(lb - fb - 1));
    }
    row[lb] &= static_cast<uint8_t>(~lastMask);
}

// Paints a row from its changing elements (n of them, ascending); the row starts white.
void PaintRow(uint8_t* row, int width, const int* changes, int n) {
    std::memset(row, 0xFF, static_cast<std::size_t>((width + 7) / 8));
    for (int k = 0; k < n; k += 2) {
        const int end = k + 1 < n ? changes[k + 1] : width;
        ClearSpan(row, changes[k], std::min(end, width));
    }
}

// ---------------------------------------------------------------------------------------
// Bit reader over the coded bytes: a 64-bit window, oldest bit in the top position. Past
// the end of the data it reads zero bits; Pos() then exceeds the data's bit count.
struct BitReader {
    const uint8_t* data;
    std::size_t size;
    bool lsb;
    std::size_t next = 0;  // next byte to load
    uint64_t acc = 0;
    int avail = 0;

    BitReader(const uint8_t* d, std::size_t s, bool l, std::size_t bitPos)
        : data(d), size(s), lsb(l), next(bitPos >> 3) {
        Refill();
        Consume(static_cast<int>(bitPos & 7));
    }

    void Refill() {
        if (next + 8 <= size) {
            uint64_t w = LoadBigEndian64(data + next);
            if (lsb) {
                w = ReverseBitsInBytes(w);
            }
            acc |= w >> avail;
            next += static_cast<std::size_t>((63 - avail) >> 3);
            avail |= 56;
        } else {
            const Tables& t = GetTables();
            while (avail <= 48) {
                uint64_t b = 0;
                if (next < size) {
                    b = lsb ? t.reverse[data[next]] : data[next];
                }
                acc |= b << (56 - avail);
                ++next;
                avail += 8;
            }
        }
    }
    inline void Ensure() {
        if (avail < 32) {
            Refill();
        }
    }
    inline uint32_t Peek(int n) const { return static_cast<uint32_t>(acc >> (64 - n)); }
    inline void Consume(int n) {
        acc <<= n;
        avail -= n;
    }
    std::size_t Pos() const { return next * 8 - static_cast<std::size_t>(avail); }

    // Counts zero bits. Fewer than 11: nothing consumed. 11 or more: consumed, the reader
    // then stands on the one bit that ends them. -1: only zeros up to the end of the data.
    int ZeroRun() {
        Refill();
        int z = acc ? __builtin_clzll(acc) : 64;
        if (z < 11 && z < avail) {
            return z;
        }
        int total = 0;
        for (;;) {
            if (z < avail) {
                Consume(z);
                total += z;
                return total;
            }
            total += avail;
            Consume(avail);
            if (Pos() >= size * 8) {
                return -1;
            }
            Refill();
            z = acc ? __builtin_clzll(acc) : 64;
            if (total > (1 << 30)) {
                total = 1 << 30;  // the count only has to say "11 or more"
            }
        }
    }
};

constexpr int kInvalid = -1;   // no code starts here (nothing consumed)
constexpr int kEolFound = -2;  // an EOL code starts here (nothing consumed)
constexpr int kPastEnd = -3;   // the run goes past the row's end

// Decodes one run of the given colour (make-up codes and the terminating code).
template <bool kBlack>
inline int DecodeRun(BitReader& br, const Tables& t, int limit) {
    int run = 0;
    for (;;) {
        br.Ensure();
        const uint16_t e = kBlack ? t.black[br.Peek(kBlackBits)] : t.white[br.Peek(kWhiteBits)];
        const int len = e & 15;
        if (len == 0) {
            return kInvalid;
        }
        const int r = e >> 4;
        if (r == kEolRun) {
            return kEolFound;
        }
        br.Consume(len);
        run += r;
        if (run > limit) {
            return kPastEnd;
        }
        if (r < 64) {
            return run;
        }
    }
}

inline int DecodeRunOf(int colour, BitReader& br, const Tables& t, int limit) {
    return colour ? DecodeRun<true>(br, t, limit) : DecodeRun<false>(br, t, limit);
}

// ---------------------------------------------------------------------------------------
// Bit writer into a byte buffer with room made ahead of time (eight bytes past the last
// one written), most significant bit first. The newest bits are at the low end of acc;
// after each code the whole bytes are stored with one eight-byte store, the bits short of
// a byte wait in acc (its bits above them are stale).
struct BitWriter {
    uint8_t* buf;
    std::size_t len;
    uint64_t acc;
    int cnt;  // 0 to 7 between codes

    // Adds the low n bits of bits (n 1 to 32).
    inline void Put(uint32_t bits, int n) {
        acc = (acc << n) | bits;
        cnt += n;
        StoreBigEndian64(buf + len, acc << (64 - cnt));
        len += static_cast<std::size_t>(cnt >> 3);
        cnt &= 7;
    }
    // Adds n one bits: the vertical code V0 n times.
    void PutOnes(int n) {
        for (; n >= 32; n -= 32) {
            Put(0xFFFFFFFFu, 32);
        }
        if (n > 0) {
            Put((1u << n) - 1, n);
        }
    }
    inline void Put(Code c) { Put(c.bits, c.len); }
    void PadToByte() {
        if (cnt & 7) {
            Put(0, 8 - (cnt & 7));
        }
    }
    void PutRun(int colour, int run) {
        const Code* makeup = colour ? kBlackMakeup.data() : kWhiteMakeup.data();
        while (run >= 2560 + 64) {
            Put(makeup[40]);
            run -= 2560;
        }
        if (run >= 64) {
            Put(makeup[run >> 6]);
            run &= 63;
        }
        Put(colour ? kBlackTerm[run] : kWhiteTerm[run]);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Encoder

struct Encoder::Impl {
    static BitWriter Writer(Encoder& e, std::size_t room) {
        if (e.out_.size() < e.outLen_ + room) {
            e.out_.resize(std::max(e.out_.size() * 2, e.outLen_ + room));
        }
        return BitWriter{e.out_.data(), e.outLen_, e.bitBuf_, e.bitCount_};
    }
    static void Store(Encoder& e, const BitWriter& w) {
        e.outLen_ = w.len;
        e.bitBuf_ = w.acc;
        e.bitCount_ = w.cnt;
    }
    static void Eol(Encoder& e, BitWriter& w) {
        if (e.opt_.byteAlignEol) {
            const int pad = (4 - w.cnt) & 7;
            if (pad) {
                w.Put(0, pad);
            }
        }
        w.Put(kEol);
    }
    static void Code1D(BitWriter& w, const int* c, int n, int width) {
        int prev = 0;
        int colour = 0;
        for (int i = 0; i < n; ++i) {
            w.PutRun(colour, c[i] - prev);
            prev = c[i];
            colour ^= 1;
        }
        w.PutRun(colour, width - prev);
    }
    // ref and cur end with at least three entries equal to width.
    static void Code2D(BitWriter& w, const int* ref, const int* cur, int width) {
        int a0 = -1;
        int colour = 0;
        const int* a1p = cur;  // a1
        const int* b1p = ref;  // b1
        while (a0 < width) {
            while (*b1p <= a0) {
                b1p += 2;
            }
            const int b1 = b1p[0];
            const int b2 = b1p[1];
            const int a1 = *a1p;
            if (b2 < a1) {
                w.Put(kPass);
                a0 = b2;
                b1p += 2;
                continue;
            }
            const int d = a1 - b1;
            if (d >= -3 && d <= 3) {
                w.Put(kVertical[d + 3]);
                a0 = a1;
                colour ^= 1;
                ++a1p;
                b1p = b1p > ref ? b1p - 1 : b1p + 1;
                continue;
            }
            const int a2 = a1p[1];
            w.Put(kHoriz);
            w.PutRun(colour, a1 - std::max(a0, 0));
            w.PutRun(colour ^ 1, a2 - a1);
            a0 = a2;
            a1p += 2;
        }
    }
};

Encoder::Encoder(int width, const Options& options) : width_(width), opt_(options) {
    valid_ = width > 0 && width <= kMaxWidth;
    if (opt_.k < 1) {
        opt_.k = 1;
    }
    opt_.rtcEols = std::clamp(opt_.rtcEols, 0, 64);
    if (valid_) {
        refChanges_.assign(static_cast<std::size_t>(width) + 8, width);
        curChanges_.assign(static_cast<std::size_t>(width) + 8, width);
    }
}

void Encoder::Restart(bool endMarker) {
    opt_.endMarker = endMarker;
    outLen_ = 0;
    ordered_ = 0;
    takenBytes_ = 0;
    finishedBits_ = 0;
    bitBuf_ = 0;
    bitCount_ = 0;
    rowIndex_ = 0;
    finished_ = false;
    SetReference(nullptr);
}

void Encoder::EncodeRow(const uint8_t* row) {
    if (!valid_ || finished_) {
        return;
    }
    int* cur = curChanges_.data();
    const int n = row ? FindChanges(row, width_, cur) : 0;  // no row: a white row
    cur[n] = cur[n + 1] = cur[n + 2] = width_;
    // Room for the row's codes: at most 4 bytes per change, 4 bits per pass over two
    // changes of the reference row, 12 bits per 2560 pixels of a long run, the framing.
    const std::size_t w = static_cast<std::size_t>(width_);
    const std::size_t room =
        4 * (static_cast<std::size_t>(n) + 2) + w / 4 + 2 * (w / 2560 + 2) + 32;
    BitWriter bw = Impl::Writer(*this, room);
    const bool twoD =
        opt_.scheme == Scheme::T6 || (opt_.scheme == Scheme::T4TwoD && rowIndex_ % opt_.k != 0);
    switch (opt_.scheme) {
        case Scheme::ModifiedHuffman:
            Impl::Code1D(bw, cur, n, width_);
            bw.PadToByte();
            break;
        case Scheme::T4OneD:
            Impl::Eol(*this, bw);
            Impl::Code1D(bw, cur, n, width_);
            break;
        case Scheme::T4TwoD:
            Impl::Eol(*this, bw);
            bw.Put(twoD ? 0 : 1, 1);
            break;
        case Scheme::T6:
            break;
    }
    if (twoD) {
        if (n == refCount_ &&
            std::memcmp(cur, refChanges_.data(), sizeof(int) * static_cast<std::size_t>(n)) == 0) {
            // The row above again: every changing element, and the row's end, codes as V0.
            bw.PutOnes(n + 1);
        } else {
            Impl::Code2D(bw, refChanges_.data(), cur, width_);
        }
    } else if (opt_.scheme == Scheme::T4TwoD) {
        Impl::Code1D(bw, cur, n, width_);
    }
    Impl::Store(*this, bw);
    refChanges_.swap(curChanges_);
    refCount_ = n;
    ++rowIndex_;
}

void Encoder::SetReference(const uint8_t* row) {
    if (!valid_ || finished_) {
        return;
    }
    int* ref = refChanges_.data();
    refCount_ = row ? FindChanges(row, width_, ref) : 0;
    ref[refCount_] = ref[refCount_ + 1] = ref[refCount_ + 2] = width_;
}

uint64_t Encoder::Finish() {
    if (finished_) {
        return finishedBits_;
    }
    finished_ = true;
    BitWriter w = Impl::Writer(*this, 16 + 4 * static_cast<std::size_t>(opt_.rtcEols));
    if (opt_.endMarker) {
        if (opt_.scheme == Scheme::T6) {
            w.Put(kEol);
            w.Put(kEol);
        } else if (opt_.scheme != Scheme::ModifiedHuffman) {
            for (int i = 0; i < opt_.rtcEols; ++i) {
                if (i == 0) {
                    Impl::Eol(*this, w);
                } else {
                    w.Put(kEol);
                }
                if (opt_.scheme == Scheme::T4TwoD) {
                    w.Put(1, 1);
                }
            }
        }
    }
    finishedBits_ = (takenBytes_ + w.len) * uint64_t{8} + static_cast<uint64_t>(w.cnt);
    w.PadToByte();
    Impl::Store(*this, w);
    return finishedBits_;
}

void Encoder::OrderBits() {
    // Codes are written most significant bit first; the other bit order is made as the
    // bytes are handed out.
    if (opt_.lsbFirst && ordered_ < outLen_) {
        ReverseBitsInBytes(out_.data() + ordered_, outLen_ - ordered_);
    }
    ordered_ = outLen_;
}

std::vector<uint8_t>& Encoder::Output() {
    OrderBits();
    out_.resize(outLen_);
    return out_;
}

std::size_t Encoder::TakeComplete(std::vector<uint8_t>& dst) {
    OrderBits();
    dst.insert(dst.end(), out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outLen_));
    const std::size_t n = outLen_;
    outLen_ = 0;
    ordered_ = 0;
    takenBytes_ += n;
    return n;
}

// ---------------------------------------------------------------------------------------
// Decoder

struct Decoder::Impl {
    // Reads the row framing: byte alignment, EOLs, the 2-D tag bit. Returns kOk with twoD
    // set, or kEnd at an end marker or the end of the data.
    static int StartRow(Decoder& d, BitReader& br, bool& twoD) {
        const Scheme s = d.opt_.scheme;
        const std::size_t totalBits = d.size_ * 8;
        twoD = s == Scheme::T6;
        if (s == Scheme::ModifiedHuffman) {
            const int skip = static_cast<int>((8 - (br.Pos() & 7)) & 7);
            br.Ensure();
            br.Consume(skip);
        }
        int eols = 0;
        if (d.resync_) {
            d.resync_ = false;
            for (;;) {
                const int z = br.ZeroRun();
                if (z < 0) {
                    return kEnd;
                }
                if (z >= 11) {
                    break;
                }
                br.Consume(z + 1);
                if (br.Pos() >= totalBits) {
                    return kEnd;
                }
            }
            br.Consume(1);
            eols = 1;
            if (s == Scheme::T4TwoD) {
                br.Ensure();
                twoD = br.Peek(1) == 0;
                br.Consume(1);
            }
        }
        for (;;) {
            if (br.Pos() >= totalBits) {
                return kEnd;
            }
            const int z = br.ZeroRun();
            if (z < 0) {
                return kEnd;
            }
            if (z < 11) {
                break;
            }
            br.Consume(1);  // the one bit that ends the EOL
            ++eols;
            if (s == Scheme::T4TwoD) {
                br.Ensure();
                twoD = br.Peek(1) == 0;
                br.Consume(1);
            }
            if (eols >= 2) {
                return kEnd;  // RTC, or EOFB in T.6
            }
        }
        if (s == Scheme::T4TwoD && eols == 0) {
            br.Ensure();
            twoD = br.Peek(1) == 0;
            br.Consume(1);
        }
        return kOk;
    }

    // Whether the reader stands on an EOL code (fill bits before it included).
    static bool EolAhead(const BitReader& br, int stop) {
        if (stop == kEolFound) {
            return true;
        }
        if (stop != kInvalid) {
            return false;
        }
        BitReader probe = br;
        return probe.ZeroRun() >= 11;
    }

    // Decodes a one-dimensionally coded row into changes; returns their count. reached:
    // how far the row was decoded; atEol: the row stopped early at an EOL code.
    static int Row1D(BitReader& br, const Tables& t, int width, int* c, int& reached, bool& atEol) {
        int pos = 0;
        int n = 0;
        const int cap = width + 2;
        int colour = 0;
        for (;;) {
            const int r = DecodeRunOf(colour, br, t, width - pos);
            if (r < 0) {
                reached = pos;
                atEol = EolAhead(br, r);
                return n;
            }
            pos += r;
            if (pos >= width) {
                reached = width;
                return n;
            }
            if (n >= cap) {
                reached = pos;
                return n;
            }
            c[n++] = pos;
            colour ^= 1;
        }
    }

    // Decodes a two-dimensionally coded row against ref (ending with three entries equal
    // to width).
    static int Row2D(BitReader& br, const Tables& t, int width, const int* ref, int* c,
                     int& reached, bool& atEol) {
        int a0 = -1;
        int colour = 0;
        int j = 0;
        int n = 0;
        const int cap = width + 2;
        while (a0 < width) {
            while (ref[j] <= a0) {
                j += 2;
            }
            br.Ensure();
            const uint8_t e = t.mode[br.Peek(kModeBits)];
            const int mode = e >> 3;
            if (mode >= kModeV) {
                br.Consume(e & 7);
                const int a1 = ref[j] + mode - kModeV - 3;
                if (a1 < 0 || a1 < a0 || a1 > width || n >= cap) {
                    reached = std::max(a0, 0);
                    return n;
                }
                if (a1 < width) {
                    c[n++] = a1;
                }
                a0 = a1;
                colour ^= 1;
                j = j > 0 ? j - 1 : j + 1;
            } else if (mode == kModeHoriz) {
                br.Consume(e & 7);
                const int start = std::max(a0, 0);
                const int r1 = DecodeRunOf(colour, br, t, width - start);
                if (r1 < 0) {
                    reached = start;
                    atEol = EolAhead(br, r1);
                    return n;
                }
                const int a1 = start + r1;
                const int r2 = DecodeRunOf(colour ^ 1, br, t, width - a1);
                if (r2 < 0 || n + 2 > cap) {
                    if (a1 < width && n < cap) {
                        c[n++] = a1;
                    }
                    reached = a1;
                    atEol = r2 < 0 && EolAhead(br, r2);
                    return n;
                }
                const int a2 = a1 + r2;
                if (a1 < width) {
                    c[n++] = a1;
                }
                if (a2 < width) {
                    c[n++] = a2;
                }
                a0 = a2;
            } else if (mode == kModePass) {
                br.Consume(e & 7);
                a0 = ref[j + 1];
                j += 2;
            } else {
                reached = std::max(a0, 0);
                atEol = mode == kModeBad && EolAhead(br, kInvalid);
                return n;
            }
        }
        reached = width;
        return n;
    }
};

Decoder::Decoder(const uint8_t* data, std::size_t size, int width, const Options& options)
    : data_(data), size_(data ? size : 0), width_(width), opt_(options) {
    valid_ = width > 0 && width <= kMaxWidth;
    if (valid_) {
        refChanges_.assign(static_cast<std::size_t>(width) + 8, width);
        curChanges_.assign(static_cast<std::size_t>(width) + 8, width);
    }
}

int Decoder::DecodeRow(uint8_t* row) {
    return row == nullptr ? kBadArgs : NextRow(row);
}

int Decoder::SkipRow() {
    return NextRow(nullptr);
}

int Decoder::NextRow(uint8_t* row) {
    if (!valid_) {
        return kBadArgs;
    }
    if (ended_) {
        return kEnd;
    }
    const Tables& t = GetTables();
    BitReader br(data_, size_, opt_.lsbFirst, bitPos_);
    bool twoD = false;
    if (Impl::StartRow(*this, br, twoD) != kOk) {
        ended_ = true;
        bitPos_ = std::min(br.Pos(), size_ * 8);
        return kEnd;
    }
    int* cur = curChanges_.data();
    int reached = 0;
    bool atEol = false;
    const int n = twoD ? Impl::Row2D(br, t, width_, refChanges_.data(), cur, reached, atEol)
                       : Impl::Row1D(br, t, width_, cur, reached, atEol);
    int result = kOk;
    int count = n;
    const bool eolFramed = opt_.scheme == Scheme::T4OneD || opt_.scheme == Scheme::T4TwoD;
    if (reached < width_ && atEol && eolFramed && br.Pos() <= size_ * 8) {
        // A row cut short by the next row's EOL, as some fax senders write them: the
        // rest of the row is white.
        if (count & 1) {
            cur[count++] = reached;
        }
    } else if (reached < width_ || br.Pos() > size_ * 8) {
        // A bad code, or the data ended inside the row: keep what was decoded.
        result = kBadCode;
        if (count & 1) {
            cur[count++] = reached;
        }
        if (eolFramed) {
            resync_ = true;
        } else {
            ended_ = true;
        }
        if (br.Pos() >= size_ * 8) {
            ended_ = true;
        }
    }
    if (row != nullptr) {
        PaintRow(row, width_, cur, count);
    }
    cur[count] = cur[count + 1] = cur[count + 2] = width_;
    refChanges_.swap(curChanges_);
    bitPos_ = std::min(br.Pos(), size_ * 8);
    ++rowIndex_;
    return result;
}

std::size_t Decoder::Position() const {
    return std::min((bitPos_ + 7) / 8, size_);
}

void Decoder::Continue(const uint8_t* data, std::size_t size) {
    data_ = data;
    size_ = data ? size : 0;
    bitPos_ &= 7;
}

// ---------------------------------------------------------------------------------------

std::vector<uint8_t> EncodeImage(const uint8_t* rows, int width, int height, std::size_t stride,
                                 const Options& options) {
    if (width <= 0 || width > kMaxWidth || height < 0 ||
        stride < static_cast<std::size_t>((width + 7) / 8) || (rows == nullptr && height > 0)) {
        return {};
    }
    Encoder e(width, options);
    for (int y = 0; y < height; ++y) {
        e.EncodeRow(rows + static_cast<std::size_t>(y) * stride);
    }
    e.Finish();
    return std::move(e.Output());
}

int DecodeImage(const uint8_t* data, std::size_t size, int width, int height, std::size_t stride,
                const Options& options, uint8_t* rows, int* rowsDone) {
    if (rowsDone) {
        *rowsDone = 0;
    }
    if (width <= 0 || width > kMaxWidth || height < 0 ||
        stride < static_cast<std::size_t>((width + 7) / 8) || (rows == nullptr && height > 0)) {
        return kBadArgs;
    }
    // Rows the decoder paints are written whole; the others are made white here.
    auto whiten = [&](int from) {
        for (int y = from; y < height; ++y) {
            std::memset(rows + static_cast<std::size_t>(y) * stride, 0xFF, stride);
        }
    };
    const std::size_t rowBytes = static_cast<std::size_t>((width + 7) / 8);
    Decoder d(data, size, width, options);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
        if (stride > rowBytes) {
            std::memset(row + rowBytes, 0xFF, stride - rowBytes);
        }
        const int r = d.DecodeRow(row);
        if (r == kOk) {
            continue;
        }
        const int painted = r == kEnd ? y : y + 1;
        whiten(painted);
        if (rowsDone) {
            *rowsDone = painted;
        }
        return r;
    }
    if (rowsDone) {
        *rowsDone = height;
    }
    return kOk;
}

}  // namespace ccitt
