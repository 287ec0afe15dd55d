// What the control panel and the title bar share: made from a dialog template as a child of the
// main frame, painted in the skin colour, Enter and Escape never act on them, and the keyboard
// focus goes back to the frame after every click.
#pragma once

#include <wx/panel.h>

class CMainFrame;

class CKivoSkinPanel : public wxPanel {
  public:
    // The skin colour of backgrounds, borders and button faces.
    static const wxColour& SkinColour();
    static constexpr int kBorderWidth = 2;

    CMainFrame* GetOwnerFrame() const { return m_pOwner; }
    void SetOwnerFrame(CMainFrame* frame) { m_pOwner = frame; }

  protected:
    // Creates the panel and the template's controls; false when the template is missing.
    bool CreateFromTemplate(CMainFrame* owner, int templateId);
    // After the controls exist: focus and key handling on the panel and each control, and the
    // drag that moves the frame.
    void InstallSharedHandlers();
    // The normal, hover and pressed images of the button `id`; the normal one (0 for none).
    void SetButtonImages(int id, int normal, int hover, int pressed);
    int GetButtonImage(int id) const;
    // The skin-coloured client area with its 2-pixel border.
    void PaintBackground(wxDC& dc) const;
    void ReturnFocus();

    CMainFrame* m_pOwner = nullptr;

  private:
    void OnMouseUp(wxMouseEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
};
