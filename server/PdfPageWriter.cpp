#include "server/PdfPageWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "imaging/imgkit.h"
#include "server/PdfDirectFile.h"
#include "server/PdfDocumentModule.h"
#include "server/PdfPageImage.h"
#include "server/PdfTempFiles.h"

namespace fs = std::filesystem;

namespace {

// Calls the progress at least every kPdfProgressInterval as rows are done.
class Ticker {
public:
    Ticker(const PdfProgress& progress, std::uint64_t total)
        : m_progress(progress), m_total(total) {
        Tell();
    }
    void Add(std::uint64_t rows) {
        m_done += rows;
        if (std::chrono::steady_clock::now() - m_last >= kPdfProgressInterval) {
            Tell();
        }
    }
    void Tell() {
        if (m_progress) {
            m_progress(m_done, m_total);
        }
        m_last = std::chrono::steady_clock::now();
    }

private:
    const PdfProgress& m_progress;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
    std::chrono::steady_clock::time_point m_last;
};

// One page of the PDF file: its image and the size it is drawn at.
struct Page {
    std::shared_ptr<PdfPageImage> image;
    std::string name;  // the page file, and the page within it where it holds several
    int mediaWidth = 0;
    int mediaHeight = 0;
    double dpi = 0;
};

// A number as PDF writes it: up to six decimals, no trailing zeros.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// Sizes page in points from its pixels at dpi; false when they are of no use.
bool SizePage(Page& page, std::uint32_t width, std::uint32_t height, std::uint32_t dpi,
              std::string& error) {
    if (width == 0 || height == 0 || !PdfPagePoints(width, dpi, page.mediaWidth) ||
        !PdfPagePoints(height, dpi, page.mediaHeight)) {
        error = "the page " + page.name + " has no usable size";
        return false;
    }
    page.dpi = dpi;
    return true;
}

bool AddPage(const PdfPageFile& given, int index, std::vector<Page>& pages, std::string& error) {
    Page page;
    page.image = std::make_shared<PdfPageImage>();
    page.name = given.file.string();
    if (index > 0) {
        page.name += " (page " + std::to_string(index + 1) + ")";
    }
    std::string why;
    if (!page.image->Open(given.file, index, why)) {
        error = "the page " + page.name + " can not be used: " + why;
        return false;
    }
    std::uint32_t width = given.width;
    std::uint32_t height = given.height;
    std::uint32_t dpi = given.dpi;
    if (index > 0) {
        width = static_cast<std::uint32_t>(page.image->Width());
        height = static_cast<std::uint32_t>(page.image->Height());
        if (page.image->Dpi() > 0) {
            dpi = static_cast<std::uint32_t>(page.image->Dpi());
        }
    }
    if (!SizePage(page, width, height, dpi, error)) {
        return false;
    }
    pages.push_back(std::move(page));
    return true;
}

// The image's dictionary as the file holds it, its filter and decoding parameters included;
// length, when given, is its /Length (a number or a reference).
std::string ImageDictionary(const PdfPageImage& image, const std::string& length = {}) {
    std::string text = "<< /BitsPerComponent " + std::to_string(image.BitsPerComponent());
    switch (image.GetColour()) {
        case PdfPageImage::Colour::Grey:
            text += " /ColorSpace /DeviceGray";
            break;
        case PdfPageImage::Colour::Rgb:
            text += " /ColorSpace /DeviceRGB";
            break;
        case PdfPageImage::Colour::Indexed:
            text += " /ColorSpace [ /Indexed /DeviceRGB " +
                    std::to_string(static_cast<long long>(image.Palette().size() / 3) - 1) + " " +
                    PdfHexString(image.Palette()) + " ]";
            break;
    }
    if (image.Inverted()) {
        text += " /Decode [ 1 0 ]";
    }
    if (image.GetFilter() == PdfPageImage::Filter::CcittG4) {
        text += " /DecodeParms << /Columns " + std::to_string(image.Width()) + " /K -1 /Rows " +
                std::to_string(image.Height()) + " >> /Filter /CCITTFaxDecode";
    } else {
        text += " /Filter /FlateDecode";
    }
    text += " /Height " + std::to_string(image.Height());
    if (!length.empty()) {
        text += " /Length " + length;
    }
    return text + " /Subtype /Image /Type /XObject /Width " + std::to_string(image.Width()) + " >>";
}

// The page's drawing: the image at its exact size, its top left corner at the page's.
std::string Content(const Page& page) {
    const double width = page.image->Width() * 72.0 / page.dpi;
    const double height = page.image->Height() * 72.0 / page.dpi;
    return "q " + Number(width) + " 0 0 " + Number(height) + " 0 " +
           Number(page.mediaHeight - height) + " cm /Im0 Do Q\n";
}

}  // namespace

bool PdfPagePoints(std::uint32_t pixels, std::uint32_t dpi, int& points) {
    if (dpi == 0) {
        return false;
    }
    const double value = std::ceil(pixels * 72.0 / dpi);
    if (!(value >= 0 && value <= INT_MAX)) {
        return false;
    }
    points = static_cast<int>(value);
    return true;
}

