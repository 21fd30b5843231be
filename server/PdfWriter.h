// PDF output: page files become one PDF file through our own page writer on libqpdf; PDF
// files are appended to one another through the PDF appender.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/PdfAppender.h"
#include "server/PdfPageSize.h"
#include "server/PdfPageWriter.h"
#include "server/ProgressModel.h"

class CPdfWriter {
public:
    // Writes page files as the pages of one PDF file, as WritePdfPages does.
    using PageWriter =
        std::function<bool(const std::vector<PdfPageFile>& pages, const std::filesystem::path& file,
                           const PdfProgress& progress, std::string& error)>;

    // Writes pages with WritePdfPages and appends with the PDF module (libqpdf).
    CPdfWriter();
    // Writes pages through pageWriter and appends through appender (not owned; may be
    // null, then appending is not available).
    CPdfWriter(PageWriter pageWriter, IPdfAppender* appender);
    virtual ~CPdfWriter();

    // Pause after every finished run and every append, in milliseconds.
    int SleepPDF = 1000;
    // Called at least every 500 ms while pages are written (keeps a window alive).
    std::function<void()> PumpMessages;
    // The window that shows the progress of a grouped join; null: the console view.
    IProgressView* ProgressView = nullptr;

    // The pages are written by the program itself: there is nothing to set up. True.
    bool ExtractConvertTools();
    // Nothing to remove (see ExtractConvertTools). True.
    bool RemoveConvertTools();

    // One run over pages (three size values per page: width, height, dpi) into output. True
    // only when every page made it into the new file, which then replaces output. On
    // failure the output and every page file are left as they were, and the reason is
    // logged.
    bool RunConvert(const std::vector<std::filesystem::path>& pages,
                    const std::vector<std::uint32_t>& sizes, const std::filesystem::path& output);
    // One page into output; page and output may name the same file, then the TIFF page is
    // replaced by the PDF file. If that fails, the page is kept under a ".tif" name.
    bool ConvertFileToPdf(const std::filesystem::path& page, int width, int height, int dpi,
                          const std::filesystem::path& output);
    // A page whose conversion into output failed is kept beside it as the TIFF file it is,
    // under output's name with ".tif" (or "-1.tif", ...); logged. False when it could not be.
    bool KeepPageAsTiff(const std::filesystem::path& page, const std::filesystem::path& output);
    // As above, with the size read from the page file.
    bool ConvertFileToPdf(const std::filesystem::path& page, const std::filesystem::path& output);
    // All pages into one PDF file, pagesPerRun pages per run when appending is available;
    // the output is replaced only when every page made it.
    bool WritePdf(const std::vector<std::filesystem::path>& pages,
                  const std::vector<std::uint32_t>& sizes, const std::filesystem::path& output,
                  int pagesPerRun);
    // One page into file, a new file beside output that the caller puts in place: a G4
    // page file as its code stands, an image held in memory coded once from its rows.
    // True only when the page was written whole; a failure is logged naming output unless
    // quiet is set (the caller has another way to the page).
    bool WritePage(const PdfSinglePage& page, const std::filesystem::path& file,
                   const std::filesystem::path& output, bool quiet = false);
    // Appends all pages of source after the last page of target and saves target.
    bool AppendPdf(const std::filesystem::path& target, const std::filesystem::path& source);
    // Whether appending is available.
    bool IsAcrobatAvailable();

    // Reads the size triple of a page file (swappable; the imaging library by default).
    PdfPageSizeReader ReadPageSize;
    // Writes the pages of WritePage (swappable; WritePdfPage by default).
    std::function<bool(const PdfSinglePage& page, const std::filesystem::path& file,
                       const PdfProgress& progress, std::string& error)>
        WriteSinglePage = WritePdfPage;

private:
    // A run into file; messages name output, the file the user knows. joinView: the window
    // of the grouped join the run is part of, null for a run of its own.
    bool RunNamed(const std::vector<std::filesystem::path>& pages,
                  const std::vector<std::uint32_t>& sizes, const std::filesystem::path& file,
                  const std::filesystem::path& output, IProgressView* joinView);
    bool AppendNamed(const std::filesystem::path& target, const std::filesystem::path& source,
                     const std::filesystem::path& targetName);
    void Pause() const;
    // Serves the window while pages are written: a join's own window (joinView), else the
    // progress bar.
    PdfProgress Progress(IProgressView* joinView);

    PageWriter m_pageWriter;
    std::unique_ptr<IPdfAppender> m_ownAppender;
    IPdfAppender* m_appender = nullptr;
};
