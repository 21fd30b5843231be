// The splash window: the splash picture in a window without a caption, on top of every
// other window. A click hides it; the main window's timer 2 takes it down.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>

namespace ui {

class CSplashWindow : public wxFrame {
public:
    CSplashWindow();

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxBitmap m_picture;
};

}  // namespace ui
