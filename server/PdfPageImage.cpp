#include "server/PdfPageImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/RowBits.h"
#include "imaging/ccitt/CcittCoder.h"
#include "imaging/ccitt/PageCoder.h"
#include "imaging/ccitt/StreamCheck.h"
#include "imaging/imgkit.h"
#include "platform/FileIo.h"

namespace fs = std::filesystem;

namespace {

// Coded bytes are handed on in pieces of about this size.
constexpr std::size_t kPiece = 64 * 1024;
// A row of the imaging library out of order: the page is read whole instead.
constexpr int kRowsOutOfOrder = -1000;
// The largest G4 strip handed on as it is: its code is checked before the page counts as
// written, and a document of several pages holds it whole while it is written. A larger one
// is coded again from its rows.
constexpr std::uint64_t kMaxStripCopy = std::uint64_t{512} << 20;

// An open file descriptor closed on every way out.
class Fd {
public:
    explicit Fd(const fs::path& file) : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string ImagingError(int code) {
    switch (code) {
        case IMGERR_NOMEM:
            return "it is too large to be read";
        case IMGERR_OPEN:
            return "it can not be opened";
        case IMGERR_UNSUPPORTED:
            return "it is no raster file that can be read";
        case IMGERR_NOPAGE:
            return "the page is not in the file";
        default:
            return "it can not be read (error " + std::to_string(code) + ")";
    }
}

int HeaderOnly(const ImgKitHeader* header, void* context) {
    *static_cast<ImgKitHeader*>(context) = *header;
    return IMGERR_HEADER_ONLY;
}

int NoRows(const std::uint8_t*, void*, int, int) {
    return IMGERR_READ;
}

bool IsGrey(const ImgKitRgbQuad& q, std::uint8_t level) {
    return q.red == level && q.green == level && q.blue == level;
}

// 1 when the palette of n entries is the grey ramp from black to white, -1 when it is the
// ramp from white to black, else 0.
int GreyRamp(const ImgKitHeader& h, int n) {
    bool up = true;
    bool down = true;
    for (int i = 0; i < n; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 255 / (n - 1));
        up = up && IsGrey(h.palette[i], level);
        down = down && IsGrey(h.palette[i], static_cast<std::uint8_t>(255 - level));
    }
    return up ? 1 : (down ? -1 : 0);
}

// libtiff's messages stay quiet: the checks below say what they need.
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Hands coded bytes on in pieces of about kPiece bytes.
class PieceWriter {
public:
    explicit PieceWriter(const PdfByteSink& sink) : m_sink(sink) { m_piece.reserve(2 * kPiece); }
    std::vector<std::uint8_t>& Piece() { return m_piece; }
    void FlushIfFull() {
        if (m_piece.size() >= kPiece) {
            Flush();
        }
    }
    void Flush() {
        if (!m_piece.empty()) {
            m_sink(m_piece.data(), m_piece.size());
            m_piece.clear();
        }
    }

private:
    const PdfByteSink& m_sink;
    std::vector<std::uint8_t> m_piece;
};

// Codes rows of PDF samples: CCITT G4 (a set bit is white) or Flate.
class RowCoder {
public:
    RowCoder(PdfPageImage::Filter filter, int width, const PdfByteSink& sink)
        : m_filter(filter), m_out(sink) {
        if (filter == PdfPageImage::Filter::CcittG4) {
            ccitt::Options options;
            options.scheme = ccitt::Scheme::T6;
            options.endMarker = true;
            m_ccitt = std::make_unique<ccitt::Encoder>(width, options);
        } else {
            m_zlibReady = deflateInit(&m_zlib, Z_DEFAULT_COMPRESSION) == Z_OK;
            if (!m_zlibReady) {
                throw std::bad_alloc();
            }
        }
    }
    ~RowCoder() {
        if (m_zlibReady) {
            deflateEnd(&m_zlib);
        }
    }
    RowCoder(const RowCoder&) = delete;
    RowCoder& operator=(const RowCoder&) = delete;

