// Helpers of the PDF tests: G4 page files, a report recorder, a private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/ReportSink.h"

namespace pdftest {

// Writes a 1-bit TIFF page in CCITT G4 with a frame and a diagonal.
bool WriteG4Page(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                 std::uint32_t dpi);

std::string ReadAll(const std::filesystem::path& file);

// Writes a small valid PDF file of empty pages with the given sizes in points.
bool WriteBlankPdf(const std::filesystem::path& file,
                   const std::vector<std::pair<int, int>>& pageSizes);

// Records every report; registered for its lifetime.
class ReportRecorder : public platform::IReportSink {
public:
    ReportRecorder() { platform::RegisterReportSink(this); }
    ~ReportRecorder() override { platform::RegisterReportSink(nullptr); }
    void SetStatus(const std::string& text) override { status.push_back(text); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void WriteLog(const std::string& line) override { log.push_back(line); }
    void SetRawProgress(int) override {}
    bool Logged(const std::string& part) const;
    std::string AllLog() const;

    std::vector<std::string> status;
    std::vector<int> progress;
    std::vector<std::string> log;
};

// A fresh folder that is also $TMPDIR while the object lives; removed at the end.
class TempDirScope {
public:
    TempDirScope();
    ~TempDirScope();
    const std::filesystem::path& root() const { return m_root; }
    // The folder used as $TMPDIR (inside root).
    std::filesystem::path tmp() const { return m_root / "tmp"; }
    // The folder for the test's own files (inside root).
    std::filesystem::path files() const { return m_root / "files"; }
    // Entries left in the $TMPDIR folder.
    std::vector<std::string> LeftInTmp() const;

private:
    std::filesystem::path m_root;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

}  // namespace pdftest