namespace {

// The objects of a one-page file written into fd: catalogue, page tree, page, its drawing
// and its image.
bool WriteOnePageInto(int fd, const Page& page, Ticker& ticker, std::string& why) {
    PdfDirectFile out(fd);
    out.Object(1, "<< /Pages 2 0 R /Type /Catalog >>");
    out.Object(2, "<< /Count 1 /Kids [ 3 0 R ] /Type /Pages >>");
    out.Object(3, "<< /Contents 4 0 R /MediaBox [ 0 0 " + std::to_string(page.mediaWidth) + " " +
                      std::to_string(page.mediaHeight) +
                      " ] /Parent 2 0 R /Resources << /XObject << /Im0 5 0 R >> >> /Type /Page >>");
    const std::string content = Content(page);
    out.BeginStream(4, "<< /Length " + std::to_string(content.size()) + " >>");
    out.Write(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    out.EndStream();
    // Where the data's size is known it stands in the dictionary, else in an object after.
    const std::uint64_t known = page.image->CodedSize();
    out.BeginStream(5, ImageDictionary(*page.image, known > 0 ? std::to_string(known) : "6 0 R"));
    std::string reason;
    const bool read = page.image->Write(
        [&](const std::uint8_t* data, std::size_t size) {
            out.Write(data, size);
            if (known > 0 && out.StreamBytes() == known && out.Flush()) {
                ::fdatasync(fd);
            }
        },
        [&ticker](std::uint64_t rows) { ticker.Add(rows); }, reason);
    if (!read) {
        why = "the page " + page.name + " can not be read: " + reason;
        return false;
    }
    const std::uint64_t size = out.StreamBytes();
    out.EndStream();
    if (known == 0) {
        out.Object(6, std::to_string(size));
    }
    return out.Finish(1, why);
}

// Writes one page as a PDF file of its own, straight into file: the image's data go out as
// they are coded, and a strip copied as it is is flushed to disk while its code is still
// being checked, so that putting the file in place waits for little more than the end.
bool WriteOnePage(const Page& page, const fs::path& file, Ticker& ticker, std::string& why) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = "the file can not be written: " + std::string(std::strerror(errno));
        return false;
    }
    bool written = false;
    try {
        written = WriteOnePageInto(fd, page, ticker, why);
    } catch (const std::exception& e) {
        why = "the file can not be written: " + std::string(e.what());
    }
    if (::close(fd) != 0 && written) {
        why = "the file can not be written: " + std::string(std::strerror(errno));
        written = false;
    }
    return written;
}

std::uint64_t RowsOf(const std::vector<Page>& pages) {
    std::uint64_t rows = 0;
    for (const Page& page : pages) {
        rows += static_cast<std::uint64_t>(page.image->Height());
    }
    return rows;
}

}  // namespace

bool WritePdfPages(const std::vector<PdfPageFile>& files, const fs::path& target,
                   const PdfProgress& progress, std::string& error) {
    if (files.empty()) {
        error = "there are no pages";
        return false;
    }
    std::vector<Page> pages;
    for (const PdfPageFile& file : files) {
        const int count = IMGLOW_get_pages(file.file.c_str());
        for (int index = 0; index < std::max(count, 1); ++index) {
            if (!AddPage(file, index, pages, error)) {
                return false;
            }
        }
    }
    std::string why;
    const PdfDocumentFunctions* module = PdfDocumentModule(why);
    if (module == nullptr) {
        error = why;
        return false;
    }
    std::vector<PdfDocumentPage> described;
    for (const Page& page : pages) {
        described.push_back({page.image.get(), page.name, page.mediaWidth, page.mediaHeight,
                             ImageDictionary(*page.image), Content(page)});
    }
    Ticker ticker(progress, RowsOf(pages));
    const bool written = pdftemp::WriteBeside(
        target,
        [&](const fs::path& file, std::string& failure) {
            return module->writeDocument(
                described, file, [&ticker](std::uint64_t rows) { ticker.Add(rows); }, failure);
        },
        error);
    ticker.Tell();
    return written;
}

bool WritePdfPage(const PdfSinglePage& given, const fs::path& file, const PdfProgress& progress,
                  std::string& error) {
    std::vector<Page> pages;
    if (given.image < 0) {
        if (!AddPage(PdfPageFile{given.file, given.width, given.height, given.dpi}, 0, pages,
                     error)) {
            return false;
        }
    } else {
        Page page;
        page.image = std::make_shared<PdfPageImage>();
        page.name = given.file.empty() ? std::string("in memory") : given.file.string();
        std::string why;
        if (!page.image->OpenImage(given.image, given.left, given.top,
                                   static_cast<int>(std::min<std::uint32_t>(given.width, INT_MAX)),
                                   static_cast<int>(std::min<std::uint32_t>(given.height, INT_MAX)),
                                   why)) {
            error = "the page " + page.name + " can not be used: " + why;
            return false;
        }
        if (!SizePage(page, static_cast<std::uint32_t>(page.image->Width()),
                      static_cast<std::uint32_t>(page.image->Height()), given.dpi, error)) {
            return false;
        }
        pages.push_back(std::move(page));
    }
    Ticker ticker(progress, RowsOf(pages));
    const bool written = WriteOnePage(pages.front(), file, ticker, error);
    ticker.Tell();
    return written;
}

bool IsPdfReadyG4Page(const fs::path& file) {
    PdfPageImage image;
    std::string error;
    return image.Open(file, 0, error) && image.IsG4Page();
}
