// The main window's own title bar: the name of what plays, centred in white, and the Menu,
// Minimize, Fullscreen and Close buttons. Made from dialog template 338; never keeps the focus.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "app/panels/PanelLayout.h"
#include "app/panels/SkinPanel.h"

class CMainFrame;
class zvMenuSource;

class CTitleDlg : public CKivoSkinPanel {
  public:
    static constexpr int IDD = 338;
    enum { IDC_CLOSE = 1018, IDC_FULLSCREEN = 1019, IDC_MINIMIZE = 1020, IDC_MENU = 1021 };
    // The caption holds at most this many characters.
    static constexpr std::size_t kCaptionChars = 1023;

    CTitleDlg() = default;
    bool Create(CMainFrame* owner);

    // A non-empty text becomes the caption (on one line); null or empty clears it.
    void SetTitleText(const wchar_t* text);
    const std::wstring& GetTitleText() const { return m_strCaption; }
    // The Fullscreen button's images: leave full screen (true) or enter it (false).
    void SetFullScreenImages(bool fullScreen);
    int GetFullScreenImage() const { return GetButtonImage(IDC_FULLSCREEN); }
    // Where the Menu button's menu comes from, asked at each click (null: a click does nothing);
    // the chosen command goes to the frame's command entry.
    void SetMenuButtonMenu(zvMenuSource* source);
    zvMenuSource* GetMenuButtonMenu() const { return m_pMenuSource; }

    void OnMinimize();
    void OnFullscreen();
    void OnCloseButton();

    wxWindow* GetControl(int id) const { return FindWindow(id); }

  private:
    bool OnInitDialog();
    void DoDataExchange();
    void Layout_();
    void OnSizeEvent(wxSizeEvent& event);
    void OnPaintEvent(wxPaintEvent& event);
    void OnButtonEvent(wxCommandEvent& event);

    wxWindow* m_btnMenu = nullptr;
    wxWindow* m_btnMinimize = nullptr;
    wxWindow* m_btnFullscreen = nullptr;
    wxWindow* m_btnClose = nullptr;
    // Menu, Minimize, Fullscreen, Close, as created.
    std::array<wxRect, 4> m_rcInit{};
    std::wstring m_strCaption;
    zvMenuSource* m_pMenuSource = nullptr;
};
