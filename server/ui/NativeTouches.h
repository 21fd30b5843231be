// What the window toolkit does not reach on this desktop, done on GTK itself: the text of a
// file picker's confirm button, and tooltips that keep their own line breaks up to a
// width.
#pragma once

#include <string>

class wxDialog;
class wxWindow;

namespace ui {

// The confirm button of a file or folder picker (before it is shown) reads text.
void SetConfirmButtonText(wxDialog& picker, const std::string& text);

// The window's tooltip: the text broken at its line breaks, and wherever a line would be
// wider than maxWidth pixels.
void SetWrappedToolTip(wxWindow* window, const std::string& text, int maxWidth);

}  // namespace ui
