#include "server/ProgressModel.h"

#include <cstdint>
#include <cstdio>

#include "platform/ReportSink.h"

void ConsoleProgressView::ShowCaption(const std::string& text) {
    platform::ReportSink().SetStatus(text);
}

void ConsoleProgressView::ShowPercent(int percent, const std::string&) {
    platform::ReportSink().SetProgress(percent);
}

CProgressModel::~CProgressModel() {
    if (m_open) {
        DestroyWindow();
    }
}

bool CProgressModel::Create() {
    if (m_view.IsOwnerEnabled()) {
        m_view.EnableOwner(false);
        m_ownerDisabled = true;
    }
    if (!m_view.Open()) {
        ReEnableParent();
        return false;
    }
    m_open = true;
    m_position = m_lower;
    m_view.ShowRange(m_lower, m_upper);
    m_view.ShowPosition(m_lower);
    return true;
}

void CProgressModel::SetCaption(const std::string& text) {
    m_view.ShowCaption(text);
}

void CProgressModel::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_view.ShowRange(lower, upper);
}

int CProgressModel::SetPos(int position) {
    m_view.PumpMessages();
    const int previous = m_position;
    m_position = position;
    m_view.ShowPosition(position);
    UpdatePercent(position);
    return previous;
}

void CProgressModel::DestroyWindow() {
    ReEnableParent();
    if (m_open) {
        m_view.Close();
        m_open = false;
    }
}

int CProgressModel::Percent(int position, int lower, int upper) {
    // An empty range has nothing to measure against.
    if (upper == lower) {
        return 0;
    }
    // Wide arithmetic, so far-off positions cannot overflow; the quotient is truncated
    // towards zero as before.
    const std::int64_t span = static_cast<std::int64_t>(upper) - lower;
    const std::int64_t done = static_cast<std::int64_t>(position) - lower;
    std::int64_t percent = done * 100 / span;
    if (percent != 100) {
        percent %= 100;
    }
    return static_cast<int>(percent);
}

std::string CProgressModel::PercentText(int percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%d%c", percent, '%');
    return text;
}

void CProgressModel::UpdatePercent(int position) {
    const int percent = Percent(position, m_lower, m_upper);
    std::string text = PercentText(percent);
    if (text != m_percentText) {
        m_percentText = std::move(text);
        m_view.ShowPercent(percent, m_percentText);
    }
}

void CProgressModel::ReEnableParent() {
    if (m_ownerDisabled) {
        m_view.EnableOwner(true);
    }
    m_ownerDisabled = false;
}
