// The settings sheet as the main window's Settings command sees it: one value per setting
// its pages edit, written before the sheet is shown and read after OK. The sheet itself,
// its pages and their checks, belong to the front end.
#pragma once

#include <string>

#include "server/JobSettings.h"
#include "server/MainDlg.h"

class ISettingsSheet {
public:
    virtual ~ISettingsSheet() = default;

    // Shows the sheet modally; true when it ended with OK.
    virtual bool DoModal() = 0;

    // The polling settings ([Polling] without the legacy selector), in the main window's
    // type order.
    std::string Dir;
    int Interval = 10;
    int TypeFlags[CMainDlg::kTypeCount] = {};
    std::string Extensions[CMainDlg::kTypeCount][2];
    int ProcessDir = 0;
    int ProcessDirCopyFiles = 0;
    int ProcessDirCreateMultiPage = 0;
    int MaxPages = 10;
    // The job defaults; Rotate, SleepPDF and JoinPDF are not edited and not taken back.
    CJobSettings Defaults;
};
