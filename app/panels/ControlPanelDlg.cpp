/*
 * Carries input from the play-control strip to the engine, document and view, and shows their
 * state on it. Create finds the controls, checks them and only then binds the events, so the
 * handlers can use the control pointers. A moved seek slider goes through OnHScroll to the
 * KivoSeekFollower, which calls the engine at once or keeps the value for m_seekTimer to poll.
 * UpdatePosition, UpdateVolume and UpdatePlayState work the other way, from engine and document to
 * sliders, images and text. Layout_ takes its rectangles from KivoLayoutPanel, and the time text
 * is painted by the panel itself.
 */
#include "app/panels/ControlPanelDlg.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/MainFrm.h"
#include "app/controls/KivoSliderCtrl.h"
#include "foundation/zvLog.h"

namespace {

constexpr int kFileOpenCommand = 57601;
// While a seek value waits, the follower is polled at this interval, about 50 times a second.
constexpr int kSeekRetryMs = 20;

}  // namespace

CControlPanelDlg::CControlPanelDlg() : m_seekTimer(this, kSeekRetryTimer) {}

CControlPanelDlg::~CControlPanelDlg() {
    // No tick may reach OnTimer while the panel is being taken down.
    m_seekTimer.Stop();
}

// The order matters: the template makes the child windows, DoDataExchange looks them up by id, and
// OnInitDialog fails if one was not found.
bool CControlPanelDlg::Create(CMainFrame* owner) {
    if (!CreateFromTemplate(owner, IDD)) return false;
    DoDataExchange();
    return OnInitDialog();
}

void CControlPanelDlg::DoDataExchange() {
    m_btnPlay = FindWindow(IDC_PLAY);
    m_btnStop = FindWindow(IDC_STOP);
    m_btnOpen = FindWindow(IDC_OPEN);
    // The cast gives null when the control is of another class, which OnInitDialog then treats
    // like a missing one.
    m_sliderSeek = dynamic_cast<CKivoSliderCtrl*>(FindWindow(IDC_SEEK));
    m_stTime = FindWindow(IDC_TIME);
    m_btnPlayList = FindWindow(IDC_PLAYLIST);
    m_btnMute = FindWindow(IDC_MUTE);
    m_btnNext = FindWindow(IDC_NEXT);
    m_btnPrev = FindWindow(IDC_PREV);
    m_sliderVolume = dynamic_cast<CKivoSliderCtrl*>(FindWindow(IDC_VOLUME));
}

bool CControlPanelDlg::OnInitDialog() {
    // The one check of the control pointers: later code such as Layout_ and UpdatePosition uses
    // them without testing each again.
    if (!m_btnPlay || !m_btnStop || !m_btnOpen || !m_sliderSeek || !m_stTime || !m_btnPlayList || !m_btnMute ||
        !m_btnNext || !m_btnPrev || !m_sliderVolume)
        return false;
    // The control only reserves a place: it stays hidden, and DrawTimeText paints the text into
    // its rectangle.
    m_stTime->Hide();
    m_sliderVolume->SetLevelStyle(1);
    // The range covers the whole file whatever its length: in a two-hour film one step is 0.72 s
    // and a page of 50 steps is 36 s.
    m_sliderSeek->SetRange(0, kSeekRange, true);
    m_sliderSeek->SetPageSize(50);
    m_sliderVolume->SetRange(0, 128, false);

    // Layout_ reads entries 4, 5 and 7 by number, so the order must not change. The template
    // widths are kept because the layout makes the volume slider half as wide again; starting from
    // the current width would grow it on each resize, 100 to 150 to 225.
    m_rcInit = {m_btnPlay->GetRect(), m_btnStop->GetRect(),     m_btnOpen->GetRect(), m_sliderSeek->GetRect(),
                m_stTime->GetRect(),  m_btnPlayList->GetRect(), m_btnMute->GetRect(), m_sliderVolume->GetRect()};

    SetButtonImages(IDC_PLAY, 339, 340, 341);
    SetButtonImages(IDC_STOP, 345, 346, 347);
    SetButtonImages(IDC_NEXT, 348, 349, 350);
    SetButtonImages(IDC_PREV, 351, 352, 353);
    SetButtonImages(IDC_OPEN, 354, 355, 356);
    SetButtonImages(IDC_PLAYLIST, 357, 358, 359);
    SetButtonImages(IDC_MUTE, 360, 361, 362);
    m_nGap = 30;

    // Both callbacks look the engine up when called, so the follower holds no engine pointer that
    // could go stale. With no engine nothing counts as pending and the seek does nothing. They
    // capture the panel, which owns the follower.
    m_seek = std::make_unique<KivoSeekFollower>(KivoSeekFollower::Engine{
        [this] {
            IKivoEngine* engine = Engine();
            return engine && engine->IsSeekPending();
        },
        [this](int value) {
            if (IKivoEngine* engine = Engine())
                engine->SeekTo(static_cast<int64_t>(value) * engine->GetDuration() / kSeekRange);
        }});

    // Bound only now that m_rcInit is filled: an earlier size event would lay the panel out with
    // zero widths.
    Bind(wxEVT_SIZE, &CControlPanelDlg::OnSizeEvent, this);
    Bind(wxEVT_PAINT, &CControlPanelDlg::OnPaintEvent, this);
    Bind(wxEVT_BUTTON, &CControlPanelDlg::OnButtonEvent, this);
    Bind(wxEVT_TIMER, &CControlPanelDlg::OnTimerEvent, this, kSeekRetryTimer);
    // The sliders' notifications and the seek slider's hover, for the preview.
    for (CKivoSliderCtrl* slider : {m_sliderSeek, m_sliderVolume})
        slider->SetScrollHandler([this](CKivoSliderCtrl* s, int code, int pos) { OnHScroll(code, pos, s->GetId()); });
    m_sliderSeek->SetRole(CKivoSliderCtrl::Role::kSeek);
    m_sliderSeek->SetHoverHandler([this](int x, int y, int value) {
        if (m_pOwner) m_pOwner->ShowSeekPreview(x, y, value);
    });
    InstallSharedHandlers();
    return true;
}