    void Row(const std::uint8_t* row, std::size_t bytes) {
        if (m_ccitt) {
            m_ccitt->EncodeRow(row);
            m_ccitt->TakeComplete(m_out.Piece());
            m_out.FlushIfFull();
        } else {
            Deflate(row, bytes, Z_NO_FLUSH);
        }
    }
    void Finish() {
        if (m_ccitt) {
            m_ccitt->Finish();
            m_ccitt->TakeComplete(m_out.Piece());
        } else {
            Deflate(nullptr, 0, Z_FINISH);
        }
        m_out.Flush();
    }

private:
    void Deflate(const std::uint8_t* data, std::size_t bytes, int flush) {
        m_zlib.next_in = const_cast<Bytef*>(data);
        m_zlib.avail_in = static_cast<uInt>(bytes);
        std::vector<std::uint8_t>& piece = m_out.Piece();
        for (;;) {
            const std::size_t used = piece.size();
            piece.resize(used + kPiece);
            m_zlib.next_out = piece.data() + used;
            m_zlib.avail_out = static_cast<uInt>(kPiece);
            const int r = deflate(&m_zlib, flush);
            piece.resize(used + kPiece - m_zlib.avail_out);
            m_out.FlushIfFull();
            if (r == Z_STREAM_END || (flush == Z_NO_FLUSH && m_zlib.avail_in == 0)) {
                return;
            }
            if (r != Z_OK && r != Z_BUF_ERROR) {
                throw std::runtime_error("the compression failed");
            }
        }
    }

    PdfPageImage::Filter m_filter;
    PieceWriter m_out;
    std::unique_ptr<ccitt::Encoder> m_ccitt;
    z_stream m_zlib{};
    bool m_zlibReady = false;
};

// Turns library rows into PDF sample rows and codes them, in order from the top row.
struct RowPump {
    RowCoder* coder = nullptr;
    const PdfRowsDone* rowsDone = nullptr;
    int width = 0;
    int height = 0;
    int sourceBits = 1;
    PdfPageImage::RowForm form = PdfPageImage::RowForm::AsIs;
    std::size_t sampleBytes = 0;
    std::vector<std::uint8_t> samples;
    int next = 0;
    bool headerMatches = true;
    // What the coder or the sink threw; it travels past the imaging library as a code.
    std::exception_ptr failure;
};

}  // namespace

bool PdfPageImage::Open(const fs::path& file, int page, std::string& error) {
    m_file = file;
    m_page = page;
    m_image = -1;
    m_left = 0;
    m_top = 0;
    Fd fd(file);
    if (fd.get() < 0) {
        error = "it can not be opened: " + std::string(std::strerror(errno));
        return false;
    }
    ImgKitHeader h{};
    const int r = IMGLOW_decompress_bitmap(fd.get(), 0, page, NoRows, &h, HeaderOnly);
    if (r != IMGERR_HEADER_ONLY) {
        error = ImagingError(r < 0 ? r : IMGERR_READ);
        return false;
    }
    if (!Describe(h, false, error)) {
        return false;
    }
    if (m_filter == Filter::CcittG4) {
        FindG4Strip(static_cast<std::uint32_t>(m_width), static_cast<std::uint32_t>(m_height));
    }
    return true;
}

bool PdfPageImage::OpenImage(int image, int left, int top, int width, int height,
                             std::string& error) {
    m_file.clear();
    m_page = 0;
    m_image = image;
    ImgKitHeader h{};
    if (IMGLOW_get_bitmap_header(image, &h) < 0 || h.biWidth <= 0 || h.biHeight <= 0) {
        error = ImagingError(IMGERR_HANDLE);
        return false;
    }
    if (width <= 0 || height <= 0) {
        left = 0;
        top = 0;
        width = h.biWidth;
        height = h.biHeight;
    }
    if (left < 0 || top < 0 || left >= h.biWidth || top >= h.biHeight || width > h.biWidth - left ||
        height > h.biHeight - top) {
        error = "the window " + std::to_string(left) + "," + std::to_string(top) + " " +
                std::to_string(width) + " x " + std::to_string(height) + " lies outside the " +
                std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) + " image";
        return false;
    }
    m_left = left;
    m_top = top;
    h.biWidth = width;
    h.biHeight = height;
    return Describe(h, true, error);
}

