// The desktop's folder and file pickers for the browse boxes.
#pragma once

#include "server/BrowseEditModel.h"

class wxWindow;

namespace ui {

class CDesktopPicker : public IPathPicker {
public:
    explicit CDesktopPicker(wxWindow* owner) : m_owner(owner) {}

    // The folder picker opens at start when that folder exists.
    std::optional<std::string> PickFolder(const std::string& start,
                                          const std::string& title) override;
    // The file picker opens in the folder of initial with its name filled in; its confirm
    // button reads "OK".
    std::optional<std::string> PickFile(const std::string& initial, const std::string& title,
                                        const std::string& wildcard, bool mustExist) override;

private:
    wxWindow* m_owner;
};

}  // namespace ui
