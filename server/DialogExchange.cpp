#include "server/DialogExchange.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "platform/ProfileText.h"
#include "resources/StringTable.h"

namespace {

// The messages of a refused box.
constexpr unsigned kIdsNotInteger = 61700;
constexpr unsigned kIdsNotNumber = 61701;
constexpr unsigned kIdsOutOfRange = 61702;
constexpr unsigned kIdsTooLong = 61703;

std::size_t CharCount(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

}  // namespace

bool ParseDialogInt(std::string_view text, int& value) {
    std::string_view s = platform::profile::Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool ParseDialogReal(std::string_view text, double& value) {
    std::string_view s = platform::profile::Trim(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') {
            return false;
        }
    }
    if (s.empty()) {
        return false;
    }
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

std::string FormatDialogReal(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

void DataExchange::Fail(int id, const std::string& message) {
    m_failed = true;
    m_controls.ShowMessage(message, MessageIcon::Warning);
    m_controls.SetFocus(id);
}

void DataExchange::Text(int id, std::string& value, std::size_t maxChars) {
    if (m_failed) {
        return;
    }
    if (!m_save) {
        m_controls.SetText(id, value);
        return;
    }
    std::string text = m_controls.GetText(id);
    if (CharCount(text) > maxChars) {
        Fail(id, FormatResString(kIdsTooLong, std::to_string(maxChars)));
        return;
    }
    value = std::move(text);
}

void DataExchange::Int(int id, int& value) {
    if (m_failed) {
        return;
    }
    if (!m_save) {
        m_controls.SetText(id, std::to_string(value));
        return;
    }
    if (!ParseDialogInt(m_controls.GetText(id), value)) {
        Fail(id, LoadResString(kIdsNotInteger));
    }
}

void DataExchange::IntInRange(int id, int& value, int low, int high) {
    Int(id, value);
    if (m_save && !m_failed && (value < low || value > high)) {
        Fail(id, FormatResString(kIdsOutOfRange, std::to_string(low), std::to_string(high)));
    }
}

void DataExchange::Real(int id, double& value) {
    if (m_failed) {
        return;
    }
    if (!m_save) {
        m_controls.SetText(id, FormatDialogReal(value));
        return;
    }
    if (!ParseDialogReal(m_controls.GetText(id), value)) {
        Fail(id, LoadResString(kIdsNotNumber));
    }
}

void DataExchange::Check(int id, int& value) {
    if (m_failed) {
        return;
    }
    if (m_save) {
        value = m_controls.GetCheck(id);
    } else {
        m_controls.SetCheck(id, value != 0 ? 1 : 0);
    }
}

void DataExchange::Radio(std::initializer_list<int> ids, int& value) {
    if (m_failed) {
        return;
    }
    int index = 0;
    if (m_save) {
        value = -1;
        for (int id : ids) {
            if (m_controls.GetCheck(id) != 0) {
                value = index;
                break;
            }
            ++index;
        }
        return;
    }
    for (int id : ids) {
        m_controls.SetCheck(id, index == value ? 1 : 0);
        ++index;
    }
}

void DataExchange::Slider(int id, int& value) {
    if (m_failed) {
        return;
    }
    if (m_save) {
        value = m_controls.GetPos(id);
    } else {
        m_controls.SetPos(id, value);
    }
}

void DataExchange::Choice(int id, int& value) {
    if (m_failed) {
        return;
    }
    if (m_save) {
        value = m_controls.GetSelection(id);
    } else {
        m_controls.SetSelection(id, value);
    }
}
