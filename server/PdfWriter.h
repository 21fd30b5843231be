// PDF output: TIFF page files become one PDF file through ImageMagick's convert, run as a
// child process; PDF files are appended to one another through the PDF appender.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"
#include "server/PdfAppender.h"
#include "server/PdfPageSize.h"
#include "server/ProgressModel.h"

// Page size in points for a page of pixels at dpi: ceil(pixels x 72 / dpi). False when
// dpi is 0 or the size does not fit.
bool PdfPagePoints(std::uint32_t pixels, std::uint32_t dpi, int& points);

// The folder holding the ImageMagick policy that convert is given ("ImageMagick/policy.xml"
// inside it): "imagemagick" in the program folder ($PLOTMILL_HOME, else the folder of the
// executable), else the one in the source tree the program was built from. Empty when
// neither exists.
std::filesystem::path ImageMagickPolicyFolder();

// The convert program: Debian's /usr/bin/convert, else the first "convert" on PATH.
std::filesystem::path FindConvertProgram();

class CPdfWriter {
public:
    using ChildRunner = std::function<platform::ChildResult(const std::vector<std::string>&,
                                                            const platform::ChildOptions&)>;

    // Runs the real convert and appends with libqpdf.
    CPdfWriter();
    // Runs convert through runner and appends through appender (not owned; may be null,
    // then appending is not available).
    CPdfWriter(ChildRunner runner, IPdfAppender* appender);
    virtual ~CPdfWriter();

    // Pause after every finished convert run and every append, in milliseconds.
    int SleepPDF = 1000;
    // Time limit of one convert run; the run is stopped and fails after it.
    std::chrono::milliseconds ConvertTimeout{std::chrono::minutes(30)};
    // Called about every 500 ms while convert runs (keeps a window alive).
    std::function<void()> PumpMessages;
    // The window that shows the progress of a grouped join; null: the console view.
    IProgressView* ProgressView = nullptr;
    // The convert program and the policy folder handed to it (found when constructed).
    std::filesystem::path ConvertProgram;
    std::filesystem::path PolicyFolder;

    // Checks that convert is there and writes PDF under our policy. Nothing is written
    // into the program folder: convert is a dependency of the installation.
    bool ExtractConvertTools();
    // Nothing to delete (see ExtractConvertTools); always true.
    bool RemoveConvertTools();

    // One convert run over pages (three size values per page: width, height, dpi) into
    // output. True only when convert ended well within its time limit and left a PDF file
    // with a page for every page file; then output is replaced by it. On failure the output
    // and every page file are left as they were, and the reason is logged.
    bool RunConvert(const std::vector<std::filesystem::path>& pages,
                    const std::vector<std::uint32_t>& sizes, const std::filesystem::path& output);
    // One page into output; page and output may name the same file, then the TIFF page is
    // replaced by the PDF file. If that fails, the page is kept under a ".tif" name.
    bool ConvertFileToPdf(const std::filesystem::path& page, int width, int height, int dpi,
                          const std::filesystem::path& output);
    // As above, with the size read from the page file.
    bool ConvertFileToPdf(const std::filesystem::path& page, const std::filesystem::path& output);
    // All pages into one PDF file, pagesPerRun pages per convert run when appending is
    // available; the output is replaced only when every page made it.
    bool WritePdf(const std::vector<std::filesystem::path>& pages,
                  const std::vector<std::uint32_t>& sizes, const std::filesystem::path& output,
                  int pagesPerRun);
    // Appends all pages of source after the last page of target and saves target.
    bool AppendPdf(const std::filesystem::path& target, const std::filesystem::path& source);
    // Whether appending is available.
    bool IsAcrobatAvailable();

    // The environment convert runs with: the policy folder through MAGICK_CONFIGURE_PATH
    // and XDG_CONFIG_HOME.
    std::vector<std::pair<std::string, std::string>> ConvertEnvironment() const;
    // Reads the size triple of a page file (swappable; the imaging library by default).
    PdfPageSizeReader ReadPageSize;

private:
    // A convert run into file; messages name output, the file the user knows.
    bool RunConvertNamed(const std::vector<std::filesystem::path>& pages,
                         const std::vector<std::uint32_t>& sizes, const std::filesystem::path& file,
                         const std::filesystem::path& output);
    bool AppendNamed(const std::filesystem::path& target, const std::filesystem::path& source,
                     const std::filesystem::path& targetName);
    void Pause() const;

    ChildRunner m_runner;
    std::unique_ptr<IPdfAppender> m_ownAppender;
    IPdfAppender* m_appender = nullptr;
};
