// The view of a run without a window: log lines on standard output as they reach the log
// box, the status line on standard error whenever it changes.
#pragma once

#include <cstdio>
#include <string>

#include "server/ReportModel.h"

class CConsoleView : public IReportView {
public:
    CConsoleView(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}
    void OnLineLogged(const std::string& line) override;
    void OnStatusChanged(const std::string& text) override;

private:
    std::FILE* m_out;
    std::FILE* m_err;
    std::string m_lastStatus;
};
