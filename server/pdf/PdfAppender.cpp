#include "server/pdf/PdfAppender.h"

// Use the modern smart pointers of libqpdf throughout.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

#include "server/PdfTempFiles.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<QPDF> NewDocument() {
    try {
        auto doc = std::make_unique<QPDF>();
        doc->setSuppressWarnings(true);
        return doc;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool OpenDocument(QPDF& doc, const fs::path& file, std::string& detail) {
    try {
        doc.processFile(file.c_str());
        // Reading the page tree is what later steps need; a file without one is no use.
        doc.getAllPages();
        return true;
    } catch (const std::exception& e) {
        detail = e.what();
        return false;
    }
}

}  // namespace

PdfAppendStatus PdfAppender::Append(const fs::path& target, const fs::path& source,
                                    std::string& detail) {
    std::unique_ptr<QPDF> targetDoc = NewDocument();
    if (!targetDoc) {
        return PdfAppendStatus::CannotCreateTarget;
    }
    if (!OpenDocument(*targetDoc, target, detail)) {
        return PdfAppendStatus::CannotOpenTarget;
    }
    std::unique_ptr<QPDF> sourceDoc = NewDocument();
    if (!sourceDoc) {
        return PdfAppendStatus::CannotCreateSource;
    }
    if (!OpenDocument(*sourceDoc, source, detail)) {
        return PdfAppendStatus::CannotOpenSource;
    }
    try {
        QPDFPageDocumentHelper targetPages(*targetDoc);
        QPDFPageDocumentHelper sourcePages(*sourceDoc);
        // Pages of another document are copied in with everything they use.
        for (QPDFPageObjectHelper& page : sourcePages.getAllPages()) {
            targetPages.addPage(page, false);
        }
    } catch (const std::exception& e) {
        detail = e.what();
        return PdfAppendStatus::CannotInsert;
    }

    // Saved beside the target, then renamed over it: the target is never half written.
    const bool saved = pdftemp::WriteBeside(
        target,
        [&](const fs::path& file, std::string& error) {
            try {
                QPDFWriter writer(*targetDoc, file.c_str());
                writer.write();
                return true;
            } catch (const std::exception& e) {
                error = e.what();
                return false;
            }
        },
        detail);
    if (!saved) {
        return PdfAppendStatus::CannotSave;
    }
    return PdfAppendStatus::Ok;
}

int PdfAppender::CountPages(const fs::path& file) {
    std::unique_ptr<QPDF> doc = NewDocument();
    std::string detail;
    if (!doc || !OpenDocument(*doc, file, detail)) {
        return -1;
    }
    try {
        return static_cast<int>(doc->getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}
