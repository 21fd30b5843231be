// One main window for a test: opened on the test display for a model, shown, and taken
// down with the test; links open through a recording desktop. And the window tests' fixture.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>

#include <functional>
#include <string>
#include <vector>

#include "server/ui/MainWindow.h"
#include "server/ui/WindowFrontEnd.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/window_model/WindowModelSupport.h"

// A window test's fixture: skipped without a display, with a program folder of its own.
struct WindowFixture : ::testing::Test {
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }
    ServerHome home;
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