// The PDF form of an image of this header. lighterIsWhite: a 1-bit image of two colours
// shows the lighter one white (as the 1-bit page files do), else only black and white
// palettes go as 1-bit pages.
bool PdfPageImage::Describe(const ImgKitHeader& h, bool lighterIsWhite, std::string& error) {
    if (h.biWidth <= 0 || h.biHeight <= 0) {
        error = ImagingError(IMGERR_READ);
        return false;
    }
    m_width = h.biWidth;
    m_height = h.biHeight;
    m_dpi = std::max(h.biXPelsPerMeter, 0);
    m_sourceBits = h.biBitCount;
    m_stripBytes = 0;
    m_g4Page = false;
    m_inverted = false;
    m_palette.clear();
    switch (h.biBitCount) {
        case 1: {
            const bool blackWhite = IsGrey(h.palette[0], 0) && IsGrey(h.palette[1], 255);
            const bool whiteBlack = IsGrey(h.palette[0], 255) && IsGrey(h.palette[1], 0);
            const int white =
                blackWhite ? 1 : (whiteBlack ? 0 : (lighterIsWhite ? imgk_bilevel_white(&h) : -1));
            if (white >= 0) {
                m_filter = Filter::CcittG4;
                m_colour = Colour::Grey;
                m_bits = 1;
                m_rowForm = white == 1 ? RowForm::AsIs : RowForm::Inverted;
                return true;
            }
            break;
        }
        case 4:
        case 8: {
            const int ramp = GreyRamp(h, 1 << h.biBitCount);
            if (ramp != 0) {
                m_filter = Filter::Flate;
                m_colour = Colour::Grey;
                m_bits = h.biBitCount;
                m_inverted = ramp < 0;
                m_rowForm = RowForm::AsIs;
                return true;
            }
            break;
        }
        case 24:
        case 32:
            m_filter = Filter::Flate;
            m_colour = Colour::Rgb;
            m_bits = 8;
            m_rowForm = h.biBitCount == 24 ? RowForm::BgrToRgb : RowForm::BgraToRgb;
            return true;
        default:
            error =
                "its pixels have " + std::to_string(h.biBitCount) + " bits, which PDF can't hold";
            return false;
    }
    // Any other palette: the page keeps its colours as an indexed image.
    m_filter = Filter::Flate;
    m_colour = Colour::Indexed;
    m_bits = h.biBitCount;
    m_rowForm = RowForm::AsIs;
    for (int i = 0; i < (1 << h.biBitCount); ++i) {
        m_palette += static_cast<char>(h.palette[i].red);
        m_palette += static_cast<char>(h.palette[i].green);
        m_palette += static_cast<char>(h.palette[i].blue);
    }
    return true;
}

// A TIFF page coded in G4 as one strip is handed on as it stands: PDF's CCITT filter reads
// the same code. Its bits are read as the page's photometric says. A page of several G4
// strips is a G4 page too, but each strip's code starts from a white row: its rows are
// coded again as one stream.
bool PdfPageImage::FindG4Strip(std::uint32_t width, std::uint32_t height) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
    TIFF* tif = TIFFOpenExt(m_file.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        return false;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint16_t compression = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    std::uint16_t fillOrder = FILLORDER_MSB2LSB;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint32_t t6Options = 0;
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    struct stat info {};
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(m_page)) && !TIFFIsTiled(tif) &&
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) &&
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression) &&
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder) &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation)) {
        TIFFGetField(tif, TIFFTAG_T6OPTIONS, &t6Options);
        m_g4Page =
            compression == COMPRESSION_CCITTFAX4 && w == width && h == height && bits == 1 &&
            samples == 1 &&
            (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
            orientation == ORIENTATION_TOPLEFT && (t6Options & GROUP4OPT_UNCOMPRESSED) == 0;
    }
    if (m_g4Page && TIFFNumberOfStrips(tif) == 1 &&
        TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) &&
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && offsets != nullptr &&
        counts != nullptr && ::stat(m_file.c_str(), &info) == 0) {
        const auto fileSize = static_cast<std::uint64_t>(info.st_size);
        if (counts[0] > 0 && counts[0] <= kMaxStripCopy && offsets[0] <= fileSize &&
            counts[0] <= fileSize - offsets[0]) {
            m_stripOffset = offsets[0];
            m_stripBytes = counts[0];
            m_stripLsbFirst = fillOrder == FILLORDER_LSB2MSB;
            // The code's white runs are the bits 0 of the page: white where the page is
            // MinIsWhite, black where it is MinIsBlack.
            m_inverted = photometric == PHOTOMETRIC_MINISBLACK;
        }
    }
    TIFFClose(tif);
    return m_stripBytes > 0;
}

