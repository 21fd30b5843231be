// A connection of its own to an X display, to find another program's top-level windows by
// their name and ask them to close as a window manager's close button does.
#pragma once

#include <string>
#include <vector>

namespace wintest {

class XProbe {
public:
    explicit XProbe(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool Connected() const { return m_display != nullptr; }
    // The shown top-level windows of process pid with that name.
    std::vector<unsigned long> WindowsNamed(const std::string& name, long pid);
    void RequestClose(unsigned long window);

private:
    void* m_display = nullptr;
};

}  // namespace wintest
