#include "server/ui/DesktopPicker.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <filesystem>
#include <system_error>

#include "platform/Paths.h"
#include "resources/StringTable.h"
#include "server/ui/NativeTouches.h"

namespace ui {

std::optional<std::string> CDesktopPicker::PickFolder(const std::string& start,
                                                      const std::string& title) {
    std::error_code ec;
    const std::filesystem::path folder = platform::PathFromSetting(start);
    wxDirDialog picker(m_owner, wxString::FromUTF8(title),
                       std::filesystem::is_directory(folder, ec)
                           ? wxString::FromUTF8(folder.string())
                           : wxString(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (picker.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return picker.GetPath().utf8_string();
}

std::optional<std::string> CDesktopPicker::PickFile(const std::string& initial,
                                                    const std::string& title,
                                                    const std::string& wildcard, bool mustExist) {
    const std::string path = platform::NormalizeSeparators(initial);
    wxFileDialog picker(m_owner, wxString::FromUTF8(title),
                        wxString::FromUTF8(std::string(platform::FolderPart(path))),
                        wxString::FromUTF8(std::string(platform::FileNamePart(path))),
                        wxString::FromUTF8(wildcard),
                        wxFD_OPEN | (mustExist ? wxFD_FILE_MUST_EXIST : 0));
    SetConfirmButtonText(picker, LoadResString(BrowseEditModel::kConfirmTextId));
    if (picker.ShowModal() != wxID_OK) {
        return std::nullopt;
    }
    return picker.GetPath().utf8_string();
}

}  // namespace ui