bool PdfPageImage::Write(const PdfByteSink& sink, const PdfRowsDone& rowsDone,
                         std::string& error) const {
    try {
        if (m_image >= 0) {
            return WriteImageRows(sink, rowsDone, error);
        }
        return CopiesStrip() ? WriteStrip(sink, rowsDone, error) : WriteRows(sink, rowsDone, error);
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory";
        return false;
    }
}

namespace {

// Reads bytes of a file from offset on, up to its end or to limit bytes.
class FileRange {
public:
    FileRange(int fd, std::uint64_t offset, std::uint64_t limit)
        : m_fd(fd), m_at(offset), m_left(limit) {}
    long long Read(std::uint8_t* buffer, std::size_t size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_left));
        const platform::ReadOutcome got =
            platform::ReadFullyAt(m_fd, buffer, want, static_cast<off_t>(m_at));
        if (got.error) {
            return -1;
        }
        m_at += got.bytes;
        m_left -= got.bytes;
        return static_cast<long long>(got.bytes);
    }

private:
    int m_fd;
    std::uint64_t m_at;
    std::uint64_t m_left;
};

}  // namespace

bool PdfPageImage::WriteStrip(const PdfByteSink& sink, const PdfRowsDone& rowsDone,
                              std::string& error) const {
    Fd fd(m_file);
    if (fd.get() < 0) {
        error = "it can not be opened: " + std::string(std::strerror(errno));
        return false;
    }

    // The code is checked on a thread of its own, from the file, while it is handed on: a
    // page whose code does not give all its rows is not written.
    std::atomic<bool> stop{false};
    int checked = ccitt::kStopped;
    const auto check = [&]() {
        FileRange range(fd.get(), m_stripOffset, m_stripBytes);
        ccitt::Options options;
        options.scheme = ccitt::Scheme::T6;
        options.lsbFirst = m_stripLsbFirst;
        checked = ccitt::CheckStream(
            [&range](std::uint8_t* buffer, std::size_t size) { return range.Read(buffer, size); },
            m_width, m_height, options, &stop);
    };
    std::thread checker;
    try {
        checker = std::thread(check);
    } catch (const std::system_error&) {
        check();
    }
    struct EndCheck {
        std::thread& thread;
        std::atomic<bool>& stop;
        ~EndCheck() {
            if (thread.joinable()) {
                stop = true;  // the sink failed: the check is of no use any more
                thread.join();
            }
        }
    } endCheck{checker, stop};

    FileRange range(fd.get(), m_stripOffset, m_stripBytes);
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, m_stripBytes)));
    std::uint64_t done = 0;
    std::uint64_t rowsReported = 0;
    while (done < m_stripBytes) {
        const long long got = range.Read(piece.data(), piece.size());
        if (got <= 0) {
            error = got < 0 ? "it can not be read: " + std::string(std::strerror(errno))
                            : "it ends early";
            return false;
        }
        const auto size = static_cast<std::size_t>(got);
        if (m_stripLsbFirst) {
            TIFFReverseBits(piece.data(), static_cast<tmsize_t>(size));
        }
        sink(piece.data(), size);
        done += size;
        const auto rows =
            static_cast<std::uint64_t>(static_cast<double>(m_height) * static_cast<double>(done) /
                                       static_cast<double>(m_stripBytes));
        rowsDone(rows - rowsReported);
        rowsReported = rows;
    }
    if (checker.joinable()) {
        checker.join();
    }
    if (checked == ccitt::kReadFailed) {
        error = "it can not be read";
        return false;
    }
    if (checked != ccitt::kOk) {
        error = "its G4 code does not give its " + std::to_string(m_height) + " rows";
        return false;
    }
    return true;
}

