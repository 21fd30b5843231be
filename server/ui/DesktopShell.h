// The desktop as the hyperlinks use it: the default browser and mail program, the
// clipboard and the desktop folder of the XDG user directories.
#pragma once

#include "server/HyperLinkModel.h"

namespace ui {

class CDesktopShell : public IDesktopShell {
public:
    bool OpenAddress(const std::string& address) override;
    bool CopyText(const std::string& text) override;
    std::filesystem::path DesktopFolder() override;
};

}  // namespace ui
