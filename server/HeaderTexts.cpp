#include "server/HeaderTexts.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "imaging/imgkit.h"
#include "platform/FileIo.h"
#include "server/JobSettings.h"

bool IsTiffFormat(int type) {
    switch (type) {
        case IMGTYPE_TIF:
        case IMGTYPE_TIF_HUFFMAN:
        case IMGTYPE_TIF_G3:
        case IMGTYPE_TIF_LZW:
        case IMGTYPE_TIF_G4:
        case IMGTYPE_TIF_PACKBITS:
        case IMGTYPE_TIF_2D:
        case IMGTYPE_TIF_JPEG:
        case IMGTYPE_TIF_32010:
        case IMGTYPE_TIF_32008:
        case IMGTYPE_TIF_G4_FO:
            return true;
        default:
            return false;
    }
}

bool IsMultiPageFormat(int type) {
    return IsTiffFormat(type) || type == IMGTYPE_DCX || type == IMGTYPE_MCA || type == IMGTYPE_PDF;
}

namespace {

constexpr std::size_t kCalsHeader = 2048;

void Place(std::uint8_t* buffer, std::size_t size, std::size_t offset, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && offset + i < size; ++i) {
        buffer[offset + i] = static_cast<std::uint8_t>(text[i]);
    }
}

void PlaceList(std::uint8_t* buffer, std::size_t base, const HeaderTextList& list) {
    for (std::size_t i = 0; i < list.Size(); ++i) {
        Place(buffer, kCalsHeader, base + list.Columns[i], list.Texts[i]);
    }
}

}  // namespace

void WriteCalsHeaderTexts(const std::string& file, const CJobSettings& settings) {
    if (settings.SrcDocTexts.Size() == 0 && settings.DstDocTexts.Size() == 0 &&
        settings.NotesTexts.Size() == 0) {
        return;
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::uint8_t buffer[kCalsHeader + 1] = {};
    if (platform::ReadFullyAt(fd, buffer, kCalsHeader, 0).bytes == kCalsHeader) {
        PlaceList(buffer, 10, settings.SrcDocTexts);
        PlaceList(buffer, 138, settings.DstDocTexts);
        PlaceList(buffer, 1287, settings.NotesTexts);
        platform::WriteFullyAt(fd, buffer, kCalsHeader, 0);
    }
    ::close(fd);
}

std::string MakeTiffDescription(const CJobSettings& settings) {
    const HeaderTextList& list = settings.Tiff270Texts;
    std::size_t length = 0;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        length = std::max(length, static_cast<std::size_t>(list.Columns[i]) + list.Texts[i].size());
    }
    std::string line(length, ' ');
    for (std::size_t i = 0; i < list.Size(); ++i) {
        line.replace(list.Columns[i], list.Texts[i].size(), list.Texts[i]);
    }
    if (line.size() > 128) {
        line.resize(128);
    }
    return line;
}

void WriteTiffDescription(const std::string& file, const CJobSettings& settings) {
    if (settings.Tiff270Texts.Size() == 0) {
        return;
    }
    const std::string line = MakeTiffDescription(settings);
    TIFFErrorHandler oldError = TIFFSetErrorHandler(nullptr);
    TIFFErrorHandler oldWarning = TIFFSetWarningHandler(nullptr);
    if (TIFF* tif = TIFFOpen(file.c_str(), "r+")) {
        if (TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, line.c_str()) == 1) {
            // Rewriting puts a grown directory at the end of the file and relinks it.
            TIFFRewriteDirectory(tif);
        }
        TIFFClose(tif);
    }
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
}