namespace {

int PumpHeader(const ImgKitHeader* header, void* context) {
    auto* pump = static_cast<RowPump*>(context);
    pump->headerMatches = header->biWidth == pump->width && header->biHeight == pump->height &&
                          header->biBitCount == pump->sourceBits;
    return pump->headerMatches ? 0 : IMGERR_READ;
}

void MakeSamples(RowPump& pump, const std::uint8_t* row) {
    std::uint8_t* out = pump.samples.data();
    const int w = pump.width;
    switch (pump.form) {
        case PdfPageImage::RowForm::AsIs:
            std::memcpy(out, row, pump.sampleBytes);
            break;
        case PdfPageImage::RowForm::Inverted:
            for (std::size_t i = 0; i < pump.sampleBytes; ++i) {
                out[i] = static_cast<std::uint8_t>(~row[i]);
            }
            break;
        case PdfPageImage::RowForm::BgrToRgb:
            for (int x = 0; x < w; ++x) {
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
            break;
        case PdfPageImage::RowForm::BgraToRgb:  // laid on white paper
            for (int x = 0; x < w; ++x) {
                const unsigned a = row[4 * x + 3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = row[4 * x + 2 - c];
                    out[3 * x + c] =
                        static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
                }
            }
            break;
    }
}

int PumpRow(const std::uint8_t* row, void* context, int index, int) {
    auto* pump = static_cast<RowPump*>(context);
    if (index != pump->next) {
        return pump->next == 0 ? kRowsOutOfOrder : IMGERR_READ;
    }
    try {
        MakeSamples(*pump, row);
        pump->coder->Row(pump->samples.data(), pump->sampleBytes);
        ++pump->next;
        (*pump->rowsDone)(1);
    } catch (...) {
        pump->failure = std::current_exception();
        return IMGERR_WRITE;
    }
    return 0;
}

// Sets a pump up for rows of width samples of bits bits and components components, made of
// library rows of sourceBits bits per pixel in form.
void SetUpPump(RowPump& pump, int width, int height, int sourceBits, PdfPageImage::RowForm form,
               int bits, int components) {
    pump.width = width;
    pump.height = height;
    pump.sourceBits = sourceBits;
    pump.form = form;
    pump.sampleBytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits * components) + 7) / 8;
    pump.samples.assign(pump.sampleBytes + 4, 0);
}

// Rows of an image the library holds, the rectangle from left, top of pump's size, into
// the pump; 0 or the library's negative code.
int PumpImage(int image, int left, int top, RowPump& pump) {
    ImgKitHeader h{};
    if (IMGLOW_get_bitmap_header(image, &h) < 0) {
        return IMGERR_HANDLE;
    }
    std::vector<std::uint8_t> row(
        static_cast<std::size_t>(imgk_row_bytes(h.biWidth, h.biBitCount)));
    const auto rowBytes = static_cast<std::int64_t>(row.size());
    std::vector<std::uint8_t> cut(
        static_cast<std::size_t>(imgk_row_bytes(pump.width, pump.sourceBits)));
    const bool whole = left == 0 && pump.width == h.biWidth;
    int r = 0;
    for (int y = 0; y < pump.height && r >= 0; ++y) {
        r = IMGLOW_get_row(image, top + y, row.data(), static_cast<int>(row.size()));
        if (r < 0) {
            break;
        }
        if (!whole) {
            imgk_copy_bits(row.data(), rowBytes, std::int64_t{left} * pump.sourceBits,
                           std::int64_t{pump.width} * pump.sourceBits, cut.data(),
                           static_cast<std::int64_t>(cut.size()));
        }
        r = PumpRow(whole ? row.data() : cut.data(), &pump, y, static_cast<int>(cut.size()));
    }
    return r < 0 ? r : 0;
}

}  // namespace

