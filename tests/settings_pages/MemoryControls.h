// The controls of a page as plain values, for tests: what a window would show, with the
// user's typing and clicking done by setting them, and every message box recorded.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/DialogExchange.h"

class MemoryControls : public IDialogControls {
public:
    struct Message {
        std::string text;
        MessageIcon icon;
    };

    std::string GetText(int id) override { return texts[id]; }
    void SetText(int id, const std::string& text) override { texts[id] = text; }
    int GetCheck(int id) override { return checks[id]; }
    void SetCheck(int id, int state) override { checks[id] = state; }
    void SetRange(int id, int low, int high) override { ranges[id] = {low, high}; }
    int GetPos(int id) override { return positions[id]; }
    void SetPos(int id, int pos) override {
        auto r = ranges.find(id);
        positions[id] =
            r == ranges.end() ? pos : std::clamp(pos, r->second.first, r->second.second);
    }
    void SetItems(int id, const std::vector<std::string>& list) override {
        items[id] = list;
        selections[id] = -1;
    }
    int GetSelection(int id) override {
        auto it = selections.find(id);
        return it == selections.end() ? -1 : it->second;
    }
    void SetSelection(int id, int index) override {
        selections[id] = index >= 0 && index < static_cast<int>(items[id].size()) ? index : -1;
    }
    std::string GetItemText(int id, int index) override { return items[id].at(index); }
    void Enable(int id, bool enable) override {
        if (enable) {
            disabled.erase(id);
        } else {
            disabled.insert(id);
        }
    }
    bool IsEnabled(int id) override { return disabled.count(id) == 0; }
    int FocusId() override { return focus; }
    void SetFocus(int id) override { focus = id; }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        messages.push_back({text, icon});
    }

    // The texts of the messages shown so far, and forgets them.
    std::vector<std::string> TakeMessages() {
        std::vector<std::string> out;
        for (const Message& m : messages) {
            out.push_back(m.text);
        }
        messages.clear();
        return out;
    }

    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, std::pair<int, int>> ranges;
    std::map<int, int> positions;
    std::map<int, std::vector<std::string>> items;
    std::map<int, int> selections;
    std::set<int> disabled;
    int focus = 0;
    std::vector<Message> messages;
};
