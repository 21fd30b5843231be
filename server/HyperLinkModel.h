// The rules of a hyperlink label: its target, the three states and their colours, the
// hover, the shortcut menu and its commands. The label itself is a window of the front
// end; the desktop it opens, copies and saves through is behind IDesktopShell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What a hyperlink asks of the desktop. Every call may fail; a failure is not shown.
class IDesktopShell {
public:
    virtual ~IDesktopShell() = default;
    // Opens an address (a web address, "mailto:...") with the desktop's default program.
    virtual bool OpenAddress(const std::string& address) = 0;
    // Puts the text on the clipboard.
    virtual bool CopyText(const std::string& text) = 0;
    // The user's desktop folder; empty when there is none.
    virtual std::filesystem::path DesktopFolder() = 0;
};

struct LinkColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const LinkColour&) const = default;
};

class CHyperLinkModel {
public:
    enum State { kNormal = 0, kVisited = 1, kHover = 2 };
    // The commands of the shortcut menu.
    enum Command {
        kCopyShortcut = 32771,
        kProperties = 32773,
        kAddToFavorites = 32774,
        kAddToDesktop = 32775,
        kOpen = 32776,
    };
    struct MenuItem {
        Command command;
        const char* text;
    };
    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };

    static constexpr LinkColour kLinkColour{0, 0, 255};
    static constexpr LinkColour kVisitedColour{128, 0, 128};
    static constexpr LinkColour kHoverColour{255, 0, 0};
    // A menu asked for from the keyboard opens this far inside the label's corner.
    static constexpr int kKeyboardMenuOffset = 5;

    void SetTarget(std::string target) { m_target = std::move(target); }
    const std::string& Target() const { return m_target; }
    State GetState() const { return m_state; }
    LinkColour TextColour() const;
    // The hand over the link, the arrow while its menu is open.
    bool ShowsHandCursor() const { return !m_menuShown; }
    bool MenuShown() const { return m_menuShown; }

    // The pointer moved; inside: it is over the label. True when the label must be drawn
    // again.
    bool OnMouseMove(bool inside);

    // The shortcut menu: the items offered, in order ("Add to Favorites" has no
    // counterpart on this desktop and is left out); where it opens (a request from the
    // keyboard has no point of its own); its opening ends the hover (true: draw again).
    static std::vector<MenuItem> MenuItems();
    static Point MenuPosition(bool fromKeyboard, Point requested, Point labelCorner);
    bool BeginMenu();
    void EndMenu() { m_menuShown = false; }

    // Opens the target; on success the link counts as visited, also during a hover,
    // which then ends.
    bool Open(IDesktopShell& shell);
    bool CopyShortcut(IDesktopShell& shell) const;
    // Saves a link file named by the link's text on the desktop.
    bool AddToDesktop(IDesktopShell& shell, const std::string& linkText) const;

    // The address a target opens: a target without a scheme is a web address.
    static std::string AddressOf(const std::string& target);
    // The name of the desktop link file for a link text; empty when the text cannot name
    // a file (empty, ".", "..", a "/" or a control character in it).
    static std::string DesktopFileName(const std::string& linkText);
    // The text of that file (a freedesktop.org link entry).
    static std::string DesktopFileText(const std::string& linkText, const std::string& target);

private:
    std::string m_target;
    State m_state = kNormal;
    State m_savedState = kNormal;
    bool m_menuShown = false;
};