// The frame's document wins, and m_pDoc serves only a panel without an owner. The result is null
// when there is no document, so callers test it.
IKivoEngine* CControlPanelDlg::Engine() const {
    CKivoPlayerDoc* doc = m_pOwner ? m_pOwner->GetKivoDocument() : m_pDoc;
    return doc ? doc->GetEngine() : nullptr;
}

wxWindow* CControlPanelDlg::GetControl(int id) const {
    return FindWindow(id);
}

wxRect CControlPanelDlg::GetTimeTextRect() const {
    return m_stTime ? m_stTime->GetRect() : wxRect();
}

CKivoSliderCtrl* CControlPanelDlg::Slider(int sliderId) const {
    if (sliderId == IDC_SEEK) return m_sliderSeek;
    if (sliderId == IDC_VOLUME) return m_sliderVolume;
    return nullptr;
}

int CControlPanelDlg::GetSliderPosition(int sliderId) const {
    CKivoSliderCtrl* s = Slider(sliderId);
    return s ? s->GetPos() : 0;
}

bool CControlPanelDlg::IsSliderEnabled(int sliderId) const {
    CKivoSliderCtrl* s = Slider(sliderId);
    return s && s->IsEnabled();
}

void CControlPanelDlg::SetSliderPosition(int sliderId, int pos) {
    if (CKivoSliderCtrl* s = Slider(sliderId)) s->SetPos(pos, true);
}

void CControlPanelDlg::EnableSlider(int sliderId, bool enable) {
    if (CKivoSliderCtrl* s = Slider(sliderId)) s->Enable(enable);
}

int CControlPanelDlg::GetDocVolume() const {
    return m_pDoc ? m_pDoc->GetVolume() : 0;
}

int CControlPanelDlg::GetDocMute() const {
    return m_pDoc ? m_pDoc->GetMute() : 0;
}

// ---- layout and painting ----

void CControlPanelDlg::OnSizeEvent(wxSizeEvent& event) {
    // Skipped so that the toolkit's own size handling still runs.
    event.Skip();
    Layout_();
}

