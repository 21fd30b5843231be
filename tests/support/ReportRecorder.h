// The report recorder of the tests: every status text, progress position, log line and raw
// progress position the engine and the jobs report, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ReportSink.h"

namespace testsupport {

class ReportRecorder : public platform::IReportSink {
public:
    // Automatic: the recorder is the registered report sink while it lives. Manual: the
    // test registers it (or hands it to the code it drives) itself.
    enum class Registration { Automatic, Manual };

    explicit ReportRecorder(Registration registration = Registration::Automatic);
    ~ReportRecorder() override;
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    void SetStatus(const std::string& text) override { status.push_back(text); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void WriteLog(const std::string& line) override { log.push_back(line); }
    void SetRawProgress(int position) override { rawProgress.push_back(position); }

    // Whether a log line holds part.
    bool Logged(std::string_view part) const;
    // The log lines, each ended by a line feed (for failure messages).
    std::string AllLog() const;

    std::vector<std::string> status;
    std::vector<int> progress;
    std::vector<std::string> log;
    std::vector<int> rawProgress;

private:
    bool registered_;
};

}  // namespace testsupport
