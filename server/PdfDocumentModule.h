// Documents of several pages and appending one PDF file to another are done with libqpdf in
// a module of their own, plotmill-pdf.so beside the program, loaded when first needed: a run
// that writes single pages only (every raster and drawing job) never loads libqpdf and its
// libraries. A program built with the module's code (the tests) uses that code instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/PdfAppender.h"

class PdfPageImage;

// One page of a document: its image, the text of the image's dictionary (filter and
// decoding parameters included, the length not) and of the page's drawing.
struct PdfDocumentPage {
    const PdfPageImage* image = nullptr;
    std::string name;  // the page as messages name it
    int mediaWidth = 0;
    int mediaHeight = 0;
    std::string imageDictionary;
    std::string content;
};

// Told the number of rows written since its last call.
using PdfRowsWritten = std::function<void(std::uint64_t rows)>;

struct PdfDocumentFunctions {
    // Writes the pages as one PDF file into file (the caller's, a new one). False with why
    // set when it could not be written whole.
    bool (*writeDocument)(const std::vector<PdfDocumentPage>& pages,
                          const std::filesystem::path& file, const PdfRowsWritten& rowsWritten,
                          std::string& why);
    // A new appender on libqpdf, the caller's to delete.
    IPdfAppender* (*newAppender)();
};

// The module's functions, loaded on the first call; null with error set when the module can
// not be loaded.
const PdfDocumentFunctions* PdfDocumentModule(std::string& error);

// The appender of the module, loading it when it is first asked for anything; it is not
// available when the module can not be loaded.
class ModuleAppender : public IPdfAppender {
public:
    ModuleAppender();
    ~ModuleAppender() override;
    bool IsAvailable() override;
    PdfAppendStatus Append(const std::filesystem::path& target, const std::filesystem::path& source,
                           std::string& detail) override;
    int CountPages(const std::filesystem::path& file) override;

private:
    IPdfAppender* Get();
    std::unique_ptr<IPdfAppender> m_appender;
    bool m_tried = false;
};

// The module's entry.
extern "C" const PdfDocumentFunctions* PlotmillPdfDocuments();
