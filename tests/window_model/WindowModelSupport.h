// A main window that records what the main window model asks of it, a settings sheet that
// plays a script and a desktop that records: the windows' rules tested without a display.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/HyperLinkModel.h"
#include "server/MainView.h"
#include "server/ProgressModel.h"
#include "server/SettingsSheet.h"

// A desktop that records what the links ask of it.
class RecordingShell : public IDesktopShell {
public:
    bool OpenAddress(const std::string& address) override {
        opened.push_back(address);
        return openWorks;
    }
    bool CopyText(const std::string& text) override {
        copied = text;
        return true;
    }
    std::filesystem::path DesktopFolder() override { return desktop; }

    bool openWorks = true;
    std::vector<std::string> opened;
    std::string copied;
    std::filesystem::path desktop;
};

// What one settings sheet does when it is shown: edits its values, then OK or Cancel.
struct SheetTurn {
    std::function<void(ISettingsSheet&)> edit;
    bool ok = true;
};

class RecordingMainView : public IMainView {
public:
    class Sheet : public ISettingsSheet {
    public:
        Sheet(RecordingMainView& view, int index) : m_view(view), m_index(index) {}
        bool DoModal() override {
            m_view.polledDuringSheet.push_back(m_view.timers.count(1) != 0);
            m_view.shown.emplace_back(Dir, Interval);
            if (m_index >= static_cast<int>(m_view.turns.size())) {
                return false;
            }
            const SheetTurn& turn = m_view.turns[static_cast<std::size_t>(m_index)];
            if (turn.edit) {
                turn.edit(*this);
            }
            return turn.ok;
        }

    private:
        RecordingMainView& m_view;
        int m_index;
    };

    void EnableStartStop(bool start, bool stop) override {
        startEnabled = start;
        stopEnabled = stop;
    }
    void SetTimer(int id, int periodMs) override {
        timers[id] = periodMs;
        timerStarts.emplace_back(id, periodMs);
    }
    void KillTimer(int id) override { timers.erase(id); }
    void DestroySplash() override { ++splashDestroyed; }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void ShowAboutBox() override { ++aboutBoxes; }
    std::unique_ptr<ISettingsSheet> NewSettingsSheet() override {
        return std::make_unique<Sheet>(*this, sheets++);
    }
    bool IsWindowEnabled() override { return enabled; }
    void EnableWindow(bool enable) override {
        enabled = enable;
        ++enableChanges;
    }
    void PumpMessages() override {
        ++pumps;
        enabledWhilePumping.push_back(enabled);
    }
    IProgressView& ProgressView() override { return progress; }

    std::vector<SheetTurn> turns;
    bool startEnabled = false;
    bool stopEnabled = false;
    std::map<int, int> timers;  // running timers: id -> period
    std::vector<std::pair<int, int>> timerStarts;
    int splashDestroyed = 0;
    std::vector<std::string> errors;
    int aboutBoxes = 0;
    int sheets = 0;
    std::vector<std::pair<std::string, int>> shown;  // each sheet's Dir and Interval
    std::vector<bool> polledDuringSheet;
    bool enabled = true;
    int enableChanges = 0;
    int pumps = 0;
    std::vector<bool> enabledWhilePumping;
    ConsoleProgressView progress;  // any view: only its address is looked at
};
