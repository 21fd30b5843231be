// The windows of a run with a display: the window toolkit, the splash window, the main
// window (modal, or minimised for batch mode), start-up messages and the wait cursor.
#pragma once

#include <functional>
#include <memory>

#include "platform/WaitCursor.h"
#include "server/FrontEnd.h"
#include "server/ui/DesktopShell.h"
#include "server/ui/MainWindow.h"

namespace ui {

class CSplashWindow;

class CWindowFrontEnd : public IWindowFrontEnd, public platform::IWaitIndicator {
public:
    // Starts the window toolkit on the display (it may take its own options out of the
    // arguments); nullptr when no display can be opened.
    static std::unique_ptr<CWindowFrontEnd> Open(int& argc, char** argv);
    ~CWindowFrontEnd() override;
    CWindowFrontEnd(const CWindowFrontEnd&) = delete;
    CWindowFrontEnd& operator=(const CWindowFrontEnd&) = delete;

    void ShowSplash() override;
    void DestroySplash() override;
    void ShowStartupError(const std::string& text) override;
    void RunMainWindow(CMainDlg& dlg) override;
    void CreateMainWindow(CMainDlg& dlg) override;
    void DestroyMainWindow() override;

    void BeginWait() override;
    void EndWait() override;

    // Serves the window messages that wait, without blocking.
    static void PumpMessages();

    CMainWindow* MainWindow() const { return m_main; }
    CSplashWindow* Splash() const { return m_splash; }

    // Makes the settings sheet (default: CSettingsSheet).
    std::function<std::unique_ptr<ISettingsSheet>(wxWindow* owner)> NewSettingsSheet;
    // The desktop the links open through (default: the real one).
    IDesktopShell* Shell = &m_shell;
    // Called inside the main window's loop once it runs (the screenshots and the tests
    // drive the window from here).
    std::function<void(CMainWindow&)> OnMainWindowRunning;

private:
    CWindowFrontEnd();
    MainWindowHooks Hooks(std::function<void()> ended);

    CDesktopShell m_shell;
    CMainWindow* m_main = nullptr;
    CSplashWindow* m_splash = nullptr;
};

}  // namespace ui
