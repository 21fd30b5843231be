#include "tests/window/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

bool VirtualDesktop::Open() {
    if (!m_xvfb.Start()) {
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "xdg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_runtimeDir = pattern;
        ::setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
    }
    ::setenv("DISPLAY", m_xvfb.Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus, no desktop settings daemon: GTK would warn about both.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GTK_A11Y", "none", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
}

void VirtualDesktop::Close() {
    m_xvfb.Stop();
    if (!m_runtimeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_runtimeDir, ec);
        m_runtimeDir.clear();
    }
}

}  // namespace wintest
