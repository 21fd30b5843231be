#include "server/ReportModel.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/FileHelpers.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "resources/StringTable.h"
#include "server/TextCut.h"

namespace {

constexpr unsigned kIdsWaiting = 102;

}  // namespace

CReportModel::CReportModel(TickSource ticks) : m_ticks(std::move(ticks)) {
    if (!m_ticks) {
        m_ticks = [] { return platform::TickCount(); };
    }
}

std::filesystem::path CReportModel::LogFile() const {
    if (!m_logFile.empty()) {
        return m_logFile;
    }
    return std::filesystem::path(GetProgramFilePath("PLOTMILL.LOG"));
}

void CReportModel::AppendToLogFile(const std::string& line) const {
    // One line per call, CR LF line ends (a line feed inside the line gets its CR too);
    // the file is opened and closed for every line so other programs can read between.
    std::string data;
    data.reserve(line.size() + 2);
    for (char c : line) {
        if (c == '\n') {
            data += '\r';
        }
        data += c;
    }
    data += "\r\n";
    const int fd = ::open(LogFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;  // the line still reaches the log box
    }
    platform::WriteAll(fd, data);  // a full disk loses the line in the file only
    ::close(fd);
}

void CReportModel::WriteLog(const std::string& line) {
    AppendToLogFile(line);
    if (m_logText.size() > kLogBoxLimit) {
        // Keep the newest lines; never end the box inside a character.
        m_logText.resize(Utf8PrefixLength(m_logText, kLogBoxKeep));
    }
    m_logText.insert(0, line + "\r\n");
    if (m_view) {
        m_view->OnLineLogged(line);
    }
}

void CReportModel::SetStatus(const std::string& text) {
    m_status = text;
    if (m_view) {
        m_view->OnStatusChanged(m_status);
    }
}

void CReportModel::SetStatusWaiting() {
    SetStatus(LoadResString(kIdsWaiting) + " (" + platform::TimeStamp() + ")");
}

void CReportModel::SetProgress(int percent) {
    SetRawProgress(percent);
    // Unsigned difference: the throttle keeps working when the counter wraps.
    const std::uint32_t now = m_ticks();
    if (static_cast<std::uint32_t>(now - m_lastRepaint) > kRepaintInterval) {
        Repaint();
        m_lastRepaint = m_ticks();
    }
}

void CReportModel::SetRawProgress(int position) {
    m_progress = position;
    if (m_view) {
        m_view->OnProgressChanged(position);
    }
}

void CReportModel::Repaint() {
    if (m_view) {
        m_view->OnRepaint();
    }
}
