// A virtual display for the window tests and the screenshots: an Xvfb server on a display
// number it picks itself, and the desktop variables GTK reads.
#pragma once

#include <sys/types.h>

#include <string>

namespace wintest {

// An Xvfb server on a display number it picks itself (-displayfd).
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False, with the reason in Error(), when Xvfb is missing or did not start.
    bool Start();
    void Stop();
    const std::string& Display() const { return m_display; }
    const std::string& Error() const { return m_error; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};

// An Xvfb server with a runtime folder of its own, the process environment pointed at
// them: the display and the desktop variables GTK reads (no accessibility bus, settings in
// memory). Opened before the window toolkit starts.
class VirtualDesktop {
public:
    VirtualDesktop() = default;
    ~VirtualDesktop() { Close(); }
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    bool Open();
    void Close();
    const std::string& Display() const { return m_xvfb.Display(); }
    const std::string& Error() const { return m_xvfb.Error(); }

private:
    XvfbServer m_xvfb;
    std::string m_runtimeDir;
};

}  // namespace wintest
