// The "Please wait..." window of a long wait: a caption line, a percent text and a
// progress bar. CProgressModel decides what it shows and when its owner, the main
// window, is switched off and on; this class is that model's window.
#pragma once

#include <wx/dialog.h>

#include <functional>

#include "server/ProgressModel.h"

class wxGauge;
class wxStaticText;

namespace ui {

class CProgressDlg : public wxDialog {
public:
    enum { kProgressId = 1003, kPercentId = 1004, kCaptionId = 1005 };

    explicit CProgressDlg(wxWindow* owner);

    wxStaticText* Caption() const { return m_caption; }
    wxStaticText* PercentText() const { return m_percent; }
    wxGauge* Bar() const { return m_bar; }

private:
    wxStaticText* m_caption;
    wxStaticText* m_percent;
    wxGauge* m_bar;
};

// The progress view of the main window: opens a CProgressDlg owned by it.
class CProgressWindow : public IProgressView {
public:
    CProgressWindow(wxWindow* owner, std::function<void()> pump)
        : m_owner(owner), m_pump(std::move(pump)) {}
    ~CProgressWindow() override;

    bool Open() override;
    void Close() override;
    bool IsOwnerEnabled() override;
    void EnableOwner(bool enable) override;
    void ShowCaption(const std::string& text) override;
    void ShowRange(int lower, int upper) override;
    void ShowPosition(int position) override;
    void ShowPercent(int percent, const std::string& text) override;
    void PumpMessages() override;

    // The window while it is open, else nullptr.
    CProgressDlg* Dialog() const { return m_dialog; }

private:
    wxWindow* m_owner;
    std::function<void()> m_pump;
    CProgressDlg* m_dialog = nullptr;
    int m_lower = 0;
    int m_upper = 100;
};

}  // namespace ui
