// The play-control strip at the bottom of the main window: Open, Prev, Play/Pause, Next, Stop,
// Play List and Mute buttons, the seek slider with the time text and the volume slider. Made from
// dialog template 310; lays its controls out on every size change and never keeps the focus.
#pragma once

#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>

#include "app/panels/PanelLayout.h"
#include "app/panels/SkinPanel.h"

class CMainFrame;
class CKivoPlayerDoc;
class CKivoPlayerView;
class IKivoEngine;
class CKivoSliderCtrl;
class wxDC;

class CControlPanelDlg : public CKivoSkinPanel {
  public:
    static constexpr int IDD = 310;
    enum {
        IDC_PLAY = 1000,
        IDC_STOP = 1001,
        IDC_OPEN = 1002,
        IDC_PREV = 1003,
        IDC_SEEK = 1004,
        IDC_TIME = 1005,
        IDC_MUTE = 1006,
        IDC_VOLUME = 1007,
        IDC_NEXT = 1008,
        IDC_PLAYLIST = 1015,
    };
    // The seek slider's retry of a value the engine dropped while busy.
    static constexpr int kSeekRetryTimer = 1;

    CControlPanelDlg();
    ~CControlPanelDlg() override;

    // Creates the panel from its template as a child of the frame; false when it cannot.
    bool Create(CMainFrame* owner);

    void SetView(CKivoPlayerView* view) { m_pView = view; }
    void SetDocument(CKivoPlayerDoc* doc) { m_pDoc = doc; }

    // -1: slider and time text from the engine; any other mode resets them.
    void UpdatePosition(int mode);
    void UpdateVolume();
    void UpdatePlayState();
    void DrawTimeText(wxDC& dc);
    void SetTimeText(const wchar_t* text);
    const std::wstring& GetTimeText() const { return m_strTime; }
    int GetMinimumWidth() const { return m_nMinWidth; }
    // The document's volume and mute values (0 without a document).
    int GetDocVolume() const;
    int GetDocMute() const;

    // A scroll code of one of the sliders (2 page up, 3 page down, 4 thumb position, 5 thumb
    // track, 8 end of the track), with the slider's position.
    void OnHScroll(int code, int pos, int sliderId);

    // The button handlers.
    void OnPlay();
    void OnStop();
    void OnOpen();
    void OnPrev();
    void OnNext();
    void OnPlayList();
    void OnMute();

    wxWindow* GetControl(int id) const;
    wxRect GetTimeTextRect() const;
    // The text and images the Play and Mute buttons show (for checks).
    const std::wstring& GetPlayText() const { return m_strPlayText; }
    int GetPlayImage() const { return GetButtonImage(IDC_PLAY); }
    int GetMuteImage() const { return GetButtonImage(IDC_MUTE); }
    int GetSliderPosition(int sliderId) const;
    bool IsSliderEnabled(int sliderId) const;
    bool IsSeekWaiting() const { return m_seek && m_seek->Waiting(); }
    bool IsSeekRetryRunning() const { return m_seekTimer.IsRunning(); }
    // The panel's timers: kSeekRetryTimer asks again for a seek value the engine dropped.
    void OnTimer(int id);

  private:
    bool OnInitDialog();
    void DoDataExchange();
    void Layout_();
    IKivoEngine* Engine() const;
    CKivoSliderCtrl* Slider(int sliderId) const;
    void SetSliderPosition(int sliderId, int pos);
    void EnableSlider(int sliderId, bool enable);
    void RedrawTime();
    // The seek slider disabled at 0, nothing waiting, "00:00:00 / 00:00:00".
    void ResetPosition();
    void OnSizeEvent(wxSizeEvent& event);
    void OnPaintEvent(wxPaintEvent& event);
    void OnButtonEvent(wxCommandEvent& event);
    void OnTimerEvent(wxTimerEvent& event);

    CKivoPlayerView* m_pView = nullptr;
    CKivoPlayerDoc* m_pDoc = nullptr;
    // Play, Stop, Open, seek slider, time text, Play List, Mute, volume slider, as created.
    std::array<wxRect, 8> m_rcInit{};
    int m_nGap = 30;
    int m_nMinWidth = -1;
    wxWindow* m_btnPlay = nullptr;
    wxWindow* m_btnStop = nullptr;
    wxWindow* m_btnOpen = nullptr;
    CKivoSliderCtrl* m_sliderSeek = nullptr;
    wxWindow* m_stTime = nullptr;
    wxWindow* m_btnPlayList = nullptr;
    wxWindow* m_btnMute = nullptr;
    wxWindow* m_btnNext = nullptr;
    wxWindow* m_btnPrev = nullptr;
    CKivoSliderCtrl* m_sliderVolume = nullptr;
    std::wstring m_strTime = L"00:00:00 / 00:00:00";

    std::wstring m_strPlayText = L"Play";
    std::unique_ptr<KivoSeekFollower> m_seek;
    int64_t m_nSeekDuration = 0;
    wxTimer m_seekTimer;
};
