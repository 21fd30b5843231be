// The application's wait cursor: long steps that do not serve window messages show it
// while they run. A run with windows registers the indicator that shows it; without
// one (console, tests) nothing is shown.
#pragma once

namespace platform {

class IWaitIndicator {
public:
    virtual ~IWaitIndicator() = default;
    // Calls nest: every Begin is matched by one End.
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

// Registers the indicator (nullptr: none).
void RegisterWaitIndicator(IWaitIndicator* indicator);

// Shows the wait cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IWaitIndicator* m_indicator;
};

}  // namespace platform
