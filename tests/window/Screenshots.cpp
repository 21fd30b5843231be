// Pictures of the windows for the documentation: the main window, the splash window, the
// progress dialog, the about box, each page of the settings sheet and the pen table dialog,
// each saved as a PNG file, drawn on a virtual display of their own.
// Usage: window_screenshots OUTPUT-FOLDER
#include <stdlib.h>
#include <wx/app.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "resources/StringTable.h"
#include "server/AboutBoxModel.h"
#include "server/MainDlg.h"
#include "server/ProgressModel.h"
#include "server/SettingsSheetModel.h"
#include "server/VersionInfo.h"
#include "server/ui/AboutDlg.h"
#include "server/ui/PenListDlg.h"
#include "server/ui/SettingsSheet.h"
#include "server/ui/SplashWindow.h"
#include "server/ui/WindowFrontEnd.h"
#include "tests/window/XvfbServer.h"

namespace fs = std::filesystem;

namespace {

void Settle(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        ui::CWindowFrontEnd::PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Copies the window's area of the screen into a PNG file (ImageMagick's import reads the
// display).
bool Capture(wxTopLevelWindow* window, const fs::path& file) {
    window->Raise();
    Settle(std::chrono::milliseconds(600));
    const wxRect rect = window->GetScreenRect();
    char crop[64];
    std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", rect.width, rect.height, rect.x, rect.y);
    const platform::ChildResult r =
        platform::RunChild({"import", "-window", "root", "-crop", crop, "+repage", file.string()});
    std::printf("%s %s\n", r.Succeeded() ? "wrote" : "could not write", file.c_str());
    if (!r.Succeeded()) {
        std::fprintf(stderr, "%s\n", r.output.c_str());
    }
    return r.Succeeded();
}

// A program folder with a demo's settings, so the main window shows what a user sees.
fs::path MakeHome() {
    std::string pattern = (fs::temp_directory_path() / "plotmill-shots-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const fs::path home = pattern;
    fs::create_directories(home / "in");
    fs::create_directories(home / "out");
    std::FILE* ini = std::fopen((home / "Plotmill.ini").c_str(), "w");
    if (ini != nullptr) {
        std::fprintf(ini,
                     "[Polling]\nDir=%s/in/\nInterval=5\nDWG=1\nHPGL=1\n[Defaults]\n"
                     "OutDir=%s/out/\nExt=TIF\nFormat=10\nPenFile=%s/pens/a0.pen\n",
                     home.c_str(), home.c_str(), home.c_str());
        std::fclose(ini);
    }
    ::setenv("PLOTMILL_HOME", (home.string() + "/").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    return home;
}

// The settings sheet as the Settings button fills it, each page shown and drawn in turn
// (without a modal loop), then the pen table dialog; it ends as Cancel would.
class PictureSheet : public ISettingsSheet {
public:
    PictureSheet(wxWindow* owner, const fs::path& out, int& ok)
        : m_owner(owner), m_out(out), m_ok(ok) {}

    bool DoModal() override {
        static const char* const kNames[SettingsSheetModel::kTabCount] = {
            "settings-polling", "settings-defaults", "settings-file-types", "settings-scale-rules",
            "settings-pen-rules"};
        SettingsSheetModel model;
        model.FillFrom(*this);
        auto* sheet = new ui::CSettingsSheetWindow(m_owner, model);
        sheet->Show();
        for (int tab = 0; tab < SettingsSheetModel::kTabCount; ++tab) {
            sheet->SelectTab(tab);
            m_ok += Capture(sheet, m_out / (std::string(kNames[tab]) + ".png"));
        }
        auto* pens = new ui::CPenListDlg(sheet);
        pens->Show();
        m_ok += Capture(pens, m_out / "pen-table.png");
        pens->Destroy();
        sheet->Destroy();
        wxTheApp->ProcessPendingEvents();
        return false;
    }

private:
    wxWindow* m_owner;
    fs::path m_out;
    int& m_ok;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);
    wintest::VirtualDesktop desktop;
    if (!desktop.Open()) {
        std::fprintf(stderr, "%s\n", desktop.Error().c_str());
        return 1;
    }
    const fs::path home = MakeHome();
    int ok = 0;
    {
        int toolkitArgc = 1;
        std::unique_ptr<ui::CWindowFrontEnd> frontEnd =
            ui::CWindowFrontEnd::Open(toolkitArgc, argv);
        if (!frontEnd) {
            std::fprintf(stderr, "the window toolkit could not open %s\n",
                         desktop.Display().c_str());
            return 1;
        }
        frontEnd->ShowSplash();
        ok += Capture(frontEnd->Splash(), out / "splash.png");
        frontEnd->DestroySplash();
        wxTheApp->ProcessPendingEvents();

        CMainDlg dlg;
        ui::MainWindowHooks hooks;
        ui::CDesktopShell shell;
        hooks.shell = &shell;
        hooks.pump = &ui::CWindowFrontEnd::PumpMessages;
        hooks.newSettingsSheet = [&](wxWindow* owner) {
            return std::make_unique<PictureSheet>(owner, out, ok);
        };
        auto* main = new ui::CMainWindow(dlg, hooks);
        main->Open(false);
        dlg.OnStart();
        for (const std::string name : {"SITE-PLAN", "FLOOR-2"}) {
            dlg.Report().WriteLog(platform::TimeStamp() + " - " +
                                  FormatResString(106, "/srv/plotmill/in/" + name + ".PLT"));
            dlg.Report().WriteLog(FormatResString(110, "/srv/plotmill/out/" + name + ".TIF"));
            dlg.Report().WriteLog(platform::TimeStamp() + " - " + LoadResString(116));
        }
        dlg.Report().SetStatusWaiting();
        ok += Capture(main, out / "main-window.png");

        CProgressModel progress(main->ProgressView());
        progress.Create();
        progress.SetCaption(LoadResString(324));
        progress.SetRange(0, 3);
        progress.SetPos(1);
        ok += Capture(main->ProgressWindow().Dialog(), out / "progress-dialog.png");
        progress.DestroyWindow();

        const CVersionInfo version;
        auto* about = new ui::CAboutDlg(main, LoadAboutBoxTexts(version, dlg.Defaults()), shell);
        about->Show();
        ok += Capture(about, out / "about-box.png");
        about->Destroy();

        dlg.OnSettings();

        dlg.OnStop();
        main->Close(true);
        wxTheApp->ProcessPendingEvents();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return ok == 10 ? 0 : 1;
}
