// The controls of a dialog as its rules see them, by control id, and the exchange of a
// dialog's values with them: a window binds its controls to IDialogControls, tests stand
// in for them. The exchange reads a number box strictly and stops at the first box that
// does not hold what its value needs, with a message and the focus on that box.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum class MessageIcon { Stop, Warning };

class IDialogControls {
public:
    virtual ~IDialogControls() = default;

    // Edit boxes and labels.
    virtual std::string GetText(int id) = 0;
    virtual void SetText(int id, const std::string& text) = 0;
    // Check boxes and radio buttons: 1 set, 0 clear.
    virtual int GetCheck(int id) = 0;
    virtual void SetCheck(int id, int state) = 0;
    // Sliders and up-down controls (an up-down shows its position in the box beside it).
    virtual void SetRange(int id, int low, int high) = 0;
    virtual int GetPos(int id) = 0;
    virtual void SetPos(int id, int pos) = 0;
    // Choice lists: the items in the order shown, the selected index or -1. An index
    // without an item selects nothing.
    virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
    virtual int GetSelection(int id) = 0;
    virtual void SetSelection(int id, int index) = 0;
    virtual std::string GetItemText(int id, int index) = 0;

    virtual void Enable(int id, bool enable) = 0;
    virtual bool IsEnabled(int id) = 0;
    // The control that has the keyboard focus, 0 when none of the dialog's has it.
    virtual int FocusId() = 0;
    virtual void SetFocus(int id) = 0;
    // A modal message box with an OK button.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;
};

// Longest path a path box holds (the longest path name of the system, without its end).
constexpr std::size_t kMaxPathChars = 4095;

// An integer as a number box holds it: blanks, an optional sign, decimal digits, blanks;
// false for anything else (an empty box too) and for numbers outside the int range.
bool ParseDialogInt(std::string_view text, int& value);
// A real number as a box holds it, "." the decimal point whatever the locale: blanks, the
// number, blanks; false for anything else and for values that are not finite.
bool ParseDialogReal(std::string_view text, double& value);
// The shortest text that reads back as the same value ("1", "2.5", "0.001").
std::string FormatDialogReal(double value);

// One pass of a dialog's values to its controls (load) or back (save). A save stops at the
// first control whose text is refused: its message is shown, the focus goes to it, the
// value keeps what it held, and every later exchange of the pass does nothing.
class DataExchange {
public:
    DataExchange(IDialogControls& controls, bool save) : m_controls(controls), m_save(save) {}

    bool Saving() const { return m_save; }
    bool Failed() const { return m_failed; }
    IDialogControls& Controls() { return m_controls; }

    // Text of at most maxChars characters; a longer text is refused on save.
    void Text(int id, std::string& value, std::size_t maxChars);
    void Int(int id, int& value);
    // An integer that must lie in low..high; on a refusal the value holds what was typed.
    void IntInRange(int id, int& value, int low, int high);
    void Real(int id, double& value);
    void Check(int id, int& value);
    // The index of the checked button of a group, -1 when none is checked.
    void Radio(std::initializer_list<int> ids, int& value);
    void Slider(int id, int& value);
    // The index of the selected item of a choice list, -1 when none is selected.
    void Choice(int id, int& value);

private:
    void Fail(int id, const std::string& message);

    IDialogControls& m_controls;
    bool m_save;
    bool m_failed = false;
};