bool PdfPageImage::WriteRows(const PdfByteSink& sink, const PdfRowsDone& rowsDone,
                             std::string& error) const {
    RowCoder coder(m_filter, m_width, sink);
    RowPump pump;
    pump.coder = &coder;
    pump.rowsDone = &rowsDone;
    SetUpPump(pump, m_width, m_height, m_sourceBits, m_rowForm, m_bits,
              m_colour == Colour::Rgb ? 3 : 1);

    int r = 0;
    if (m_image >= 0) {
        r = PumpImage(m_image, m_left, m_top, pump);
    } else {
        Fd fd(m_file);
        if (fd.get() < 0) {
            error = "it can not be opened: " + std::string(std::strerror(errno));
            return false;
        }
        r = IMGLOW_decompress_bitmap(fd.get(), 0, m_page, PumpRow, &pump, PumpHeader);
    }
    if (r == kRowsOutOfOrder && m_image < 0) {
        // A format that gives its rows from the bottom up: the page is read whole, then
        // its rows are coded from the top.
        const int image = IMG_decompress_bitmap_page(m_file.c_str(), m_page);
        if (image < 0) {
            error = ImagingError(image);
            return false;
        }
        ImgKitHeader h{};
        IMGLOW_get_bitmap_header(image, &h);
        r = PumpHeader(&h, &pump);
        if (r >= 0) {
            r = PumpImage(image, 0, 0, pump);
        }
        IMG_delete_bitmap(image);
    }
    if (pump.failure) {
        std::rethrow_exception(pump.failure);
    }
    if (r < 0 || pump.next != m_height) {
        error = !pump.headerMatches ? "it changed while it was read"
                                    : (r < 0 ? ImagingError(r) : "it ends early");
        return false;
    }
    coder.Finish();
    return true;
}

bool PdfPageImage::WriteImageRows(const PdfByteSink& sink, const PdfRowsDone& rowsDone,
                                  std::string& error) const {
    if (m_filter != Filter::CcittG4) {
        return WriteRows(sink, rowsDone, error);
    }

    // 1-bit rows are coded on the coder threads, each batch from the row above it on.
    ImgKitHeader h{};
    if (IMGLOW_get_bitmap_header(m_image, &h) < 0) {
        error = ImagingError(IMGERR_HANDLE);
        return false;
    }
    const std::int64_t fetchBytes = imgk_row_bytes(h.biWidth, 1);
    const int image = m_image;
    const int top = m_top;
    const std::int64_t left = m_left;
    const std::int64_t width = m_width;
    const bool invert = m_rowForm == RowForm::Inverted;
    const auto rowBytes = static_cast<std::int64_t>(m_width + 7) / 8;
    ccitt::PageSource source;
    source.width = m_width;
    source.height = m_height;
    source.fetchBytes = static_cast<std::size_t>(fetchBytes);
    source.fetch = [&](std::uint8_t* row, int y) {
        const int r = IMGLOW_get_row(image, top + y, row, static_cast<int>(fetchBytes));
        if (r < 0) {
            return r;
        }
        rowsDone(1);
        return 0;
    };
    if (invert || left != 0 || width != h.biWidth) {
        source.convert = [=](const std::uint8_t* fetched, std::uint8_t* row) {
            imgk_copy_bits(fetched, fetchBytes, left, width, row, rowBytes);
            if (invert) {
                for (std::int64_t i = 0; i < rowBytes; ++i) {
                    row[i] = static_cast<std::uint8_t>(~row[i]);
                }
            }
        };
    }
    ccitt::Options options;
    options.scheme = ccitt::Scheme::T6;
    options.endMarker = true;
    std::exception_ptr failure;
    const ccitt::PageEnd end =
        ccitt::EncodePage(source, options, [&](const std::uint8_t* data, std::size_t size) {
            try {
                sink(data, size);
                return true;
            } catch (...) {
                failure = std::current_exception();
                return false;
            }
        });
    if (failure) {
        std::rethrow_exception(failure);
    }
    const int r = ccitt::EndCode(end, IMGERR_WRITE, IMGERR_NOMEM);
    if (r == IMGERR_NOMEM) {
        throw std::bad_alloc();
    }
    if (r < 0) {
        error = ImagingError(r);
        return false;
    }
    return true;
}