void CControlPanelDlg::Layout_() {
    // Until DoDataExchange has run there are no controls to place.
    if (!m_btnPlay) return;
    const int pW = GetSize().x;
    // The values follow the field order of KivoPanelInitial: volume, time, play list.
    const KivoPanelInitial initial{m_rcInit[7].width, m_rcInit[4].width, m_rcInit[5].width};
    m_nMinWidth = KivoPanelMinimumWidth(initial.volumeWidth, m_btnPlay->GetSize().x, m_nGap);
    KivoPanelRects current;
    current.play = m_btnPlay->GetRect();
    current.stop = m_btnStop->GetRect();
    current.open = m_btnOpen->GetRect();
    current.seek = m_sliderSeek->GetRect();
    current.time = m_stTime->GetRect();
    current.playList = m_btnPlayList->GetRect();
    current.mute = m_btnMute->GetRect();
    current.volume = m_sliderVolume->GetRect();
    current.next = m_btnNext->GetRect();
    current.prev = m_btnPrev->GetRect();
    const KivoPanelRects r = KivoLayoutPanel(pW, current, initial, m_nGap);
    m_btnPlay->SetSize(r.play);
    m_btnStop->SetSize(r.stop);
    m_btnOpen->SetSize(r.open);
    m_sliderSeek->SetSize(r.seek);
    m_stTime->SetSize(r.time);
    m_btnPlayList->SetSize(r.playList);
    m_btnMute->SetSize(r.mute);
    m_sliderVolume->SetSize(r.volume);
    m_btnNext->SetSize(r.next);
    m_btnPrev->SetSize(r.prev);
    // The time text is no control of its own, so it reaches its new place only when the panel is
    // painted again.
    Refresh(false);
}

void CControlPanelDlg::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The background goes first, since the time text is drawn over it.
    PaintBackground(dc);
    DrawTimeText(dc);
}

void CControlPanelDlg::DrawTimeText(wxDC& dc) {
    const wxRect r = GetTimeTextRect();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SkinColour()));
    // Filling the rectangle removes the previous text, because the new one is drawn with a
    // transparent background. In a rectangle 120 wide, a text 100 wide starts 10 pixels in.
    dc.DrawRectangle(r);
    dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    const wxString text(m_strTime);
    const wxSize extent = dc.GetTextExtent(text);
    // One line, centred both ways.
    dc.DrawText(text, r.x + (r.width - extent.x) / 2, r.y + (r.height - extent.y) / 2);
}

void CControlPanelDlg::RedrawTime() {
    // Drawing happens in paint events here: the time-text rectangle is painted anew.
    RefreshRect(GetTimeTextRect(), false);
}

void CControlPanelDlg::SetTimeText(const wchar_t* text) {
    // Null clears the text. The next UpdatePosition replaces whatever was set here.
    m_strTime = text ? text : L"";
    RedrawTime();
}

// ---- state from the engine and the document ----

void CControlPanelDlg::UpdatePosition(int mode) {
    IKivoEngine* engine = Engine();
    if (mode == -1) {
        // Without an engine the duration is 0, which also limits the position to 0, so the text
        // shows zeros whatever the default clock holds.
        const int64_t duration = engine ? engine->GetDuration() : 0;
        const KivoTimeState t = KivoComputeTime(engine ? engine->ReadClock() : KivoEngineClock{}, duration);
        EnableSlider(IDC_SEEK, true);
        // A value the engine has still to reach is not pulled back to the old position.
        if (!IsSeekWaiting()) SetSliderPosition(IDC_SEEK, t.sliderPosition);
        m_sliderSeek->Refresh(false);
        m_strTime = t.text;
        RedrawTime();
    } else {
        ResetPosition();
    }
}

void CControlPanelDlg::ResetPosition() {
    EnableSlider(IDC_SEEK, false);
    SetSliderPosition(IDC_SEEK, 0);
    // The follower also forgets its last value; otherwise the first seek in the next file would be
    // dropped if it happened to hit the same slider value.
    if (m_seek) m_seek->Reset();
    m_seekTimer.Stop();
    m_strTime = L"00:00:00 / 00:00:00";
    RedrawTime();
}

void CControlPanelDlg::UpdateVolume() {
    // Volume and mute come from m_pDoc, not from the document Engine() uses. Any mute value other
    // than 0 shows the second set of images.
    SetSliderPosition(IDC_VOLUME, GetDocVolume());
    if (GetDocMute() == 0)
        SetButtonImages(IDC_MUTE, 360, 361, 362);
    else
        SetButtonImages(IDC_MUTE, 363, 364, 365);
}

void CControlPanelDlg::UpdatePlayState() {
    IKivoEngine* engine = Engine();
    if (engine) {
        // An engine with no open file counts as paused, so the button offers Play.
        const bool paused = engine->HasOpenFile() ? engine->IsPaused() : true;
        if (paused) {
            m_strPlayText = L"Play";
            SetButtonImages(IDC_PLAY, 339, 340, 341);
        } else {
            m_strPlayText = L"Pause";
            SetButtonImages(IDC_PLAY, 342, 343, 344);
        }
        m_btnPlay->SetLabel(m_strPlayText);
        EnableSlider(IDC_SEEK, true);
        return;
    }
    m_strPlayText = L"Play";
    m_btnPlay->SetLabel(m_strPlayText);
    SetButtonImages(IDC_PLAY, 339, 340, 341);
    // Only a missing engine resets the slider and the time; a paused one keeps its position.
    ResetPosition();
}

