#include "tests/pdf/PdfTestSupport.h"

#include <stdlib.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace pdftest {

bool WriteG4Page(const fs::path& file, std::uint32_t width, std::uint32_t height,
                 std::uint32_t dpi) {
    TIFF* tif = TIFFOpen(file.c_str(), "w");
    if (tif == nullptr) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const std::size_t rowBytes = (width + 7) / 8;
    std::vector<unsigned char> row(rowBytes);
    auto setBlack = [&](std::uint32_t x) {
        row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    };
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        std::fill(row.begin(), row.end(), 0);
        if (y < 4 || y + 4 >= height) {
            std::fill(row.begin(), row.end(), 0xff);
        } else {
            for (std::uint32_t x = 0; x < 4 && x < width; ++x) {
                setBlack(x);
                setBlack(width - 1 - x);
            }
            const std::uint32_t d =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(y) * width / height);
            for (std::uint32_t x = d; x < d + 3 && x < width; ++x) {
                setBlack(x);
            }
        }
        ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteBlankPdf(const fs::path& file, const std::vector<std::pair<int, int>>& pageSizes) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        kids += std::to_string(i + 3) + " 0 R ";
    }
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageSizes.size()) +
           " >>");
    for (const auto& [width, height] : pageSizes) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
               std::to_string(height) + "] >>");
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream out(file, std::ios::binary);
    out << pdf;
    return static_cast<bool>(out);
}

bool ReportRecorder::Logged(const std::string& part) const {
    for (const std::string& line : log) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string ReportRecorder::AllLog() const {
    std::string all;
    for (const std::string& line : log) {
        all += line + "\n";
    }
    return all;
}

TempDirScope::TempDirScope() {
    std::string name = (fs::temp_directory_path() / "pdftestXXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end() + 1);
    m_root = ::mkdtemp(buffer.data());
    fs::create_directories(tmp());
    fs::create_directories(files());
    if (const char* old = std::getenv("TMPDIR")) {
        m_hadTmp = true;
        m_oldTmp = old;
    }
    ::setenv("TMPDIR", tmp().c_str(), 1);
}

TempDirScope::~TempDirScope() {
    if (m_hadTmp) {
        ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

std::vector<std::string> TempDirScope::LeftInTmp() const {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tmp(), ec)) {
        left.push_back(entry.path().filename().string());
    }
    return left;
}

}  // namespace pdftest
