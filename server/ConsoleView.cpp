#include "server/ConsoleView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "resources/StringTable.h"

namespace {

constexpr unsigned kIdsWaiting = 102;
// Carriage return, then erase to the end of the line.
constexpr const char* kClearLine = "\r\x1b[K";

// The idle text without its clock: "Waiting... (14:03:22 ...)" is "Waiting...".
std::string WithoutClock(const std::string& text) {
    const std::string waiting = LoadResString(kIdsWaiting);
    if (text.size() > waiting.size() && text.compare(0, waiting.size(), waiting) == 0 &&
        text.compare(waiting.size(), 2, " (") == 0) {
        return waiting;
    }
    return text;
}

bool IsIdle(const std::string& text) {
    return text.empty() || WithoutClock(text) == LoadResString(kIdsWaiting);
}

}  // namespace

CConsoleView::CConsoleView(std::FILE* out, std::FILE* err, StatusMode mode, int width)
    : m_out(out), m_err(err) {
    const int fd = err != nullptr ? ::fileno(err) : -1;
    m_inPlace =
        mode == StatusMode::InPlace || (mode == StatusMode::Auto && fd >= 0 && ::isatty(fd));
    m_width = width;
    if (m_width <= 0) {
        struct winsize ws {};
        m_width = (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) ? ws.ws_col : 80;
    }
}

CConsoleView::~CConsoleView() {
    ClearStatus();
}

std::string CConsoleView::StatusLine() const {
    std::string line = m_status;
    std::string progress;
    if (!IsIdle(m_status)) {
        progress.push_back(' ');
        progress += std::to_string(m_progress);
        progress.push_back('%');
    }
    // One column is left free, so the line never wraps.
    const std::size_t room = m_width > 1 ? static_cast<std::size_t>(m_width - 1) : 1;
    if (line.size() + progress.size() > room) {
        const std::size_t keep = room > progress.size() + 3 ? room - progress.size() - 3 : 0;
        line = line.substr(0, keep) + "...";
    }
    return (line + progress).substr(0, room);
}

void CConsoleView::DrawStatus() {
    const std::string line = StatusLine();
    if (m_drawn && line == m_shown) {
        return;
    }
    m_shown = line;
    m_drawn = !line.empty();
    std::fprintf(m_err, "%s%s", kClearLine, line.c_str());
    std::fflush(m_err);
}

void CConsoleView::ClearStatus() {
    if (m_inPlace && m_drawn) {
        std::fprintf(m_err, "%s", kClearLine);
        std::fflush(m_err);
        m_drawn = false;
        m_shown.clear();
    }
}

void CConsoleView::OnLineLogged(const std::string& line) {
    ClearStatus();
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    if (m_inPlace && !m_status.empty()) {
        DrawStatus();
    }
}

void CConsoleView::OnStatusChanged(const std::string& text) {
    m_status = text;
    if (m_inPlace) {
        DrawStatus();
        return;
    }
    const std::string shown = WithoutClock(text);
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    if (!shown.empty()) {
        std::fprintf(m_err, "%s\n", shown.c_str());
        std::fflush(m_err);
    }
}

void CConsoleView::OnProgressChanged(int position) {
    m_progress = position;
    if (m_inPlace && !m_status.empty()) {
        DrawStatus();
    }
}
