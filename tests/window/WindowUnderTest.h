// One main window for a test: opened on the test display for a model, shown, and taken
// down with the test; links open through a recording desktop.
#pragma once

#include <wx/app.h>

#include <functional>
#include <string>
#include <vector>

#include "server/HyperLinkModel.h"
#include "server/ui/MainWindow.h"
#include "server/ui/WindowFrontEnd.h"
#include "tests/window/WindowTestSupport.h"

class RecordingShell : public IDesktopShell {
public:
    bool OpenAddress(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
    bool CopyText(const std::string& text) override {
        copied = text;
        return true;
    }
    std::filesystem::path DesktopFolder() override { return desktop; }

    std::vector<std::string> opened;
    std::string copied;
    std::filesystem::path desktop;
};

class WindowUnderTest {
public:
    using Maker = std::function<ui::CMainWindow*(CMainDlg&, ui::MainWindowHooks)>;

    explicit WindowUnderTest(CMainDlg& dlg, const Maker& make = {}) {
        ui::MainWindowHooks hooks;
        hooks.shell = &shell;
        hooks.pump = &ui::CWindowFrontEnd::PumpMessages;
        hooks.ended = [this]() { m_window = nullptr; };
        m_window = make ? make(dlg, std::move(hooks)) : new ui::CMainWindow(dlg, std::move(hooks));
        m_window->Open(false);
        wintest::PumpUntil([this]() { return m_window->IsShownOnScreen(); });
        wintest::PumpFor(std::chrono::milliseconds(200));
    }
    ~WindowUnderTest() {
        if (m_window != nullptr) {
            m_window->Close(true);
        }
        wxTheApp->ProcessPendingEvents();
    }
    WindowUnderTest(const WindowUnderTest&) = delete;
    WindowUnderTest& operator=(const WindowUnderTest&) = delete;

    ui::CMainWindow* Get() const { return m_window; }

    RecordingShell shell;

private:
    ui::CMainWindow* m_window = nullptr;
};
