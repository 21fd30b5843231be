// The console view's status line: rewritten in place on a terminal (with the job's
// progress, cleared before each log line), printed only when it changes elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Clock.h"
#include "server/ConsoleView.h"
#include "server/ReportModel.h"
#include "tests/server/ServerTestSupport.h"

namespace {

std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// An idle minute of ticks, then a job with progress, a log line and the idle text again.
void RunScript(CReportModel& report) {
    for (int tick = 0; tick < 3; ++tick) {
        report.SetStatus("Waiting... (10:00:0" + std::to_string(tick) + " Tuesday, 15 December)");
    }
    report.SetStatus("Processing file: /in/a.plt");
    report.SetRawProgress(40);
    report.WriteLog("Result file: /out/a.tif");
    report.SetRawProgress(100);
    report.SetStatus("Waiting... (10:00:09 Tuesday, 15 December)");
}

struct Streams {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~Streams() {
        std::fclose(out);
        std::fclose(err);
    }
};

TEST(ConsoleView, APipeGetsEachStatusOnceWithoutTheClock) {
    ServerHome home;
    Streams s;
    {
        CConsoleView view(s.out, s.err, CConsoleView::StatusMode::Lines, 80);
        EXPECT_FALSE(view.InPlace());
        CReportModel report;
        report.AttachView(&view);
        RunScript(report);
        report.AttachView(nullptr);
    }
    EXPECT_EQ(Contents(s.err), "Waiting...\nProcessing file: /in/a.plt\nWaiting...\n");
    EXPECT_EQ(Contents(s.out), "Result file: /out/a.tif\n");
}

TEST(ConsoleView, ATerminalKeepsOneStatusLineInPlace) {
    ServerHome home;
    Streams s;
    {
        CConsoleView view(s.out, s.err, CConsoleView::StatusMode::InPlace, 30);
        CReportModel report;
        report.AttachView(&view);
        RunScript(report);
        report.AttachView(nullptr);
    }
    const std::string err = Contents(s.err);
    const std::string clear = "\r\x1b[K";
    EXPECT_EQ(err.find('\n'), std::string::npos) << "no status line ends a line";
    EXPECT_NE(err.find(clear + "Waiting... (10:00:02 Tuesd..." + clear), std::string::npos) << err;
    // The job's progress; a long status is cut to the terminal's width (less one column).
    EXPECT_NE(err.find(clear + "Processing file: /in/a... 40%"), std::string::npos) << err;
    // The status is cleared before the log line and drawn again after it.
    EXPECT_NE(err.find(clear + "Processing file: /in/a... 40%" + clear + clear +
                       "Processing file: /in/a... 40%"),
              std::string::npos)
        << err;
    // The last status is cleared when the view ends.
    EXPECT_EQ(err.substr(err.size() - clear.size()), clear);
    EXPECT_EQ(Contents(s.out), "Result file: /out/a.tif\n");
}

}  // namespace
