#include "resources/OutputFormatTable.h"

#include <array>

namespace {

// List texts are shown as they stand (spellings and double blanks included).
constexpr std::array<OutputFormat, 43> kFormats = {{
    {"TIF, TIFF uncompressed", 0, true},
    {"BMP, Windows Bitmap uncompressed", 1, true},
    {"PCX", 2, true},
    {"TGA, TARGA", 3, false},
    {"WPG, WordPerfect Graphicsk", 5, false},
    {"WMF,  Windows Metafile", 6, true},
    {"TIF, TIFF Huffman", 7, true},
    {"TIF, TIFF G3", 8, true},
    {"TIF, TIFF G4", 10, true},
    {"DCX", 11, true},
    {"BMP, Windows Bitmap RLE compressed", 12, false},
    {"JPG, JPEG", 13, false},
    {"EPS, PostScript", 14, true},
    {"PCT, PICT Macintosh", 15, true},
    {"TIF, TIFF Packbits", 16, true},
    {"TIF, TIFF 2D", 17, true},
    {"CAL, CALS", 18, true},
    {"LDA, Laser Data", 19, true},
    {"XBM, X Bitmap", 20, true},
    {"MPT, Mac Paint", 21, true},
    {"IFF, IFF - ILBM", 26, true},
    {"G3, CCITT G3", 33, true},
    {"G4, CCITT G4", 34, true},
    {"TIF, TIFF JPEG", 40, false},
    {"KFX, KOFAX", 23, true},
    {"BT, Brook Trout", 29, true},
    {"MSP, Microsoft Paint", 30, true},
    {"TGA, TARGA 16-bit", 32, false},
    {"XPM, X-Windows Bitmap", 35, false},
    {"XWD, XWD", 36, false},
    {"RAS, Sun Raster", 37, true},
    {"PSD, Adobe Photoshop", 41, true},
    {"IMN, IMNET", 42, true},
    {"PNG, PNG", 43, true},
    {"EPS, XEROX EPS", 45, true},
    {"DIB, Windows DIB", 48, true},
    {"MI, MODCA IOCA", 49, true},
    {"TIF, TIFF G4 Fax (FO)", 51, true},
    {"G4, CCITT G4 (FO)", 52, true},
    {"G3, CCITT G3 (FO)", 53, true},
    {"C4, JEDMICS", 56, true},
    {"PCL, PCL 1", 57, true},
    {"PDF, Adobe PDF", 59, true},
}};

}  // namespace

std::span<const OutputFormat> OutputFormatTable() {
    return kFormats;
}

std::string OutputFormatExtension(std::string_view listText) {
    const size_t comma = listText.find(',');
    return std::string(comma == std::string_view::npos ? listText : listText.substr(0, comma));
}

const OutputFormat* FindOutputFormat(int typeCode) {
    for (const OutputFormat& f : kFormats) {
        if (f.typeCode == typeCode) {
            return &f;
        }
    }
    return nullptr;
}
