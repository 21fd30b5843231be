#include "tests/window/WindowTestSupport.h"

#include <stdlib.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <thread>
#include <vector>

namespace wintest {

namespace {

struct Display {
    VirtualDesktop desktop;
    std::unique_ptr<ui::CWindowFrontEnd> frontEnd;
    std::string reason;
    bool tried = false;

    void Open() {
        tried = true;
        if (!desktop.Open()) {
            reason = desktop.Error();
            return;
        }
        static char name[] = "window_test";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        frontEnd = ui::CWindowFrontEnd::Open(argc, argv);
        if (!frontEnd) {
            reason = "the window toolkit could not open display " + desktop.Display();
        }
    }
    void Close() {
        frontEnd.reset();
        desktop.Close();
    }
};

Display& TheDisplay() {
    static Display display;
    if (!display.tried) {
        display.Open();
    }
    return display;
}

class DisplayEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TheDisplay().Close(); }
};

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

}  // namespace

ui::CWindowFrontEnd* FrontEnd() {
    return TheDisplay().frontEnd.get();
}

std::string SkipReason() {
    return TheDisplay().reason;
}

std::string DisplayName() {
    return TheDisplay().desktop.Display();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        ui::CWindowFrontEnd::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    PumpUntil([end]() { return std::chrono::steady_clock::now() >= end; }, time);
}

struct WhenReady::Impl : wxTimer {
    std::function<bool()> done;
    std::function<void()> action;
    bool ran = false;
    void Notify() override {
        if (ran || !done()) {
            return;
        }
        ran = true;
        Stop();
        action();
    }
};

WhenReady::WhenReady(std::function<bool()> done, std::function<void()> action)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->done = std::move(done);
    m_impl->action = std::move(action);
    m_impl->Start(20);
}

WhenReady::~WhenReady() {
    m_impl->Stop();
}

bool WhenReady::Ran() const {
    return m_impl->ran;
}

void Click(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
    PumpFor(std::chrono::milliseconds(50));
    sim.MouseClick();
    PumpFor(std::chrono::milliseconds(50));
}

void PressKey(int keyCode) {
    wxUIActionSimulator sim;
    sim.Char(keyCode);
    PumpFor(std::chrono::milliseconds(50));
}

void Activate(wxTopLevelWindow* window) {
    window->Raise();
    window->SetFocus();
    PumpUntil([window]() { return window->IsActive(); }, std::chrono::seconds(5));
}

wxTopLevelWindow* FindTopLevel(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(w);
        if (top != nullptr && top->IsShown() && !top->IsBeingDeleted() &&
            top->GetTitle() == title) {
            return top;
        }
    }
    return nullptr;
}

}  // namespace wintest
