#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ProgressModel.h"

namespace {

class RecordingView : public IProgressView {
public:
    bool Open() override {
        ++opens;
        return openResult;
    }
    void Close() override { ++closes; }
    bool IsOwnerEnabled() override { return ownerEnabled; }
    void EnableOwner(bool enable) override {
        ownerEnabled = enable;
        ++ownerChanges;
    }
    void ShowCaption(const std::string& text) override { caption = text; }
    void ShowRange(int lower, int upper) override {
        rangeLower = lower;
        rangeUpper = upper;
    }
    void ShowPosition(int position) override { positions.push_back(position); }
    void ShowPercent(int, const std::string& text) override { percentTexts.push_back(text); }
    void PumpMessages() override { ++pumps; }

    bool openResult = true;
    bool ownerEnabled = true;
    int opens = 0, closes = 0, ownerChanges = 0, pumps = 0;
    int rangeLower = 0, rangeUpper = 0;
    std::string caption;
    std::vector<int> positions;
    std::vector<std::string> percentTexts;
};

struct PercentCase {
    int lower, upper, position;
    const char* text;
};

TEST(ProgressPercent, TableOfPositions) {
    const PercentCase cases[] = {
        {0, 3, 0, "0%"},     {0, 3, 1, "33%"},         {0, 3, 2, "66%"},     {0, 3, 3, "100%"},
        {0, 3, 4, "33%"},    {0, 2, 3, "50%"},         {0, 100, 250, "50%"}, {0, 100, 200, "0%"},
        {0, 100, 42, "42%"}, {-10, 10, 0, "50%"},      {5, 5, 5, "0%"},      {5, 5, 9, "0%"},
        {0, 3, -1, "-33%"},  {0, 1, 2147483647, "0%"},
    };
    for (const PercentCase& c : cases) {
        const int percent = CProgressModel::Percent(c.position, c.lower, c.upper);
        EXPECT_EQ(CProgressModel::PercentText(percent), c.text)
            << "range " << c.lower << ".." << c.upper << " position " << c.position;
    }
}

TEST(ProgressModel, JoinSequenceShowsCaptionPositionsAndPercents) {
    RecordingView view;
    CProgressModel model(view);
    EXPECT_EQ(model.CurrentPercentText(), " 0 %");
    ASSERT_TRUE(model.Create());
    EXPECT_FALSE(view.ownerEnabled);
    model.SetCaption("Joining PDF files!");
    model.SetRange(0, 3);
    EXPECT_EQ(model.SetPos(0), 0);
    EXPECT_EQ(model.SetPos(1), 0);
    EXPECT_EQ(model.SetPos(2), 1);
    EXPECT_EQ(view.caption, "Joining PDF files!");
    EXPECT_EQ(view.rangeLower, 0);
    EXPECT_EQ(view.rangeUpper, 3);
    EXPECT_EQ(view.percentTexts, (std::vector<std::string>{"0%", "33%", "66%"}));
    EXPECT_EQ(view.pumps, 3);
    model.DestroyWindow();
    EXPECT_TRUE(view.ownerEnabled);
    EXPECT_EQ(view.closes, 1);
}

TEST(ProgressModel, SamePositionDoesNotRewriteText) {
    RecordingView view;
    CProgressModel model(view);
    ASSERT_TRUE(model.Create());
    model.SetRange(0, 10);
    model.SetPos(5);
    model.SetPos(5);
    EXPECT_EQ(view.percentTexts, (std::vector<std::string>{"50%"}));
    // A position that gives the same text does not rewrite it either.
    model.SetRange(0, 1000);
    model.SetPos(500);
    EXPECT_EQ(view.percentTexts.size(), 1u);
}

TEST(ProgressModel, OwnerGivenBackOnceAndOnlyIfItWasEnabled) {
    {
        RecordingView view;
        view.ownerEnabled = false;
        {
            CProgressModel model(view);
            ASSERT_TRUE(model.Create());
        }  // destroyed without DestroyWindow
        EXPECT_FALSE(view.ownerEnabled);
        EXPECT_EQ(view.ownerChanges, 0);
        EXPECT_EQ(view.closes, 1);
    }
    {
        RecordingView view;
        {
            CProgressModel model(view);
            ASSERT_TRUE(model.Create());
            model.DestroyWindow();
            model.DestroyWindow();
        }
        EXPECT_TRUE(view.ownerEnabled);
        EXPECT_EQ(view.ownerChanges, 2);  // off once, on once
        EXPECT_EQ(view.closes, 1);
    }
}

TEST(ProgressModel, FailedCreateGivesOwnerBack) {
    RecordingView view;
    view.openResult = false;
    CProgressModel model(view);
    EXPECT_FALSE(model.Create());
    EXPECT_TRUE(view.ownerEnabled);
    EXPECT_FALSE(model.IsOpen());
}

TEST(ProgressModel, EmptyRangeDoesNotDivide) {
    RecordingView view;
    CProgressModel model(view);
    ASSERT_TRUE(model.Create());
    model.SetRange(0, 0);
    model.SetPos(0);
    model.SetPos(7);
    EXPECT_EQ(view.percentTexts, (std::vector<std::string>{"0%"}));
}

}  // namespace
