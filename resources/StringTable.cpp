#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    {1, "Select file"},
    {2, "OK"},
    {3, "..."},
    {5, "Select folder"},
    {6, "..."},
    {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {101, "&About Kelvo Plotmill..."},
    {102, "Waiting..."},
    {103, "%1 - Starting"},
    {104, "%1 - Stopping"},
    {106, "Processing file: %1"},
    {107, "* * * ERROR * * * - Error in pen file: %1"},
    {108, "* * * ERROR * * * - Error in HPGL file: %1"},
    {109, "* * * ERROR * * * - Can not create DWG object"},
    {110, "Result file: %1"},
    {111, "Reading pen file..."},
    {112, "Reading vector file..."},
    {113, "Rasterizing..."},
    {114, "Converting to PDF..."},
    {115,
     "* * * ERROR * * * - The result file already exist and the overwrite setting is not "
     "enabled"},
    {116, "Completed!"},
    {117, "> > > > > The problem file: %1 has been renamed to %2"},
    {118, "Out of memory!"},
    {119, "File not found!"},
    {120, "Can not read file!"},
    {121, "Can not write file!"},
    {122, "Raster image error: %1"},
    {123,
     "* * * ERROR * * * - The size of the raster file exceeds the maximum allowed values "
     "(check scale)"},
    {124, "* * * ERROR * * * - The infile %1 does not exist"},
    {125, "Settings"},
    {126, "Select folder"},
    {127, "Select file"},
    {128, "Properties"},
    {129, "Duplicate extension: Extension must be unique."},
    {130, "Joing the pages in a multipage file to: %1"},
    {131, "Scale from DWG file - 1 : %1"},
    {132, "Pen file from DWG file - %1"},
    {135, "* * * ERROR * * * - Can not read the raster file - %1"},
    {136, "Reading raster file..."},
    {137, "* * * ERROR * * * - Can not save raster file - %1"},
    {138, "Saving converted raster file..."},
    {140,
     "* * * ERROR * * * - Can not communicate with the program that shall print the file "
     "(%1)"},
    {141, "Splitting file! Creating part %1 of %2."},
    {143,
     "If checked then all files that hasn't been processed will be MOVED from the "
     "sourcedirectiry to the destinationdirectory.\nIf not checked then all files that hasn't "
     "been processed will be DELETED."},
    {144, "The maximum allowed width is 32767 and maximum allowed height is 65535!"},
    {145,
     "The selected format is not a multi-page format!\nUse TIFF (all variants), DCX, "
     "MODCA:IOCA or PDF."},
    {146, "The maximum number of pages must be between 1 and 1500!"},
    {147, "The polling time must be between 1 and 3600 seconds!"},
    {148, "* * * ERROR * * * - Can not create the directory %1"},
    {217, "Unsupported Calcomp file format (%1)"},
    {319,
     "Can not communicate with Acrobat Exchange! The Append command requires that  Acrobat "
     "Exchange is installed!"},
    {320, "Acrobat Exchange can't open %1!"},
    {321, "Acrobat Exchange can't add pages from %1 to %2!"},
    {322, "Acrobat Exchange can't save %1!"},
    {323, "Appending %1 to %2"},
    {324, "Joining PDF files!"},
    {1039,
     "If checked then long filenames will be used when creating multiple files.\nExample:\n"
     "Rasterizing TESTFILE.DWG to TIFF that is splitted in to two files will create "
     "TESTFILE1.TIF and TESTFILE2.TIF\nbut if this function is not checked it will create "
     "TESTFIL1.TIF and TESTFIL2.TIF"},
    {1040,
     "If checked then all created raster files will be put together in a multi-page raster "
     "file if the output format allows it.\n"},
    {1041,
     "If there are more pages then this number the program will create\nmultiple multi-page "
     "files called xxx01.yyy, xxx02.yyy etc."},
    {61465, "Can not create raster file"},
    {61498, "Line thickness"},
    {61499, "Color"},
    {61500, "Pen files (*.pen)|*.pen||"},
    // What the settings dialogs say of a box they cannot take, and of a pen file they
    // cannot open or write.
    {61700, "The value must be a whole number!"},
    {61701, "The value must be a number!"},
    {61702, "The value must be between %1 and %2!"},
    {61703, "The text can not be longer than %1 characters!"},
    {61704, "Can not open the file %1!"},
    {61705, "Can not write the file %1!"},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) {
                                 return a.id < b.id;
                             }),
              "the string table must stay sorted by id");

}  // namespace

std::string LoadResString(unsigned id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, unsigned v) { return e.id < v; });
    if (it == std::end(kStrings) || it->id != id) {
        return {};
    }
    return it->text;
}

std::string FormatResString(unsigned id, std::string_view arg1, std::string_view arg2) {
    return FormatText(LoadResString(id), arg1, arg2);
}

std::string FormatText(std::string_view text, std::string_view arg1, std::string_view arg2) {
    std::string out;
    out.reserve(text.size() + arg1.size() + arg2.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
