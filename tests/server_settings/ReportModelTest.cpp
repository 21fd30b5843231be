#include "server/ReportModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/server_settings/SettingsHome.h"

namespace {

class RecordingView : public IReportView {
public:
    void OnLineLogged(const std::string& line) override { events.push_back("log:" + line); }
    void OnStatusChanged(const std::string& text) override { events.push_back("status:" + text); }
    void OnProgressChanged(int position) override {
        events.push_back("progress:" + std::to_string(position));
    }
    void OnRepaint() override { events.push_back("repaint"); }
    int Repaints() const {
        int n = 0;
        for (const std::string& e : events) {
            n += e == "repaint";
        }
        return n;
    }
    std::vector<std::string> events;
};

TEST(ReportModel, LogBoxKeeps15000AndCuts15001To10000) {
    SettingsHome home;
    CReportModel model;
    model.SetLogText(std::string(15000, 'a'));
    model.WriteLog("new");
    EXPECT_EQ(model.LogText(), "new\r\n" + std::string(15000, 'a'));

    model.SetLogText(std::string(10000, 'b') + std::string(5001, 'c'));
    model.WriteLog("newer");
    EXPECT_EQ(model.LogText(), "newer\r\n" + std::string(10000, 'b'));
}

TEST(ReportModel, LogBoxCutNeverSplitsACharacter) {
    SettingsHome home;
    struct Case {
        std::string character;
        std::size_t before;  // bytes before it
    };
    // Characters of two, three and four bytes placed across the 10,000-byte mark.
    const Case cases[] = {{"\xC3\xA9", 9999},
                          {"\xE2\x82\xAC", 9998},
                          {"\xE2\x82\xAC", 9999},
                          {"\xF0\x9F\x93\x90", 9997},
                          {"\xF0\x9F\x93\x90", 9999}};
    for (const Case& c : cases) {
        CReportModel model;
        std::string text = std::string(c.before, 'x') + c.character;
        text += std::string(15001 - text.size(), 'y');
        model.SetLogText(text);
        model.WriteLog("line");
        EXPECT_EQ(model.LogText(), "line\r\n" + std::string(c.before, 'x')) << c.before;
    }
    // A character that ends exactly at the mark stays whole.
    CReportModel model;
    model.SetLogText(std::string(9998, 'x') + "\xC3\xA9" + std::string(5001, 'y'));
    model.WriteLog("line");
    EXPECT_EQ(model.LogText(), "line\r\n" + std::string(9998, 'x') + "\xC3\xA9");
}

TEST(ReportModel, LogFileGetsCrLfLinesAppended) {
    SettingsHome home;
    const std::filesystem::path log = home.Home() / "PLOTMILL.LOG";
    CReportModel model;
    EXPECT_EQ(model.LogFile(), log);
    model.SetLogText("Plotmill 1.0");
    model.WriteLog("first");
    model.WriteLog("");
    model.WriteLog("two\nlines");
    EXPECT_EQ(SettingsHome::ReadFile(log), "first\r\n\r\ntwo\r\nlines\r\n");
    EXPECT_EQ(model.LogText(), "two\nlines\r\n\r\nfirst\r\nPlotmill 1.0");

    // A later run appends.
    CReportModel later;
    later.WriteLog("again");
    EXPECT_EQ(SettingsHome::ReadFile(log), "first\r\n\r\ntwo\r\nlines\r\nagain\r\n");
}

TEST(ReportModel, UnwritableLogFileStillFillsTheBox) {
    SettingsHome home;
    CReportModel model;
    model.SetLogFile(home.Root() / "missing" / "PLOTMILL.LOG");
    model.WriteLog("kept");
    EXPECT_EQ(model.LogText(), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists(home.Root() / "missing"));
}

TEST(ReportModel, ProgressRepaintsAtMostEvery3000Ms) {
    std::uint32_t now = 0;
    CReportModel model([&] { return now; });
    RecordingView view;
    model.AttachView(&view);

    struct Step {
        std::uint32_t tick;
        int percent;
        bool repaint;
    };
    const Step steps[] = {
        {3001, 10, true},          // the first call repaints (last repaint tick 0)
        {4000, 20, false},         //
        {6001, 30, false},         // exactly 3,000 ms later: not yet
        {6002, 150, true},         // the value goes through unchanged
        {0xFFFFFF00u, 40, true},   // far ahead
        {0x00000100u, 50, false},  // 512 ms later, across the wrap
        {0x00000AB9u, 60, true},   // 3,001 ms after 0xFFFFFF00
        {0x00000AC0u, 70, false},
    };
    for (const Step& s : steps) {
        now = s.tick;
        view.events.clear();
        model.SetProgress(s.percent);
        EXPECT_EQ(model.Progress(), s.percent);
        EXPECT_EQ(view.Repaints(), s.repaint ? 1 : 0) << s.tick;
        ASSERT_FALSE(view.events.empty());
        EXPECT_EQ(view.events.front(), "progress:" + std::to_string(s.percent));
    }
    EXPECT_EQ(model.LastRepaintTick(), 0x00000AB9u);

    // The raw position never repaints.
    now = 0x10000000u;
    view.events.clear();
    model.SetRawProgress(99);
    EXPECT_EQ(view.events, std::vector<std::string>{"progress:99"});
}

TEST(ReportModel, StatusAndIdleText) {
    SettingsHome home;
    CReportModel model;
    RecordingView view;
    model.AttachView(&view);
    model.SetStatus("Rasterizing...");
    EXPECT_EQ(model.Status(), "Rasterizing...");
    model.SetStatus("");
    EXPECT_EQ(model.Status(), "");

    const std::string before = platform::TimeStamp();
    model.SetStatusWaiting();
    const std::string after = platform::TimeStamp();
    const std::string status = model.Status();
    EXPECT_TRUE(status == "Waiting... (" + before + ")" || status == "Waiting... (" + after + ")")
        << status;
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"status:Rasterizing...", "status:", "status:" + status}));
    model.WriteLog("x");
    EXPECT_EQ(view.events.back(), "log:x");
    // No repaint for status or log lines.
    EXPECT_EQ(view.Repaints(), 0);
}

}  // namespace
