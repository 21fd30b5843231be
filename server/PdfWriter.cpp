#include "server/PdfWriter.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/ReportSink.h"
#include "resources/SourceTree.h"
#include "resources/StringTable.h"
#include "server/PdfTempFiles.h"

namespace fs = std::filesystem;

namespace {

// Texts of the failures that the PDF step reports besides the appending messages.
constexpr const char* kNoPages = "No pages to write into %1!";
constexpr const char* kSizeMismatch = "Can not write %1: the page list and its sizes differ!";
constexpr const char* kBadPageSize = "Can not write %1: the page %2 has no usable size!";
constexpr const char* kPageMissing = "Can not write %1: the page %2 does not exist!";
constexpr const char* kNoTempFile = "Can not write %1: no temporary file!";
constexpr const char* kCannotStart = "Can not start convert (ImageMagick) to write %1: %2";
constexpr const char* kTimedOut =
    "convert (ImageMagick) did not finish %1 in time and was stopped!";
constexpr const char* kConvertFailed = "convert (ImageMagick) could not write %1: %2";
constexpr const char* kBadOutput = "convert (ImageMagick) wrote no complete PDF file for %1!";
constexpr const char* kCannotPlace = "Can not save %1: %2";
constexpr const char* kPageKept = "The page of %1 was kept as %2.";
constexpr const char* kNoConvert = "convert (ImageMagick) can not write PDF files: %1";

// The longest pause after a run or an append (a setting may hold any number).
constexpr int kMaxPauseMs = 60000;
// Most bytes of convert's messages kept for the log.
constexpr std::size_t kMaxMessageBytes = 64 * 1024;

std::string Format(std::string_view text, std::string_view arg1 = {}, std::string_view arg2 = {}) {
    std::string out;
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

void Log(const std::string& line) {
    platform::ReportSink().WriteLog(line);
}

// The first line of convert's messages that says something, with the names of our page
// links replaced by the page paths they stand for.
std::string ConvertMessage(const std::string& output, const std::vector<fs::path>& pages,
                           const std::vector<std::string>& linkNames) {
    std::size_t start = 0;
    std::string line;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        line = output.substr(start, end - start);
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            break;
        }
        line.clear();
        start = end + 1;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    for (std::size_t i = 0; i < linkNames.size() && i < pages.size(); ++i) {
        for (std::size_t at = line.find(linkNames[i]); at != std::string::npos;
             at = line.find(linkNames[i], at)) {
            const std::string page = pages[i].string();
            line.replace(at, linkNames[i].size(), page);
            at += page.size();
        }
    }
    return line.empty() ? "no message" : line;
}

bool StartsWithPdfHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<char, 5> head{};
    in.read(head.data(), head.size());
    return in.gcount() == 5 && std::memcmp(head.data(), "%PDF-", 5) == 0;
}

bool IsSameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) {
        return true;
    }
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

bool HasPdfExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pdf";
}

// A free name for a page kept after a failed in-place conversion: the name with ".tif",
// then with "-1.tif", "-2.tif", ...
fs::path FreeTiffName(const fs::path& file) {
    std::error_code ec;
    fs::path candidate = fs::path(file).replace_extension(".tif");
    for (int n = 1; fs::exists(candidate, ec) && n < 1000; ++n) {
        candidate = file.parent_path() / (file.stem().string() + "-" + std::to_string(n) + ".tif");
    }
    return fs::exists(candidate, ec) ? fs::path() : candidate;
}

// Gives convert the page under our own name in the work folder: a link, or for a page file
// smaller than a few rows of the image (a blank, very wide page) a copy padded at the end,
// since convert takes such a small file for a truncated one. TIFF readers ignore the pad.
bool LinkPage(const fs::path& page, std::uint32_t width, const fs::path& link) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(page, ec);
    if (ec) {
        return false;
    }
    const std::uintmax_t least = static_cast<std::uintmax_t>(width) * 3;
    if (size >= least) {
        fs::create_symlink(fs::absolute(page, ec), link, ec);
        return !ec;
    }
    fs::copy_file(page, link, ec);
    if (ec) {
        return false;
    }
    fs::resize_file(link, least, ec);
    return !ec;
}

