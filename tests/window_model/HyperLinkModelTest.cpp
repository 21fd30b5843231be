// The hyperlink's states and colours, its shortcut menu and commands, and the about box's
// texts and links.
#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "resources/Version.h"
#include "server/AboutBoxModel.h"
#include "server/HyperLinkModel.h"
#include "server/JobSettings.h"
#include "server/VersionInfo.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/window_model/WindowModelSupport.h"

namespace {

using State = CHyperLinkModel::State;

TEST(HyperLinkModel, StatesAndColoursThroughHoverAndOpen) {
    enum Event { kIn, kOut, kOpenOk, kOpenFails, kMenu };
    struct Step {
        Event event;
        State state;
        LinkColour colour;
        bool redraw;  // for the mouse and the menu
    } steps[] = {
        {kOut, State::kNormal, CHyperLinkModel::kLinkColour, false},
        {kIn, State::kHover, CHyperLinkModel::kHoverColour, true},
        {kIn, State::kHover, CHyperLinkModel::kHoverColour, false},
        {kOut, State::kNormal, CHyperLinkModel::kLinkColour, true},
        {kOpenFails, State::kNormal, CHyperLinkModel::kLinkColour, false},
        {kIn, State::kHover, CHyperLinkModel::kHoverColour, true},
        // A successful open during a hover: visited, and the hover counts as ended.
        {kOpenOk, State::kVisited, CHyperLinkModel::kVisitedColour, false},
        {kOut, State::kVisited, CHyperLinkModel::kVisitedColour, false},
        {kIn, State::kHover, CHyperLinkModel::kHoverColour, true},
        {kOut, State::kVisited, CHyperLinkModel::kVisitedColour, true},
        {kIn, State::kHover, CHyperLinkModel::kHoverColour, true},
        {kMenu, State::kVisited, CHyperLinkModel::kVisitedColour, true},
    };
    CHyperLinkModel link;
    link.SetTarget("www.plotmill.example");
    RecordingShell shell;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        bool redraw = false;
        switch (s.event) {
            case kIn:
            case kOut:
                redraw = link.OnMouseMove(s.event == kIn);
                break;
            case kOpenOk:
            case kOpenFails:
                shell.openWorks = s.event == kOpenOk;
                EXPECT_EQ(link.Open(shell), shell.openWorks);
                break;
            case kMenu:
                redraw = link.BeginMenu();
                break;
        }
        EXPECT_EQ(link.GetState(), s.state);
        EXPECT_EQ(link.TextColour(), s.colour);
        EXPECT_EQ(redraw, s.redraw);
    }
    EXPECT_EQ(CHyperLinkModel::kLinkColour, (LinkColour{0, 0, 255}));
    EXPECT_EQ(CHyperLinkModel::kVisitedColour, (LinkColour{128, 0, 128}));
    EXPECT_EQ(CHyperLinkModel::kHoverColour, (LinkColour{255, 0, 0}));
}

TEST(HyperLinkModel, MenuCursorPositionAndItems) {
    CHyperLinkModel link;
    EXPECT_TRUE(link.ShowsHandCursor());
    link.BeginMenu();
    EXPECT_FALSE(link.ShowsHandCursor());
    link.EndMenu();
    EXPECT_TRUE(link.ShowsHandCursor());

    using P = CHyperLinkModel::Point;
    EXPECT_EQ(CHyperLinkModel::MenuPosition(false, P{40, 12}, P{100, 200}), (P{40, 12}));
    EXPECT_EQ(CHyperLinkModel::MenuPosition(true, P{40, 12}, P{100, 200}), (P{105, 205}));

    std::vector<int> commands;
    std::vector<std::string> texts;
    for (const auto& item : CHyperLinkModel::MenuItems()) {
        commands.push_back(item.command);
        texts.push_back(item.text);
    }
    EXPECT_EQ(commands, (std::vector<int>{32776, 32771, 32775, 32773}));
    EXPECT_EQ(texts, (std::vector<std::string>{"&Open", "Copy Shor&tcut", "Add to &Desktop",
                                               "P&roperties"}));
}

