// The one place the engine and the jobs report to: status line, progress bar, log.
// The main window model registers itself at start-up; tests register a recorder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class IReportSink {
public:
    virtual ~IReportSink() = default;
    // Replaces the status line text; no repaint.
    virtual void SetStatus(const std::string& text) = 0;
    // Moves the progress bar to percent (0..100); repaints at most every 3,000 ms.
    virtual void SetProgress(int percent) = 0;
    // Appends one line to the log file and the top of the log box, unchanged.
    virtual void WriteLog(const std::string& line) = 0;
    // The raw progress position the HPGL reader moves directly, without a throttle.
    virtual void SetRawProgress(int position) = 0;
};

// A log line that names files or texts from outside (a file name may hold a line feed):
// its control characters written as \n, \r, \t or \xHH, so that it stays one line and
// no name can forge a line of its own. Other bytes, UTF-8 and backslashes included, stay.
std::string OneLogLine(std::string_view text);

// Registers the sink every report goes to (nullptr: reports are dropped).
void RegisterReportSink(IReportSink* sink);
// The registered sink, or one that drops everything when none is registered.
IReportSink& ReportSink();

}  // namespace platform