fs::path ProgramFolder() {
    if (const char* home = std::getenv("PLOTMILL_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool HasPolicy(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(folder / "ImageMagick" / "policy.xml", ec);
}

}  // namespace

bool PdfPagePoints(std::uint32_t pixels, std::uint32_t dpi, int& points) {
    if (dpi == 0) {
        return false;
    }
    const double value = std::ceil(pixels * 72.0 / dpi);
    if (!(value >= 0 && value <= INT_MAX)) {
        return false;
    }
    points = static_cast<int>(value);
    return true;
}

fs::path ImageMagickPolicyFolder() {
    fs::path folder = ProgramFolder();
    if (!folder.empty() && HasPolicy(folder / "imagemagick")) {
        return folder / "imagemagick";
    }
    // The source tree this program was built from (tests and runs from the build folder).
    fs::path source = fs::path(PLOTMILL_SOURCE_TREE) / "resources" / "imagemagick";
    if (source.is_absolute() && HasPolicy(source)) {
        return source;
    }
    return {};
}

fs::path FindConvertProgram() {
    const fs::path debian = "/usr/bin/convert";
    if (::access(debian.c_str(), X_OK) == 0) {
        return debian;
    }
    return platform::FindProgram("convert");
}

CPdfWriter::CPdfWriter() : CPdfWriter(platform::RunChild, nullptr) {
    m_ownAppender = std::make_unique<PdfAppender>();
    m_appender = m_ownAppender.get();
}

CPdfWriter::CPdfWriter(ChildRunner runner, IPdfAppender* appender)
    : ConvertProgram(FindConvertProgram()),
      PolicyFolder(ImageMagickPolicyFolder()),
      ReadPageSize(ReadRasterPageSize),
      m_runner(std::move(runner)),
      m_appender(appender) {}

CPdfWriter::~CPdfWriter() = default;

std::vector<std::pair<std::string, std::string>> CPdfWriter::ConvertEnvironment() const {
    std::vector<std::pair<std::string, std::string>> env;
    if (!PolicyFolder.empty()) {
        // The configure path lifts the resource caps; the user policy under the XDG
        // folder is what allows writing PDF. Each alone is not enough.
        env.emplace_back("MAGICK_CONFIGURE_PATH", (PolicyFolder / "ImageMagick").string());
        env.emplace_back("XDG_CONFIG_HOME", PolicyFolder.string());
    }
    return env;
}

void CPdfWriter::Pause() const {
    const int ms = std::clamp(SleepPDF, 0, kMaxPauseMs);
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool CPdfWriter::ExtractConvertTools() {
    if (ConvertProgram.empty()) {
        Log(Format(kNoConvert, "the program convert is not installed"));
        return false;
    }
    if (!HasPolicy(PolicyFolder)) {
        Log(Format(kNoConvert, "the folder imagemagick with its policy is missing"));
        return false;
    }
    fs::path work = pdftemp::MakeTempFolder(pdftemp::TempFolder());
    if (work.empty()) {
        Log(Format(kNoConvert, "no temporary folder"));
        return false;
    }
    pdftemp::ScopedRemove cleanup(work);
    platform::ChildOptions options;
    options.env = ConvertEnvironment();
    options.env.emplace_back("MAGICK_TEMPORARY_PATH", work.string());
    options.workDir = work;
    options.timeout = std::chrono::seconds(60);
    options.maxOutput = kMaxMessageBytes;
    const std::vector<std::string> argv = {ConvertProgram.string(), "-size", "8x8", "xc:white",
                                           "PDF:probe.pdf"};
    platform::ChildResult result = m_runner(argv, options);
    if (!result.started) {
        Log(Format(kNoConvert, result.error.empty() ? "it can not be started" : result.error));
        return false;
    }
    if (!result.Succeeded() || !StartsWithPdfHeader(work / "probe.pdf")) {
        Log(Format(kNoConvert,
                   result.timedOut ? "it does not answer" : ConvertMessage(result.output, {}, {})));
        return false;
    }
    return true;
}

bool CPdfWriter::RemoveConvertTools() {
    return true;
}

bool CPdfWriter::RunConvert(const std::vector<fs::path>& pages,
                            const std::vector<std::uint32_t>& sizes, const fs::path& output) {
    return RunConvertNamed(pages, sizes, output, output);
}

bool CPdfWriter::RunConvertNamed(const std::vector<fs::path>& pages,
                                 const std::vector<std::uint32_t>& sizes, const fs::path& file,
                                 const fs::path& output) {
    if (pages.empty()) {
        Log(Format(kNoPages, output.string()));
        return false;
    }
    if (sizes.size() != pages.size() * 3) {
        Log(Format(kSizeMismatch, output.string()));
        return false;
    }

    // A private folder: convert sees only our own names for the pages and its output, so
    // no character of an outside file name can change what it does; its own temporary
    // files go there too and leave with the folder, even after a stopped run.
    fs::path work = pdftemp::MakeTempFolder(pdftemp::TempFolder());
    if (work.empty()) {
        Log(Format(kNoTempFile, output.string()));
        return false;
    }
    pdftemp::ScopedRemove cleanup(work);

    std::vector<std::string> argv = {ConvertProgram.string()};
    std::vector<std::string> linkNames;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        int widthPoints = 0;
        int heightPoints = 0;
        if (!PdfPagePoints(sizes[3 * i], sizes[3 * i + 2], widthPoints) ||
            !PdfPagePoints(sizes[3 * i + 1], sizes[3 * i + 2], heightPoints) || sizes[3 * i] == 0 ||
            sizes[3 * i + 1] == 0) {
            Log(Format(kBadPageSize, output.string(), pages[i].string()));
            return false;
        }
        std::error_code ec;
        if (!fs::is_regular_file(pages[i], ec)) {
            Log(Format(kPageMissing, output.string(), pages[i].string()));
            return false;
        }
        char name[32];
        std::snprintf(name, sizeof name, "page%05zu.tif", i + 1);
        if (!LinkPage(pages[i], sizes[3 * i], work / name)) {
            Log(Format(kNoTempFile, output.string()));
            return false;
        }
        linkNames.emplace_back(name);
        char geometry[64];
        std::snprintf(geometry, sizeof geometry, "%dx%d", widthPoints, heightPoints);
        argv.insert(argv.end(),
                    {"-density", "72x72", "-page", geometry, std::string("TIFF:") + name});
    }
    // Without this the last page size would be taken for every page of the file.
    argv.push_back("+page");
    const std::string outName = "output.pdf";
    argv.push_back("PDF:" + outName);

    platform::ChildOptions options;
    options.env = ConvertEnvironment();
    options.env.emplace_back("MAGICK_TEMPORARY_PATH", work.string());
    options.workDir = work;
    options.timeout = ConvertTimeout;
    options.pollInterval = std::chrono::milliseconds(500);
    options.onWait = PumpMessages;
    options.maxOutput = kMaxMessageBytes;

    platform::ChildResult result = m_runner(argv, options);
    if (!result.started) {
        Log(Format(kCannotStart, output.string(),
                   result.error.empty() ? "the program is missing" : result.error));
        return false;
    }
    Pause();
    if (result.timedOut) {
        Log(Format(kTimedOut, output.string()));
        return false;
    }
    if (!result.Succeeded()) {
        std::string message = ConvertMessage(result.output, pages, linkNames);
        if (result.signal != 0) {
            message = "ended by signal " + std::to_string(result.signal) + ": " + message;
        }
        Log(Format(kConvertFailed, output.string(), message));
        return false;
    }

    const fs::path written = work / outName;
    std::error_code ec;
    const bool complete = fs::is_regular_file(written, ec) && StartsWithPdfHeader(written) &&
                          (m_appender == nullptr ||
                           m_appender->CountPages(written) >= static_cast<int>(pages.size()));
    if (!complete) {
        Log(Format(kBadOutput, output.string()));
        return false;
    }
    std::string error;
    if (!pdftemp::MoveIntoPlace(written, file, error)) {
        Log(Format(kCannotPlace, output.string(), error));
        return false;
    }
    return true;
}

bool CPdfWriter::ConvertFileToPdf(const fs::path& page, int width, int height, int dpi,
                                  const fs::path& output) {
    const std::vector<std::uint32_t> sizes = {static_cast<std::uint32_t>(std::max(width, 0)),
                                              static_cast<std::uint32_t>(std::max(height, 0)),
                                              static_cast<std::uint32_t>(std::max(dpi, 0))};
    if (RunConvert({page}, sizes, output)) {
        return true;
    }
    // A page converted in place is still the TIFF page: it must not stay under the PDF
    // name, where it would pass for the PDF file.
    std::error_code ec;
    if (HasPdfExtension(output) && fs::exists(page, ec) && IsSameFile(page, output)) {
        fs::path kept = FreeTiffName(output);
        std::string error;
        if (!kept.empty() && pdftemp::MoveIntoPlace(page, kept, error)) {
            Log(Format(kPageKept, output.string(), kept.string()));
        }
    }
    return false;
}

bool CPdfWriter::ConvertFileToPdf(const fs::path& page, const fs::path& output) {
    PdfPageSize size;
    if (!ReadPageSize || !ReadPageSize(page, size)) {
        Log(Format(kBadPageSize, output.string(), page.string()));
        return false;
    }
    return ConvertFileToPdf(page, static_cast<int>(std::min<std::uint32_t>(size.width, INT_MAX)),
                            static_cast<int>(std::min<std::uint32_t>(size.height, INT_MAX)),
                            static_cast<int>(std::min<std::uint32_t>(size.dpi, INT_MAX)), output);
}

bool CPdfWriter::WritePdf(const std::vector<fs::path>& pages,
                          const std::vector<std::uint32_t>& sizes, const fs::path& output,
                          int pagesPerRun) {
    const bool canAppend = IsAcrobatAvailable();
    const int count = static_cast<int>(std::min<std::size_t>(pages.size(), INT_MAX));
    const int n = pagesPerRun;
    if (!(canAppend && n >= 1 && n < count)) {
        return RunConvert(pages, sizes, output);
    }
    if (sizes.size() != pages.size() * 3) {
        Log(Format(kSizeMismatch, output.string()));
        return false;
    }

    // The pages are joined in a file of our own, which replaces the output only when every
    // group made it; a failure leaves the output as it was.
    const fs::path folder = pdftemp::TempFolder();
    pdftemp::ScopedRemove joined(pdftemp::MakeTempFile(folder, ".pdf"));
    pdftemp::ScopedRemove group(pdftemp::MakeTempFile(folder, ".pdf"));
    if (joined.path().empty() || group.path().empty()) {
        Log(Format(kNoTempFile, output.string()));
        return false;
    }

    ConsoleProgressView console;
    CProgressModel progress(ProgressView != nullptr ? *ProgressView : console);
    progress.Create();
    progress.SetCaption(LoadResString(324));
    progress.SetRange(0, count);

    for (int h = 0; h < count; h += n) {
        progress.SetPos(h);
        const int end = std::min(h + n, count);
        std::vector<fs::path> groupPages(pages.begin() + h, pages.begin() + end);
        std::vector<std::uint32_t> groupSizes(sizes.begin() + 3 * h, sizes.begin() + 3 * end);
        if (h == 0) {
            if (!RunConvertNamed(groupPages, groupSizes, joined.path(), output)) {
                return false;
            }
            continue;
        }
        if (!RunConvertNamed(groupPages, groupSizes, group.path(), output)) {
            return false;
        }
        if (!AppendNamed(joined.path(), group.path(), output)) {
            return false;
        }
    }
    progress.DestroyWindow();

    std::string error;
    if (!pdftemp::MoveIntoPlace(joined.path(), output, error)) {
        Log(Format(kCannotPlace, output.string(), error));
        return false;
    }
    joined.Release();
    return true;
}

bool CPdfWriter::AppendPdf(const fs::path& target, const fs::path& source) {
    return AppendNamed(target, source, target);
}

bool CPdfWriter::AppendNamed(const fs::path& target, const fs::path& source,
                             const fs::path& targetName) {
    std::string line;
    std::string detail;
    if (m_appender == nullptr || !m_appender->IsAvailable()) {
        line = LoadResString(319) + "(#1)";
    } else {
        switch (m_appender->Append(target, source, detail)) {
            case PdfAppendStatus::Ok:
                Pause();
                return true;
            case PdfAppendStatus::CannotCreateTarget:
                line = LoadResString(319) + "(#1)";
                break;
            case PdfAppendStatus::CannotOpenTarget:
                line = FormatResString(320, targetName.string());
                break;
            case PdfAppendStatus::CannotCreateSource:
                line = LoadResString(319) + "(#2)";
                break;
            case PdfAppendStatus::CannotOpenSource:
                line = FormatResString(320, source.string());
                break;
            case PdfAppendStatus::CannotInsert:
                line = FormatResString(321, source.string(), targetName.string());
                break;
            case PdfAppendStatus::CannotSave:
                line = FormatResString(322, targetName.string());
                break;
        }
    }
    Log(line);
    if (!detail.empty()) {
        Log(detail);
    }
    return false;
}

bool CPdfWriter::IsAcrobatAvailable() {
    return m_appender != nullptr && m_appender->IsAvailable();
}
