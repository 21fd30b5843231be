// The settings sheet without its window: the five pages in tab order, which of them were
// opened, the active one, and the steps of leaving a page and of OK. A page is opened the
// first time its tab is shown; a page never opened gives back the values it was given.
#pragma once

#include "server/DefaultsPageModel.h"
#include "server/FileTypePageModel.h"
#include "server/PenRulesPageModel.h"
#include "server/PollingPageModel.h"
#include "server/ScaleRulesPageModel.h"

class CJobSettings;
class ISettingsSheet;

class SettingsSheetModel {
public:
    enum Tab : int { kPollingTab, kDefaultsTab, kFileTypeTab, kScaleRulesTab, kPenRulesTab };
    static constexpr int kTabCount = 5;
    // The sheet's caption.
    static constexpr unsigned kCaptionId = 125;

    struct TabInfo {
        const char* caption;
        int templateId;
    };
    static const TabInfo kTabs[kTabCount];

    SettingsSheetModel();
    SettingsSheetModel(const SettingsSheetModel&) = delete;
    SettingsSheetModel& operator=(const SettingsSheetModel&) = delete;

    SettingsPageModel& Page(int tab) { return *m_pages[tab]; }

    // The sheet is shown: the first tab opens. Every page's controls are attached before.
    void Open();
    // The user picks another tab: the active page is left first; false keeps it active.
    bool SelectTab(int tab);
    // OK: the active page is left, then every opened page takes its OK; false keeps the
    // sheet open.
    bool Ok();

    int ActiveTab() const { return m_active; }
    bool Opened(int tab) const { return m_opened[tab]; }

    // The job defaults the pages edit go to the pages, and back after OK. Rotate, SleepPDF,
    // JoinPDF and what only parameter files set are not on any page and are left alone.
    void FillJobDefaults(const CJobSettings& s);
    void TakeJobDefaults(CJobSettings& s) const;
    // Every value of the sheet: the polling settings and the job defaults.
    void FillFrom(const ISettingsSheet& sheet);
    void TakeInto(ISettingsSheet& sheet) const;

    PollingPageModel Polling;
    DefaultsPageModel Defaults;
    FileTypePageModel FileType;
    ScaleRulesPageModel ScaleRules;
    PenRulesPageModel PenRules;

private:
    void Activate(int tab);

    SettingsPageModel* m_pages[kTabCount];
    bool m_opened[kTabCount] = {};
    int m_active = -1;
};
