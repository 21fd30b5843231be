#include "server/BrowseEditModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class ScriptedPicker : public IPathPicker {
public:
    std::optional<std::string> PickFolder(const std::string& start,
                                          const std::string& title) override {
        calls.push_back("folder|" + start + "|" + title);
        return answer;
    }
    std::optional<std::string> PickFile(const std::string& initial, const std::string& title,
                                        const std::string& wildcard, bool mustExist) override {
        calls.push_back("file|" + initial + "|" + title + "|" + wildcard + "|" +
                        (mustExist ? "must exist" : "any"));
        return answer;
    }
    std::optional<std::string> answer;
    std::vector<std::string> calls;
};

TEST(BrowseEdit, TheButtonIsEightTenthsOfTheBoxHeight) {
    EXPECT_EQ(BrowseEditModel::ButtonWidth(21), 16);
    EXPECT_EQ(BrowseEditModel::ButtonWidth(30), 24);
    EXPECT_EQ(BrowseEditModel::ButtonWidth(9), 7);
}

TEST(BrowseEdit, TextsOfTheTwoKinds) {
    const BrowseEditModel folder = BrowseEditModel::Folder();
    const BrowseEditModel file = BrowseEditModel::PenFile();
    EXPECT_EQ(folder.ButtonText(), "...");
    EXPECT_EQ(file.ButtonText(), "...");
    EXPECT_EQ(folder.ToolTip(), "Select folder");
    EXPECT_EQ(file.ToolTip(), "Select file");
    EXPECT_EQ(folder.title(), "Select folder");
    EXPECT_EQ(file.title(), "Select file");
    EXPECT_EQ(file.filter(), "Pen files (*.pen)|*.pen||");
}

TEST(BrowseEdit, PickerWildcards) {
    EXPECT_EQ(BrowseEditModel::PickerWildcard("Pen files (*.pen)|*.pen||"),
              "Pen files (*.pen)|*.pen;*.PEN");
    EXPECT_EQ(BrowseEditModel::PickerWildcard("Plots (*.plt;*.hpg)|*.plt;*.hpg|All files|*||"),
              "Plots (*.plt;*.hpg)|*.plt;*.PLT;*.hpg;*.HPG|All files|*");
    EXPECT_EQ(BrowseEditModel::PickerWildcard(""), "");
}

TEST(BrowseEdit, ThePickerStartsAtTheBoxAndCancelLeavesIt) {
    ScriptedPicker picker;
    std::string box = "/srv/in/";
    EXPECT_FALSE(BrowseEditModel::Folder().Browse(box, picker));
    EXPECT_EQ(box, "/srv/in/");
    picker.answer = "/srv/other";
    EXPECT_TRUE(BrowseEditModel::Folder().Browse(box, picker));
    EXPECT_EQ(box, "/srv/other");

    std::string pen = "/srv/pens/a.pen";
    picker.answer = "/srv/pens/b.PEN";
    EXPECT_TRUE(BrowseEditModel::PenFile().Browse(pen, picker));
    EXPECT_EQ(pen, "/srv/pens/b.PEN");
    EXPECT_EQ(picker.calls,
              (std::vector<std::string>{
                  "folder|/srv/in/|Select folder",
                  "folder|/srv/in/|Select folder",
                  "file|/srv/pens/a.pen|Select file|Pen files (*.pen)|*.pen;*.PEN|must exist",
              }));
}

}  // namespace
