#include "server/ConsoleView.h"

void CConsoleView::OnLineLogged(const std::string& line) {
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

void CConsoleView::OnStatusChanged(const std::string& text) {
    if (text == m_lastStatus) {
        return;
    }
    m_lastStatus = text;
    if (!text.empty()) {
        std::fprintf(m_err, "%s\n", text.c_str());
        std::fflush(m_err);
    }
}
