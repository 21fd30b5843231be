#include "server/PdfAppender.h"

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

    // Save beside the target, then rename over it: the target is never half written.
    fs::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    pdftemp::ScopedRemove saved(pdftemp::MakeTempFile(folder, ".tmp"));
    if (saved.path().empty()) {
        detail = "no temporary file in " + folder.string();
        return PdfAppendStatus::CannotSave;
    }
    try {
        QPDFWriter writer(*targetDoc, saved.path().c_str());
        writer.write();
    } catch (const std::exception& e) {
        detail = e.what();
        return PdfAppendStatus::CannotSave;
    }
    if (!pdftemp::MoveIntoPlace(saved.path(), target, detail)) {
        return PdfAppendStatus::CannotSave;
    }
    saved.Release();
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
