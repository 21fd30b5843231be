#include "server/SettingsPageModel.h"

#include "resources/StringTable.h"

bool SettingsPageModel::UpdateData(bool save) {
    DataExchange dx(*m_controls, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void SettingsPageModel::ShowStop(unsigned stringId) {
    m_controls->ShowMessage(LoadResString(stringId), MessageIcon::Stop);
}
