#include "server/HyperLinkModel.h"

#include <cctype>
#include <fstream>
#include <system_error>

namespace {

bool HasControlCharacter(const std::string& text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return true;
        }
    }
    return false;
}

// A value of a desktop entry: its backslashes doubled (control characters never get here).
std::string EntryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

LinkColour CHyperLinkModel::TextColour() const {
    switch (m_state) {
        case kVisited:
            return kVisitedColour;
        case kHover:
            return kHoverColour;
        default:
            return kLinkColour;
    }
}

bool CHyperLinkModel::OnMouseMove(bool inside) {
    if (inside && m_state != kHover) {
        m_savedState = m_state;
        m_state = kHover;
        return true;
    }
    if (!inside && m_state == kHover) {
        m_state = m_savedState;
        return true;
    }
    return false;
}

std::vector<CHyperLinkModel::MenuItem> CHyperLinkModel::MenuItems() {
    return {
        {kOpen, "&Open"},
        {kCopyShortcut, "Copy Shor&tcut"},
        {kAddToDesktop, "Add to &Desktop"},
        {kProperties, "P&roperties"},
    };
}

CHyperLinkModel::Point CHyperLinkModel::MenuPosition(bool fromKeyboard, Point requested,
                                                     Point labelCorner) {
    if (!fromKeyboard) {
        return requested;
    }
    return {labelCorner.x + kKeyboardMenuOffset, labelCorner.y + kKeyboardMenuOffset};
}

bool CHyperLinkModel::BeginMenu() {
    const bool redraw = OnMouseMove(false);
    m_menuShown = true;
    return redraw;
}

bool CHyperLinkModel::Open(IDesktopShell& shell) {
    if (m_target.empty() || HasControlCharacter(m_target) ||
        !shell.OpenAddress(AddressOf(m_target))) {
        return false;
    }
    m_state = kVisited;
    m_savedState = kVisited;
    return true;
}

bool CHyperLinkModel::CopyShortcut(IDesktopShell& shell) const {
    return shell.CopyText(m_target);
}

bool CHyperLinkModel::AddToDesktop(IDesktopShell& shell, const std::string& linkText) const {
    const std::string name = DesktopFileName(linkText);
    if (name.empty() || m_target.empty() || HasControlCharacter(m_target)) {
        return false;
    }
    const std::filesystem::path folder = shell.DesktopFolder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        return false;
    }
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << DesktopFileText(linkText, m_target);
    out.close();
    return static_cast<bool>(out);
}

std::string CHyperLinkModel::AddressOf(const std::string& target) {
    // A scheme is a letter, then letters, digits, "+" and "-", before the first ":". A
    // "." is left out, so a host name with a port ("www.example.org:8080") is none.
    const std::size_t colon = target.find(':');
    bool scheme = colon != std::string::npos && colon > 0 &&
                  std::isalpha(static_cast<unsigned char>(target[0])) != 0;
    for (std::size_t i = 0; scheme && i < colon; ++i) {
        const auto c = static_cast<unsigned char>(target[i]);
        scheme = std::isalnum(c) != 0 || c == '+' || c == '-';
    }
    return scheme ? target : "http://" + target;
}

std::string CHyperLinkModel::DesktopFileName(const std::string& linkText) {
    if (linkText.empty() || linkText == "." || linkText == ".." ||
        linkText.find('/') != std::string::npos || HasControlCharacter(linkText)) {
        return {};
    }
    return linkText + ".desktop";
}

std::string CHyperLinkModel::DesktopFileText(const std::string& linkText,
                                             const std::string& target) {
    return "[Desktop Entry]\nVersion=1.0\nType=Link\nName=" + EntryValue(linkText) +
           "\nURL=" + EntryValue(AddressOf(target)) + "\nIcon=text-html\n";
}
