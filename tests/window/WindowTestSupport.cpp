#include "tests/window/WindowTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"

extern char** environ;

namespace wintest {

XvfbServer::~XvfbServer() {
    Stop();
}

bool XvfbServer::Start() {
    const std::filesystem::path xvfb = platform::FindProgram("Xvfb");
    if (xvfb.empty()) {
        m_error = "Xvfb is missing (Debian package xvfb); the window tests need it";
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "no pipe for Xvfb";
        return false;
    }
    // Xvfb writes the display number it took to descriptor 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {xvfb.string(), "-displayfd",   "3",         "-screen",
                                     "0",           "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        m_pid = -1;
        m_error = "Xvfb could not be started";
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&p, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            number.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) {
        number.pop_back();
    }
    if (number.empty()) {
        m_error = "Xvfb did not name its display";
        Stop();
        return false;
    }
    m_display = ":" + number;
    return true;
}

void XvfbServer::Stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

void SetDesktopEnvironment(const std::string& display, const std::string& runtimeDir) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus, no desktop settings daemon: GTK would warn about both.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
}

namespace {

struct Display {
    XvfbServer xvfb;
    std::string runtimeDir;
    std::unique_ptr<ui::CWindowFrontEnd> frontEnd;
    std::string reason;
    bool tried = false;

    void Open() {
        tried = true;
        if (!xvfb.Start()) {
            reason = xvfb.Error();
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "xdg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            runtimeDir = pattern;
        }
        SetDesktopEnvironment(xvfb.Display(), runtimeDir);
        static char name[] = "window_test";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        frontEnd = ui::CWindowFrontEnd::Open(argc, argv);
        if (!frontEnd) {
            reason = "the window toolkit could not open display " + xvfb.Display();
        }
    }
    void Close() {
        frontEnd.reset();
        xvfb.Stop();
        if (!runtimeDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(runtimeDir, ec);
        }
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
    return TheDisplay().xvfb.Display();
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
