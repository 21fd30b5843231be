// A read-only folder or file box with a "..." button at its right end, without its window:
// what the button says and shows as its tip, how wide it is, which picker it opens with
// which title and filter, and what the picker's answer does to the box.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The desktop's folder and file pickers. Each returns the chosen path, or nothing when the
// user cancelled.
class IPathPicker {
public:
    virtual ~IPathPicker() = default;
    // A folder, starting at start.
    virtual std::optional<std::string> PickFolder(const std::string& start,
                                                  const std::string& title) = 0;
    // A file to open, starting at initial (a file or folder name); wildcard in the form
    // PickerWildcard gives.
    virtual std::optional<std::string> PickFile(const std::string& initial,
                                                const std::string& title,
                                                const std::string& wildcard, bool mustExist) = 0;
};

class BrowseEditModel {
public:
    enum class Kind { Folder, File };
    // Every browse button has this id.
    static constexpr int kButtonId = 100;
    // Flags: bit 0 asks for the old-style folder picker (the desktop has one kind only),
    // bit 1 for a file that exists.
    static constexpr int kOldStyle = 1;
    static constexpr int kMustExist = 2;
    // The text of a picker's confirm button.
    static constexpr unsigned kConfirmTextId = 2;

    // A folder box: picker title string 126 "Select folder".
    static BrowseEditModel Folder(int flags = 0);
    // A pen file box: title string 127 "Select file", filter string 61500, the file must
    // exist.
    static BrowseEditModel PenFile();

    Kind kind() const { return m_kind; }
    int flags() const { return m_flags; }
    const std::string& title() const { return m_title; }
    const std::string& filter() const { return m_filter; }

    // "..." and the tip "Select folder" / "Select file".
    std::string ButtonText() const;
    std::string ToolTip() const;
    // The button stands at the box's right edge, as high as the box, 8/10 of it wide.
    static int ButtonWidth(int boxHeight) { return boxHeight * 8 / 10; }

    // A filter "description|pattern|...||" in the form the desktop's file picker takes:
    // "description|pattern" pairs joined by "|", each pattern also in capitals, since file
    // names differ by case here ("*.pen" also finds "*.PEN").
    static std::string PickerWildcard(std::string_view filter);

    // The button's click: the picker starts from the box's text; a chosen path replaces
    // it (true), a cancelled picker leaves it as it was (false).
    bool Browse(std::string& text, IPathPicker& picker) const;

private:
    BrowseEditModel(Kind kind, int flags, std::string title, std::string filter)
        : m_kind(kind), m_flags(flags), m_title(std::move(title)), m_filter(std::move(filter)) {}

    Kind m_kind;
    int m_flags;
    std::string m_title;
    std::string m_filter;
};
