// One page of a page file, or an image the imaging library holds, as the image of a PDF
// page: how it is described (size, colour space, bits, filter) and its coded data, made
// from the page's rows as they are read. 1-bit pages become CCITT G4 data (a TIFF page
// already in G4 in one strip is copied as it is, once its code is found whole); grey,
// palette and colour pages become Flate data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct ImgKitHeader;

// Receives the coded bytes in order.
using PdfByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
// Told the number of rows finished since its last call.
using PdfRowsDone = std::function<void(std::uint64_t rows)>;

class PdfPageImage {
public:
    enum class Filter { CcittG4, Flate };
    enum class Colour { Grey, Rgb, Indexed };

    // Reads what is needed to describe page (0 = first) of file, no pixels. False with
    // error set when the page can not be read or has no usable form.
    bool Open(const std::filesystem::path& file, int page, std::string& error);
    // The rectangle left, top, width x height of an image the imaging library holds (the
    // whole image when width or height is 0); the image must stay until the page is
    // written. A 1-bit image shows the lighter of its two colours white, the darker black.
    // False with error set when the image or the rectangle is of no use.
    bool OpenImage(int image, int left, int top, int width, int height, std::string& error);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The page's own horizontal resolution in dots per inch, 0 when the file gives none.
    int Dpi() const { return m_dpi; }
    Filter GetFilter() const { return m_filter; }
    Colour GetColour() const { return m_colour; }
    int BitsPerComponent() const { return m_bits; }
    // Indexed: the palette's red, green and blue bytes, one triple per entry.
    const std::string& Palette() const { return m_palette; }
    // Whether the samples are to be read inverted (a Decode array of 1 0).
    bool Inverted() const { return m_inverted; }
    // Whether the page's own CCITT G4 strip is handed on unchanged.
    bool CopiesStrip() const { return m_stripBytes > 0; }
    // The size of the coded data where it is known before they are written (a strip handed
    // on unchanged), else 0.
    std::uint64_t CodedSize() const { return m_image < 0 ? m_stripBytes : 0; }
    // Whether the page is a TIFF page in CCITT G4 whose code stands for its pixels as they
    // are (1 bit, black and white, rows from the top left): its one strip is handed on, its
    // strips are coded again as one.
    bool IsG4Page() const { return m_g4Page; }

    // Writes the coded data of the page to sink; rowsDone hears of the rows as they are
    // done. False with error set when the page can not be read to its end; the bytes
    // handed out so far are then of no use.
    bool Write(const PdfByteSink& sink, const PdfRowsDone& rowsDone, std::string& error) const;

    // How a row of the imaging library becomes a row of PDF samples.
    enum class RowForm { AsIs, Inverted, BgrToRgb, BgraToRgb };

private:
    bool Describe(const ImgKitHeader& h, bool lighterIsWhite, std::string& error);
    bool FindG4Strip(std::uint32_t width, std::uint32_t height);
    bool WriteStrip(const PdfByteSink& sink, const PdfRowsDone& rowsDone, std::string& error) const;
    // Codes the rows of the page file or of the image held in memory.
    bool WriteRows(const PdfByteSink& sink, const PdfRowsDone& rowsDone, std::string& error) const;
    // The image held in memory: 1-bit rows on the coder threads, others as WriteRows.
    bool WriteImageRows(const PdfByteSink& sink, const PdfRowsDone& rowsDone,
                        std::string& error) const;

    std::filesystem::path m_file;
    int m_page = 0;
    // An image of the imaging library (-1: the page file) and the rectangle taken of it.
    int m_image = -1;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    int m_dpi = 0;
    int m_sourceBits = 1;  // bit count of the library's rows
    Filter m_filter = Filter::CcittG4;
    Colour m_colour = Colour::Grey;
    int m_bits = 1;
    std::string m_palette;
    bool m_inverted = false;
    RowForm m_rowForm = RowForm::AsIs;
    // The G4 strip copied as it is: where it stands and whether its bits are reversed.
    std::uint64_t m_stripOffset = 0;
    std::uint64_t m_stripBytes = 0;
    bool m_stripLsbFirst = false;
    bool m_g4Page = false;
};
