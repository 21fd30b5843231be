#include "server/BrowseEditModel.h"

#include <vector>

#include "resources/StringTable.h"

namespace {

constexpr unsigned kIdsSelectFolderTitle = 126;
constexpr unsigned kIdsSelectFileTitle = 127;
constexpr unsigned kIdsPenFilter = 61500;
constexpr unsigned kIdsFileTip = 1;
constexpr unsigned kIdsFileButton = 3;
constexpr unsigned kIdsFolderTip = 5;
constexpr unsigned kIdsFolderButton = 6;

std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = text.find(sep, pos);
        parts.push_back(text.substr(pos, end == std::string_view::npos ? end : end - pos));
        if (end == std::string_view::npos) {
            return parts;
        }
        pos = end + 1;
    }
}

std::string Capitals(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace

BrowseEditModel BrowseEditModel::Folder(int flags) {
    return BrowseEditModel(Kind::Folder, flags, LoadResString(kIdsSelectFolderTitle), {});
}

BrowseEditModel BrowseEditModel::PenFile() {
    return BrowseEditModel(Kind::File, kMustExist, LoadResString(kIdsSelectFileTitle),
                           LoadResString(kIdsPenFilter));
}

std::string BrowseEditModel::ButtonText() const {
    return LoadResString(m_kind == Kind::Folder ? kIdsFolderButton : kIdsFileButton);
}

std::string BrowseEditModel::ToolTip() const {
    return LoadResString(m_kind == Kind::Folder ? kIdsFolderTip : kIdsFileTip);
}

std::string BrowseEditModel::PickerWildcard(std::string_view filter) {
    std::vector<std::string_view> parts = Split(filter, '|');
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) {
            break;
        }
        std::string patterns;
        for (std::string_view p : Split(parts[i + 1], ';')) {
            std::string variants[2] = {std::string(p), Capitals(p)};
            for (int v = 0; v < 2; ++v) {
                if (v == 1 && variants[1] == variants[0]) {
                    continue;
                }
                patterns += patterns.empty() ? "" : ";";
                patterns += variants[v];
            }
        }
        out += out.empty() ? "" : "|";
        out += std::string(parts[i]) + "|" + patterns;
    }
    return out;
}

bool BrowseEditModel::Browse(std::string& text, IPathPicker& picker) const {
    std::optional<std::string> chosen =
        m_kind == Kind::Folder
            ? picker.PickFolder(text, m_title)
            : picker.PickFile(text, m_title, PickerWildcard(m_filter), (m_flags & kMustExist) != 0);
    if (!chosen || chosen->empty()) {
        return false;
    }
    text = *chosen;
    return true;
}
