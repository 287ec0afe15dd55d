/*
 * Shows the engine's preview picture with a time label in a small pop-up. ShowTime stores the
 * time, fits the window to the engine's layout and asks for a repaint; OnPaint then fetches
 * picture, layout and label afresh, so only the time is carried between them.
 */
#include "app/panels/SeekPreview.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

CKivoSeekPreview::CKivoSeekPreview(wxWindow* parent, std::function<IKivoEngine*()> engine)
    : wxPopupWindow(parent, wxBORDER_NONE), m_engine(std::move(engine)) {
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(240, 135);
    Bind(wxEVT_PAINT, &CKivoSeekPreview::OnPaint, this);
}

void CKivoSeekPreview::ShowTime(int64_t microseconds) {
    m_nTime = microseconds;
    if (IKivoEngine* engine = m_engine ? m_engine() : nullptr) {
        const KivoPreviewLayout layout = engine->GetPreviewLayout();
        if (GetSize() != wxSize(layout.width, layout.height)) SetSize(layout.width, layout.height);
    }
    // No background erase is needed, as OnPaint blackens the whole window first.
    Refresh(false);
}

void CKivoSeekPreview::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    IKivoEngine* engine = m_engine ? m_engine() : nullptr;
    if (!engine) return;
    KivoPreviewPicture picture;
    // These checks keep the row reads below inside the buffer: 240 x 135 needs a stride of at
    // least 960 and, at that stride, 129,600 bytes. A picture that fails is left out, but the
    // label is still drawn on black.
    if (engine->GetPreviewPicture(&picture) && picture.width > 0 && picture.height > 0 &&
        picture.stride >= picture.width * 4 &&
        picture.bgra.size() >= static_cast<std::size_t>(picture.stride) * picture.height) {
        wxImage image(picture.width, picture.height, false);
        unsigned char* rgb = image.GetData();
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* row = picture.bgra.data() + static_cast<std::size_t>(y) * picture.stride;
            for (int x = 0; x < picture.width; ++x, rgb += 3) {
                // BGRA becomes RGB and alpha is dropped. The target is packed, so rgb runs on
                // across rows while the source restarts at each stride.
                rgb[0] = row[x * 4 + 2];
                rgb[1] = row[x * 4 + 1];
                rgb[2] = row[x * 4 + 0];
            }
        }
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    }
    // The time label: one line, its bottom centre at the layout's point, no background.
    const KivoPreviewLayout layout = engine->GetPreviewLayout();
    const wxString label(engine->GetPreviewLabel(m_nTime));
    const wxSize extent = dc.GetTextExtent(label);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Red is the lowest byte: 0xFF8040 gives red 0x40, green 0x80, blue 0xFF.
    dc.SetTextForeground(wxColour(layout.labelColor & 0xFF, (layout.labelColor >> 8) & 0xFF,
                                  (layout.labelColor >> 16) & 0xFF));
    dc.DrawText(label, layout.labelX - extent.x / 2, layout.labelBottom - extent.y);
}
