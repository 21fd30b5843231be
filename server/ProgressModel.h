// The rules of the "Please wait..." progress window: bounds, position, percent text and
// the owner window that is disabled while it is up. The window itself (or the console)
// is a view behind IProgressView; this class decides what it shows.
#pragma once

#include <string>

class IProgressView {
public:
    virtual ~IProgressView() = default;
    // Shows the window; false when it cannot be created.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The owner window (the main window): whether one exists and is enabled, and
    // switching it on or off.
    virtual bool IsOwnerEnabled() = 0;
    virtual void EnableOwner(bool enable) = 0;
    virtual void ShowCaption(const std::string& text) = 0;
    virtual void ShowRange(int lower, int upper) = 0;
    virtual void ShowPosition(int position) = 0;
    // Called only when the text changes; percent is the number in the text.
    virtual void ShowPercent(int percent, const std::string& text) = 0;
    // Serves waiting window messages (timer ticks, repaints).
    virtual void PumpMessages() = 0;
};

// Progress view for a run without windows: the caption goes to the status line and
// the percentages to the progress bar of the report sink, which the console prints.
class ConsoleProgressView : public IProgressView {
public:
    bool Open() override { return true; }
    void Close() override {}
    bool IsOwnerEnabled() override { return false; }
    void EnableOwner(bool) override {}
    void ShowCaption(const std::string& text) override;
    void ShowRange(int, int) override {}
    void ShowPosition(int) override {}
    void ShowPercent(int percent, const std::string& text) override;
    void PumpMessages() override {}
};

class CProgressModel {
public:
    // The text the percent field shows before the first position is set.
    static constexpr const char* kInitialPercentText = " 0 %";

    explicit CProgressModel(IProgressView& view) : m_view(view) {}
    ~CProgressModel();
    CProgressModel(const CProgressModel&) = delete;
    CProgressModel& operator=(const CProgressModel&) = delete;

    // Disables the owner when it is enabled and shows the window. A failure gives the
    // owner back.
    bool Create();
    void SetCaption(const std::string& text);
    void SetRange(int lower, int upper);
    // Moves to position and returns the previous one; serves waiting messages first.
    int SetPos(int position);
    // Gives the owner back (once) and takes the window down.
    void DestroyWindow();

    // The percent for a position within [lower, upper]: 100 stays 100, anything else
    // is taken modulo 100; 0 for an empty range.
    static int Percent(int position, int lower, int upper);
    static std::string PercentText(int percent);

    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    int Step() const { return m_step; }
    const std::string& CurrentPercentText() const { return m_percentText; }
    bool IsOpen() const { return m_open; }

private:
    void UpdatePercent(int position);
    void ReEnableParent();

    IProgressView& m_view;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 1;
    int m_position = 0;
    bool m_ownerDisabled = false;
    bool m_open = false;
    std::string m_percentText = kInitialPercentText;
};
