#include "server/ui/SplashWindow.h"

#include <wx/dcclient.h>

#include "server/ui/Art.h"

namespace ui {

CSplashWindow::CSplashWindow()
    : wxFrame(nullptr, wxID_ANY, "Plotmill", wxDefaultPosition, wxDefaultSize,
              wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxBORDER_SIMPLE),
      m_picture(ArtBitmap("splash")) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(m_picture.IsOk() ? m_picture.GetSize() : wxSize(400, 240));
    Centre();
    Bind(wxEVT_PAINT, &CSplashWindow::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSplashWindow::OnLeftDown, this);
}

void CSplashWindow::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (m_picture.IsOk()) {
        dc.DrawBitmap(m_picture, 0, 0);
    }
}

void CSplashWindow::OnLeftDown(wxMouseEvent& event) {
    Hide();
    event.Skip();
}

}  // namespace ui