// ---- sliders ----

void CControlPanelDlg::OnHScroll(int code, int pos, int sliderId) {
    if (sliderId == IDC_VOLUME) {
        // The value can leave the range, and the clamp below serves the comparison only. At 128 a
        // page down gives 138, compared as 128, so the document is not called again.
        const int v = KivoVolumeForScroll(code, GetSliderPosition(IDC_VOLUME), pos);
        // One change per new value: the codes of a release repeat the value of the press.
        if (m_pDoc && std::clamp(v, 0, 128) != m_pDoc->GetVolume()) m_pDoc->SetVolume(v);
        SetSliderPosition(IDC_VOLUME, v);
        return;
    }
    if (sliderId != IDC_SEEK) return;
    CKivoPlayerView* view = m_pOwner ? m_pOwner->GetActiveKivoView() : m_pView;
    IKivoEngine* engine = Engine();
    // The view's timer is off while the request is made and the slider set. It is started again at
    // the end, but only if there is an engine.
    if (view) view->EndTimer();
    const int s = pos;
    if (engine && m_seek) {
        // True means the engine is busy and the value waits. When the value is taken at once, a
        // timer still running from before stops itself on its next tick.
        if (m_seek->Request(s)) m_seekTimer.Start(kSeekRetryMs);
        // This comes after the request: forgetting the last value first would let the release,
        // which repeats it, seek a second time.
        if (code == 8) m_seek->EndGesture();
    }
    SetSliderPosition(IDC_SEEK, s);
    if (view && engine) view->StartTimer();
}

void CControlPanelDlg::OnTimerEvent(wxTimerEvent& event) {
    OnTimer(event.GetId());
}

void CControlPanelDlg::OnTimer(int id) {
    if (id != kSeekRetryTimer) return;
    // Poll stands last because it may itself start the seek; without an engine it is not called at
    // all.
    if (!m_seek || !Engine() || !m_seek->Poll()) m_seekTimer.Stop();
}

// ---- buttons ----

void CControlPanelDlg::OnButtonEvent(wxCommandEvent& event) {
    switch (event.GetId()) {
        case IDC_PLAY:
            OnPlay();
            break;
        case IDC_STOP:
            OnStop();
            break;
        case IDC_OPEN:
            OnOpen();
            break;
        case IDC_PREV:
            OnPrev();
            break;
        case IDC_NEXT:
            OnNext();
            break;
        case IDC_PLAYLIST:
            OnPlayList();
            break;
        case IDC_MUTE:
            OnMute();
            break;
        default:
            event.Skip();
            // Leaves before ReturnFocus, so a button that is not the panel's does not move the
            // focus.
            return;
    }
    ReturnFocus();
}

void CControlPanelDlg::OnPlay() {
    if (CKivoPlayerView* view = m_pOwner ? m_pOwner->GetActiveKivoView() : nullptr) view->OnPlayPause();
}

void CControlPanelDlg::OnStop() {
    CKivoPlayerDoc* doc = m_pOwner ? m_pOwner->GetKivoDocument() : nullptr;
    if (doc) doc->CloseFFPlay();
}

void CControlPanelDlg::OnOpen() {
    if (m_pOwner) m_pOwner->OnCommand(kFileOpenCommand);
}

void CControlPanelDlg::OnPrev() {
    if (CKivoPlayerView* view = m_pOwner ? m_pOwner->GetActiveKivoView() : nullptr) view->OnPreviousFile();
}

void CControlPanelDlg::OnNext() {
    CKivoPlayerView* view = m_pOwner ? m_pOwner->GetActiveKivoView() : nullptr;
    // A view here implies an owner, as it was obtained through m_pOwner, so the pointer needs no
    // second test.
    if (view && Engine()) m_pOwner->PlayNextItem(view->m_nRepeatMode == 2);
}

void CControlPanelDlg::OnPlayList() {
    if (m_pOwner) m_pOwner->TogglePlayList();
}

void CControlPanelDlg::OnMute() {
    // The button's image is not changed here; UpdateVolume sets it from the document's mute value.
    if (CKivoPlayerView* view = m_pOwner ? m_pOwner->GetActiveKivoView() : nullptr) view->OnSoundMute();
}