TEST(HyperLinkModel, AddressesOpenedAndCopied) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.plotmill.example", "http://www.plotmill.example"},
        {"www.plotmill.example:8080/help", "http://www.plotmill.example:8080/help"},
        {"https://plotmill.example/a", "https://plotmill.example/a"},
        {"mailto:info@plotmill.example", "mailto:info@plotmill.example"},
        {"ftp://files.example", "ftp://files.example"},
        {"svn+ssh://host/repo", "svn+ssh://host/repo"},
    };
    for (const auto& [target, address] : cases) {
        EXPECT_EQ(CHyperLinkModel::AddressOf(target), address);
    }
    CHyperLinkModel link;
    RecordingShell shell;
    EXPECT_FALSE(link.Open(shell));  // no target: nothing is asked of the desktop
    link.SetTarget("mailto:info@plotmill.example");
    EXPECT_TRUE(link.Open(shell));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"mailto:info@plotmill.example"});
    EXPECT_TRUE(link.CopyShortcut(shell));
    EXPECT_EQ(shell.copied, "mailto:info@plotmill.example");
    link.SetTarget("www.example.org\nExec=rm");
    EXPECT_FALSE(link.Open(shell));
    EXPECT_EQ(shell.opened.size(), 1u);
}

TEST(HyperLinkModel, AddToDesktopWritesALinkFileOrNothing) {
    ServerHome home;
    RecordingShell shell;
    shell.desktop = home.Root() / "Desktop";
    fs::create_directories(shell.desktop);
    CHyperLinkModel link;
    link.SetTarget("www.plotmill.example");

    ASSERT_TRUE(link.AddToDesktop(shell, "www.plotmill.example"));
    EXPECT_EQ(ServerHome::ReadFile(shell.desktop / "www.plotmill.example.desktop"),
              "[Desktop Entry]\nVersion=1.0\nType=Link\nName=www.plotmill.example\n"
              "URL=http://www.plotmill.example\nIcon=text-html\n");
    // Saved again: replaced.
    link.SetTarget("www.plotmill.example/next");
    ASSERT_TRUE(link.AddToDesktop(shell, "www.plotmill.example"));
    EXPECT_NE(ServerHome::ReadFile(shell.desktop / "www.plotmill.example.desktop")
                  .find("URL=http://www.plotmill.example/next\n"),
              std::string::npos);

    // Texts that cannot name a file, and a missing desktop: nothing, silently.
    for (const char* text : {"", ".", "..", "a/b", "line\nbreak"}) {
        EXPECT_FALSE(link.AddToDesktop(shell, text)) << text;
    }
    shell.desktop = home.Root() / "NoDesktop";
    EXPECT_FALSE(link.AddToDesktop(shell, "www.plotmill.example"));
    shell.desktop.clear();
    EXPECT_FALSE(link.AddToDesktop(shell, "www.plotmill.example"));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(home.Root() / "Desktop"), fs::directory_iterator()),
        1);
}

TEST(AboutBox, VersionValuesAndLinksFromTheSettings) {
    ServerHome home;
    const CVersionInfo version({{"ProductName", "Plotmill Test"},
                                {"ProductVersion", "9.8.7"},
                                {"LegalCopyright", "(C) Tests"}});
    {
        CJobSettings ini;
        const AboutBoxTexts texts = LoadAboutBoxTexts(version, ini);
        EXPECT_EQ(texts.product, "Plotmill Test");
        EXPECT_EQ(texts.version, "9.8.7");
        EXPECT_EQ(texts.copyright, "(C) Tests");
        EXPECT_EQ(texts.links[0].id, 1196);
        EXPECT_EQ(texts.links[0].text, PLOTMILL_ABOUT_WEB1);
        EXPECT_EQ(texts.links[0].target, PLOTMILL_ABOUT_WEB1);
        EXPECT_EQ(texts.links[1].target, std::string("mailto:") + PLOTMILL_ABOUT_MAIL1);
        EXPECT_EQ(texts.links[3].id, 1199);
        EXPECT_EQ(texts.links[3].target, std::string("mailto:") + PLOTMILL_ABOUT_MAIL2);
    }
    ServerHome::WriteFile(home.Ini(),
                          "[About]\nWeb2=www.dealer.example\nMail2= help@dealer.example\n");
    CJobSettings ini;
    const AboutBoxTexts texts = LoadAboutBoxTexts(version, ini);
    EXPECT_EQ(texts.links[2].text, "www.dealer.example");
    EXPECT_EQ(texts.links[2].target, "www.dealer.example");
    EXPECT_EQ(texts.links[3].text, "help@dealer.example");
    EXPECT_EQ(texts.links[3].target, "mailto:help@dealer.example");
    EXPECT_EQ(texts.links[0].text, PLOTMILL_ABOUT_WEB1);
}

}  // namespace
