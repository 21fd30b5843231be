// The log box, status line and progress bar of the main window, without any window:
// the main window owns one, registers it as the report sink and lets a view attach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ReportSink.h"

// What a view of the reporting surfaces is told. Every call comes on the thread that
// reports; the default does nothing.
class IReportView {
public:
    virtual ~IReportView() = default;
    // A line was put at the top of the log box (and appended to the log file).
    virtual void OnLineLogged(const std::string& /*line*/) {}
    // The status line text changed; it shows at the next repaint.
    virtual void OnStatusChanged(const std::string& /*text*/) {}
    // The progress bar moved (0..100).
    virtual void OnProgressChanged(int /*position*/) {}
    // The window is to be repainted now.
    virtual void OnRepaint() {}
};

class CReportModel : public platform::IReportSink {
public:
    using TickSource = std::function<std::uint32_t()>;

    // The log box is cut once it holds more than kLogBoxLimit bytes, to its first kLogBoxKeep.
    static constexpr std::size_t kLogBoxLimit = 15000;
    static constexpr std::size_t kLogBoxKeep = 10000;
    // SetProgress repaints at most once in this many milliseconds.
    static constexpr std::uint32_t kRepaintInterval = 3000;

    // ticks: the millisecond counter for the repaint throttle (default: the system's).
    explicit CReportModel(TickSource ticks = {});
    ~CReportModel() override = default;

    CReportModel(const CReportModel&) = delete;
    CReportModel& operator=(const CReportModel&) = delete;

    // The log file; empty (the default) means PLOTMILL.LOG in the program folder.
    void SetLogFile(std::filesystem::path file) { m_logFile = std::move(file); }
    std::filesystem::path LogFile() const;

    // Appends the line to the log file and puts it at the top of the log box, unchanged.
    void WriteLog(const std::string& line) override;
    // Replaces the status line text; an empty text clears it. No repaint.
    void SetStatus(const std::string& text) override;
    // The idle text: "Waiting..." followed by " (", the time stamp and ")".
    void SetStatusWaiting();
    // Moves the progress bar and repaints at most once every kRepaintInterval ms.
    void SetProgress(int percent) override;
    // Moves the progress bar without the throttle (the HPGL reader's direct position).
    void SetRawProgress(int position) override;
    // Repaints the window now.
    void Repaint();

    // The whole text of the log box, newest line first.
    const std::string& LogText() const { return m_logText; }
    // Replaces the text of the log box (the window puts the version line there first).
    void SetLogText(std::string text) { m_logText = std::move(text); }
    const std::string& Status() const { return m_status; }
    int Progress() const { return m_progress; }
    std::uint32_t LastRepaintTick() const { return m_lastRepaint; }

    // Attaches the view that shows these surfaces; nullptr detaches it.
    void AttachView(IReportView* view) { m_view = view; }

private:
    void AppendToLogFile(const std::string& line) const;

    TickSource m_ticks;
    std::filesystem::path m_logFile;
    IReportView* m_view = nullptr;
    std::string m_logText;
    std::string m_status;
    int m_progress = 0;
    std::uint32_t m_lastRepaint = 0;
};
