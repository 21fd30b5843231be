// The PDF module's documents of several pages, written with libqpdf, and its entry.
// Use the modern smart pointers of libqpdf throughout.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <stdexcept>

#include "server/PdfDocumentModule.h"
#include "server/PdfPageImage.h"
#include "server/pdf/PdfAppender.h"

namespace fs = std::filesystem;
using QOH = QPDFObjectHandle;

namespace {

// Where a page's data failed: the first failure is what the caller hears of.
struct Failure {
    std::string text;
};

void AddToDocument(QPDF& pdf, const PdfDocumentPage& page, const PdfRowsWritten& rowsWritten,
                   Failure& failure) {
    QOH described = QOH::parse(page.imageDictionary, page.name);
    QOH image = QOH::newStream(&pdf);
    image.replaceDict(described);
    const PdfPageImage* source = page.image;
    const std::string name = page.name;
    image.replaceStreamData(
        [source, name, &rowsWritten, &failure](Pipeline* out) {
            std::string why;
            const bool ok = source->Write(
                [out](const std::uint8_t* data, std::size_t size) { out->write(data, size); },
                rowsWritten, why);
            if (!ok) {
                if (failure.text.empty()) {
                    failure.text = "the page " + name + " can not be read: " + why;
                }
                throw std::runtime_error(failure.text);
            }
            out->finish();
        },
        described.getKey("/Filter"), described.getKey("/DecodeParms"));

    QOH xobjects = QOH::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QOH resources = QOH::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QOH media = QOH::newArray();
    for (int v : {0, 0, page.mediaWidth, page.mediaHeight}) {
        media.appendItem(QOH::newInteger(v));
    }
    QOH dict = QOH::newDictionary();
    dict.replaceKey("/Type", QOH::newName("/Page"));
    dict.replaceKey("/MediaBox", media);
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/Contents", QOH::newStream(&pdf, page.content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
}

bool WriteDocument(const std::vector<PdfDocumentPage>& pages, const fs::path& file,
                   const PdfRowsWritten& rowsWritten, std::string& why) {
    Failure failure;
    try {
        QPDF pdf;
        pdf.emptyPDF();
        for (const PdfDocumentPage& page : pages) {
            AddToDocument(pdf, page, rowsWritten, failure);
        }
        QPDFWriter writer(pdf, file.c_str());
        // The images are coded already: they go into the file as they are.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        why = failure.text.empty() ? "the file can not be written: " + std::string(e.what())
                                   : failure.text;
        return false;
    }
}

IPdfAppender* NewAppender() {
    return new PdfAppender();
}

}  // namespace

extern "C" const PdfDocumentFunctions* PlotmillPdfDocuments() {
    static const PdfDocumentFunctions functions{WriteDocument, NewAppender};
    return &functions;
}
