// The view of a run without a window: log lines on standard output as they reach the log
// box, the status line on standard error. On a terminal the status line is one line
// rewritten in place (with the job's progress while a job runs) and cleared before each log
// line; elsewhere (a pipe, a file) a status text is printed on its own line only when it
// changes, the idle text without its clock.
#pragma once

#include <cstdio>
#include <string>

#include "server/ReportModel.h"

class CConsoleView : public IReportView {
public:
    // How the status line is shown; Auto: in place when err is a terminal.
    enum class StatusMode { Auto, InPlace, Lines };
    // width: the terminal's columns for the status line (0: asked of the terminal).
    explicit CConsoleView(std::FILE* out = stdout, std::FILE* err = stderr,
                          StatusMode mode = StatusMode::Auto, int width = 0);
    // Clears a status line left on the terminal.
    ~CConsoleView() override;
    CConsoleView(const CConsoleView&) = delete;
    CConsoleView& operator=(const CConsoleView&) = delete;

    void OnLineLogged(const std::string& line) override;
    void OnStatusChanged(const std::string& text) override;
    void OnProgressChanged(int position) override;

    bool InPlace() const { return m_inPlace; }

private:
    // The status line as a terminal shows it: the text, the progress while a job runs, cut
    // to the width.
    std::string StatusLine() const;
    void DrawStatus();
    void ClearStatus();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_inPlace = false;
    int m_width = 80;
    std::string m_status;
    int m_progress = 0;
    // What the status line shows now (in place), or the last text printed (lines).
    std::string m_shown;
    bool m_drawn = false;
};
