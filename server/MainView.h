// What the main window model asks of the window that shows it. A run without a window
// attaches none, and the model then does without: no buttons, no timers of its own, no
// dialogs.
#pragma once

#include <memory>
#include <string>

class ISettingsSheet;
class IProgressView;

class IMainView {
public:
    virtual ~IMainView() = default;

    // The Start and Stop buttons.
    virtual void EnableStartStop(bool start, bool stop) = 0;
    // Starts timer id with the period (a running one is replaced), or stops it.
    virtual void SetTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    // Takes the splash window down when it is still there.
    virtual void DestroySplash() = 0;
    // A message box with the stop icon and an OK button.
    virtual void ShowError(const std::string& text) = 0;
    // The about box, modal.
    virtual void ShowAboutBox() = 0;
    // A new settings sheet owned by the main window.
    virtual std::unique_ptr<ISettingsSheet> NewSettingsSheet() = 0;

    // The main window itself: whether it takes input, and switching it on and off.
    virtual bool IsWindowEnabled() = 0;
    virtual void EnableWindow(bool enable) = 0;
    // Serves the window messages waiting (timer ticks, repaints) during a long wait.
    virtual void PumpMessages() = 0;
    // The progress window of the PDF writer's grouped join.
    virtual IProgressView& ProgressView() = 0;
};
