// The windows of a run with a display, as the application drives them. A run without a
// display has none: a console view prints the log instead.
#pragma once

#include <string>

class CMainDlg;

class IWindowFrontEnd {
public:
    virtual ~IWindowFrontEnd() = default;

    // The splash window, top-most; a click hides it, the main window's timer 2 or
    // DestroySplash takes it down.
    virtual void ShowSplash() = 0;
    virtual void DestroySplash() = 0;
    // A message box with an OK button, before any main window exists.
    virtual void ShowStartupError(const std::string& text) = 0;
    // The main window on dlg, modal: returns when the window has ended.
    virtual void RunMainWindow(CMainDlg& dlg) = 0;
    // The main window on dlg, modeless and minimised (batch mode), and its end.
    virtual void CreateMainWindow(CMainDlg& dlg) = 0;
    virtual void DestroyMainWindow() = 0;
};
