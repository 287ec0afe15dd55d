// The view's menu and key commands (play control, seeks, volume, repeat, thumb-button step,
// subtitle timing, dome angle, playback switches) and its mouse input.
#include <wx/dc.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "app/KivoMessages.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "foundation/zvSqliteDB.h"
#include "platform/format.h"

namespace {

// These ids go to KivoLoadString. The three subtitle texts are chosen by the sign of the delay in
// ChangeSubtitleDelay; they and the two dome texts are used as format strings with one double as
// argument, so a replacement text must accept that value.
constexpr unsigned kSubtitleFaster = 123, kSubtitleSlower = 124, kSubtitleOriginal = 132;
constexpr unsigned kDomeFov = 420, kDomeDirection = 421;
constexpr unsigned kWindowMode = 115, kHide = 116;
// One step serves both the volume commands and the wheel, so a wheel event changes the volume by
// as much as one command does.
constexpr int kVolumeStep = 2;

void DebugOutput(const wchar_t* text) {
    std::fputws(text, stderr);
    std::fflush(stderr);
}

}  // namespace

// Turns every field of a database row into text, one after another, letting other threads run
// between fields; the texts are not kept.
int KivoRowFieldsToText(const std::vector<zvSqliteField>& fields) {
    int converted = 0;
    for (const zvSqliteField& field : fields) {
        if (field.ToText()) ++converted;
        std::this_thread::yield();
    }
    return converted;
}

// The handlers capture this and sit in the view's own map, so they are meant to run only while the
// view lives. The volume, mute, subtitle and dome commands get no update handler; the subtitle and
// dome ones test for an engine themselves and do nothing without it.
void CKivoPlayerView::RegisterCommands() {
    KivoCommandMap& m = m_commandMap;
    auto whilePlaying = [this](KivoCmdUI& ui) { OnUpdateWhilePlaying(ui); };
    m.OnCommand(32777, [this] { OnFullScreen(); }).OnUpdate(32777, [this](KivoCmdUI& ui) { OnUpdateFullScreen(ui); });
    m.OnCommand(32975, [this] { OnFilledScreenExtending(); }).OnUpdate(32975, [this](KivoCmdUI& ui) {
        OnUpdateFilledScreenExtending(ui);
    });
    m.OnCommand(32974, [this] { OnFilledScreenCropping(); }).OnUpdate(32974, [this](KivoCmdUI& ui) {
        OnUpdateFilledScreenCropping(ui);
    });
    m.OnCommand(32812, [this] { OnHide(); }).OnUpdate(32812, [this](KivoCmdUI& ui) { OnUpdateHide(ui); });
    m.OnCommand(32790, [this] { OnPlayPause(); }).OnUpdate(32790, whilePlaying);
    m.OnCommand(32787, [this] { OnSoundMute(); });
    m.OnCommand(32792, [this] { OnPreviousFile(); }).OnUpdate(32792, whilePlaying);
    m.OnCommand(32782, [this] { OnVolumeUp(); }).OnCommand(32784, [this] { OnVolumeDown(); });
    m.OnCommand(32794, [this] { OnForward5Sec(); }).OnUpdate(32794, whilePlaying);
    m.OnCommand(32795, [this] { OnForward30Sec(); }).OnUpdate(32795, whilePlaying);
    m.OnCommand(32798, [this] { OnForward1Min(); }).OnUpdate(32798, whilePlaying);
    m.OnCommand(32799, [this] { OnForward5Min(); }).OnUpdate(32799, whilePlaying);
    m.OnCommand(32800, [this] { OnBackward5Min(); }).OnUpdate(32800, whilePlaying);
    m.OnCommand(32801, [this] { OnBackward1Min(); }).OnUpdate(32801, whilePlaying);
    m.OnCommand(32802, [this] { OnBackward30Sec(); }).OnUpdate(32802, whilePlaying);
    m.OnCommand(32803, [this] { OnBackward5Sec(); }).OnUpdate(32803, whilePlaying);
    m.OnCommand(32815, [this] { OnStop(); }).OnUpdate(32815, whilePlaying);
    m.OnCommand(32793, [this] { OnNextFile(); }).OnUpdate(32793, whilePlaying);
    m.OnCommand(32986, [this] { OnRepeatNone(); }).OnUpdate(32986, [this](KivoCmdUI& ui) { OnUpdateRepeatNone(ui); });
    m.OnCommand(32987, [this] { OnRepeatFile(); }).OnUpdate(32987, [this](KivoCmdUI& ui) { OnUpdateRepeatFile(ui); });
    m.OnCommand(32988, [this] { OnRepeatPlayList(); }).OnUpdate(32988, [this](KivoCmdUI& ui) {
        OnUpdateRepeatPlayList(ui);
    });
    m.OnCommand(33012, [this] { OnThumb5Sec(); }).OnUpdate(33012, [this](KivoCmdUI& ui) { OnUpdateThumb5Sec(ui); });
    m.OnCommand(33009, [this] { OnThumb30Sec(); }).OnUpdate(33009, [this](KivoCmdUI& ui) { OnUpdateThumb30Sec(ui); });
    m.OnCommand(33010, [this] { OnThumb1Min(); }).OnUpdate(33010, [this](KivoCmdUI& ui) { OnUpdateThumb1Min(ui); });
    m.OnCommand(33011, [this] { OnThumb5Min(); }).OnUpdate(33011, [this](KivoCmdUI& ui) { OnUpdateThumb5Min(ui); });
    m.OnCommand(33036, [this] { OnSubtitleFaster(); }).OnCommand(33038, [this] { OnSubtitleSlower(); });
    m.OnCommand(33081, [this] { OnDomeFovUp(); }).OnCommand(33082, [this] { OnDomeFovDown(); });
    m.OnCommand(33083, [this] { OnDomeDirectionRight(); }).OnCommand(33084, [this] { OnDomeDirectionLeft(); });
    m.OnCommand(33092, [this] { OnPlaybackcontrolHardwaredecoding(); }).OnUpdate(33092, [this](KivoCmdUI& ui) {
        OnUpdatePlaybackcontrolHardwaredecoding(ui);
    });
    m.OnCommand(33093, [this] { OnPlaybackcontrolOpenglrendering(); }).OnUpdate(33093, [this](KivoCmdUI& ui) {
        OnUpdatePlaybackcontrolOpenglrendering(ui);
    });
}

void CKivoPlayerView::OnUpdateWhilePlaying(KivoCmdUI& ui) {
    CKivoPlayerDoc* doc = GetKivoDocument();
    // An engine counts as playing here, whether or not it is paused. The seek, subtitle and dome
    // handlers repeat this test, so reaching one without an engine has no effect.
    ui.Enable(doc && doc->GetEngine());
}

// ---- full screen and hide ----

void CKivoPlayerView::OnUpdateFullScreen(KivoCmdUI& ui) {
    OnUpdateWhilePlaying(ui);
    // m_nFullScreen is a state, not a flag: 0 is windowed, 1 plain full screen, 2 extended and 3
    // cropped. Code that only asks whether the view is full screen tests for nonzero.
    ui.SetCheck(m_nFullScreen == 1);
}

namespace {
// Full screen toggled; entered with an engine, the filled mode takes over.
void ToggleFilled(CKivoPlayerView* view, int fillMode, int fullScreen) {
    // The toggle has to come first, because the test below reads the state it leaves behind. From
    // any full-screen state this call goes back to the window, so choosing cropping while extended
    // leaves full screen rather than switching the fill.
    view->OnFullScreen();
    CKivoPlayerDoc* doc = view->GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    if (engine && view->m_nFullScreen) {
        engine->SetFillMode(fillMode);
        // Replaces the value OnFullScreen left, so that the check mark moves to the filled
        // command. Without an engine this is not reached and the state stays as OnFullScreen set
        // it.
        view->m_nFullScreen = fullScreen;
    }
}
}  // namespace

void CKivoPlayerView::OnFilledScreenExtending() {
    // The second argument is the engine's fill mode, the third the view's full-screen state. They
    // happen to be equal here but are separate numberings, as cropping shows with fill mode 1 and
    // state 3.
    ToggleFilled(this, 2, 2);
}

void CKivoPlayerView::OnUpdateFilledScreenExtending(KivoCmdUI& ui) {
    OnUpdateWhilePlaying(ui);
    ui.SetCheck(m_nFullScreen == 2);
}

void CKivoPlayerView::OnFilledScreenCropping() {
    ToggleFilled(this, 1, 3);
}

void CKivoPlayerView::OnUpdateFilledScreenCropping(KivoCmdUI& ui) {
    OnUpdateWhilePlaying(ui);
    ui.SetCheck(m_nFullScreen == 3);
}

void CKivoPlayerView::OnHide() {
    // In any full-screen state the command returns to the window; only from the window does it
    // minimise the frame.
    if (m_nFullScreen) {
        OnFullScreen();
    } else if (m_pFrame) {
        m_pFrame->Iconize(true);
    }
}

void CKivoPlayerView::OnUpdateHide(KivoCmdUI& ui) {
    // The label follows the same test as OnHide, so it names what the command would do now. Both
    // must change together.
    ui.SetText(KivoLoadString(m_nFullScreen ? kWindowMode : kHide));
}

// ---- volume ----

void CKivoPlayerView::OnVolumeUp() {
    // Needs only a document, not an engine, so the volume can be changed with nothing playing.
    if (CKivoPlayerDoc* doc = GetKivoDocument()) doc->ChangeVolume(kVolumeStep);
}

void CKivoPlayerView::OnVolumeDown() {
    if (CKivoPlayerDoc* doc = GetKivoDocument()) doc->ChangeVolume(-kVolumeStep);
}

// ---- seeks ----

namespace {
void SeekBy(CKivoPlayerDoc* doc, double seconds) {
    // Seconds are relative to the current position and negative values go back, so OnBackward5Min
    // passes -300. A missing document or engine makes the seek a no-op.
    if (IKivoEngine* engine = doc ? doc->GetEngine() : nullptr) engine->SeekRelative(seconds);
}
}  // namespace

void CKivoPlayerView::OnForward5Sec() {
    SeekBy(GetKivoDocument(), 5.0);
}
void CKivoPlayerView::OnForward30Sec() {
    SeekBy(GetKivoDocument(), 30.0);
}
void CKivoPlayerView::OnForward1Min() {
    SeekBy(GetKivoDocument(), 60.0);
}
void CKivoPlayerView::OnForward5Min() {
    SeekBy(GetKivoDocument(), 300.0);
}
void CKivoPlayerView::OnBackward5Min() {
    SeekBy(GetKivoDocument(), -300.0);
}
void CKivoPlayerView::OnBackward1Min() {
    SeekBy(GetKivoDocument(), -60.0);
}
void CKivoPlayerView::OnBackward30Sec() {
    SeekBy(GetKivoDocument(), -30.0);
}
void CKivoPlayerView::OnBackward5Sec() {
    SeekBy(GetKivoDocument(), -5.0);
}

// ---- stop, next ----

void CKivoPlayerView::OnStop() {
    if (CKivoPlayerDoc* doc = GetKivoDocument()) doc->CloseFFPlay();
}

void CKivoPlayerView::OnNextFile() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    // Moving on needs a file that is playing; after a stop has removed the engine the command does
    // nothing.
    if (!doc || !doc->GetEngine() || !m_pFrame) return;
    // The argument is true only in playlist repeat (mode 2). File repeat (mode 1) passes false,
    // the same as no repeat.
    m_pFrame->PlayNextItem(m_nRepeatMode == 2);
}

// ---- repeat ----

namespace {
void SetRepeat(CKivoPlayerView* view, int mode, int repeatFile) {
    // The mode is kept in the view and written to the settings before the engine is looked up, so
    // a choice made with nothing playing is not lost.
    view->m_nRepeatMode = mode;
    KivoWrite(kpset::Repeat, mode);
    CKivoPlayerDoc* doc = view->GetKivoDocument();
    // The engine is told only whether to repeat its own file: 1 for mode 1, 0 for modes 0 and 2.
    // Playlist repeat concerns the choice of the next item and is handed to PlayNextItem instead.
    if (IKivoEngine* engine = doc ? doc->GetEngine() : nullptr) engine->SetRepeatFile(repeatFile);
}
}  // namespace

void CKivoPlayerView::OnRepeatNone() {
    SetRepeat(this, 0, 0);
}
void CKivoPlayerView::OnRepeatFile() {
    SetRepeat(this, 1, 1);
}
void CKivoPlayerView::OnRepeatPlayList() {
    SetRepeat(this, 2, 0);
}
void CKivoPlayerView::OnUpdateRepeatNone(KivoCmdUI& ui) {
    ui.SetCheck(m_nRepeatMode == 0);
}
void CKivoPlayerView::OnUpdateRepeatFile(KivoCmdUI& ui) {
    ui.SetCheck(m_nRepeatMode == 1);
}
void CKivoPlayerView::OnUpdateRepeatPlayList(KivoCmdUI& ui) {
    ui.SetCheck(m_nRepeatMode == 2);
}

// ---- thumb-button step ----

void CKivoPlayerView::SetThumbStep(int seconds) {
    // The step is in seconds and is read by OnXButtonDown at each press, so a change applies to
    // the very next press. It is also stored in the settings.
    m_nThumbStep = seconds;
    KivoWrite(kpset::ThumbMouse, seconds);
}

void CKivoPlayerView::UpdateThumbCheck(KivoCmdUI& ui, int seconds) {
    // A step other than 5, 30, 60 or 300 leaves all four entries unchecked.
    ui.SetCheck(m_nThumbStep == seconds);
}

void CKivoPlayerView::OnThumb5Sec() {
    SetThumbStep(5);
}
void CKivoPlayerView::OnThumb30Sec() {
    SetThumbStep(30);
}
void CKivoPlayerView::OnThumb1Min() {
    SetThumbStep(60);
}
void CKivoPlayerView::OnThumb5Min() {
    SetThumbStep(300);
}
void CKivoPlayerView::OnUpdateThumb5Sec(KivoCmdUI& ui) {
    UpdateThumbCheck(ui, 5);
}
void CKivoPlayerView::OnUpdateThumb30Sec(KivoCmdUI& ui) {
    UpdateThumbCheck(ui, 30);
}
void CKivoPlayerView::OnUpdateThumb1Min(KivoCmdUI& ui) {
    UpdateThumbCheck(ui, 60);
}
void CKivoPlayerView::OnUpdateThumb5Min(KivoCmdUI& ui) {
    UpdateThumbCheck(ui, 300);
}

// ---- subtitle timing and dome ----

namespace {
void ShowForThreeSeconds(CKivoPlayerView* view, const std::wstring& text) {
    view->SetOsdLine(0, text.c_str());
    // Setting a running timer restarts it, so repeated presses keep the text up: with presses at 0
    // s and 2 s the timer fires at 5 s, not at 3 s.
    view->SetTimer(ID_TIMER_OSD_CLEAR, 3000);
    // Requests a repaint so the new text can appear without waiting for another picture; false
    // leaves the background unerased, which avoids flicker.
    if (wxWindow* w = view->GetViewWindow()) w->Refresh(false);
}
}  // namespace

void CKivoPlayerView::OnSubtitleFaster() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    if (!engine) return;
    // The new delay is built on the engine's current one, so presses add up: three from 0 give
    // 1.5.
    engine->SetSubtitleDelay(engine->GetSubtitleDelay() + 0.5f);
    // Must follow the set call, since the message is made from the delay read back from the
    // engine.
    ChangeSubtitleDelay();
}

void CKivoPlayerView::OnSubtitleSlower() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    if (!engine) return;
    engine->SetSubtitleDelay(engine->GetSubtitleDelay() - 0.5f);
    ChangeSubtitleDelay();
}

void CKivoPlayerView::ChangeSubtitleDelay() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    if (!engine) return;
    const double d = engine->GetSubtitleDelay();
    // The total delay picks the text, not the direction of the last press. Going from 1.0 to 0.5
    // with the slower command still shows the faster text, and one more press reaches 0 and shows
    // the original text. Steps of 0.5 are exact in binary floating point, so the comparison with
    // zero works after stepping back.
    const unsigned id = d > 0 ? kSubtitleFaster : d < 0 ? kSubtitleSlower : kSubtitleOriginal;
    // The texts may come from a language pack: formatted safely, never as raw printf.
    ShowForThreeSeconds(this, plat::Format(KivoLoadString(id), d));
}

namespace {
void ChangeDome(CKivoPlayerView* view, bool fov, float step) {
    CKivoPlayerDoc* doc = view->GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    if (!engine) return;
    float value = 0;
    // The flag selects both the engine property changed and, below, the text shown; the step's
    // sign gives the direction.
    if (fov) {
        value = engine->GetDomeFov() + step;
        engine->SetDomeFov(value);
    } else {
        value = engine->GetDomeDirection() + step;
        engine->SetDomeDirection(value);
    }
    // Shows the value that was requested, without reading it back from the engine as the subtitle
    // delay does.
    ShowForThreeSeconds(view, plat::Format(KivoLoadString(fov ? kDomeFov : kDomeDirection), static_cast<double>(value)));
}
}  // namespace

void CKivoPlayerView::OnDomeFovUp() {
    ChangeDome(this, true, 1.0f);
}
void CKivoPlayerView::OnDomeFovDown() {
    ChangeDome(this, true, -1.0f);
}
void CKivoPlayerView::OnDomeDirectionRight() {
    ChangeDome(this, false, 1.0f);
}
void CKivoPlayerView::OnDomeDirectionLeft() {
    ChangeDome(this, false, -1.0f);
}

// ---- playback switches (they take effect for the next file) ----

namespace {
// A document switch inverted and stored; it takes effect when the next file opens.
void ToggleSwitch(CKivoPlayerDoc* doc, int CKivoPlayerDoc::*field, const kpset::IntValue& value) {
    if (!doc) return;
    // The logical not also normalises the field: any nonzero value becomes 0, and 0 becomes 1. The
    // write below therefore stores only 0 or 1.
    doc->*field = !(doc->*field);
    KivoWrite(value, doc->*field);
}
void CheckSwitch(KivoCmdUI& ui, CKivoPlayerDoc* doc, int CKivoPlayerDoc::*field) {
    // With no document the entry is shown unchecked.
    ui.SetCheck(doc && doc->*field);
}
}  // namespace

void CKivoPlayerView::OnPlaybackcontrolHardwaredecoding() {
    DebugOutput(L"OnPlaybackcontrolHardwaredecoding\n");
    ToggleSwitch(GetKivoDocument(), &CKivoPlayerDoc::m_bHardwareDecoder, kpset::HardwareDecoder);
}

void CKivoPlayerView::OnUpdatePlaybackcontrolHardwaredecoding(KivoCmdUI& ui) {
    DebugOutput(L"OnUpdatePlaybackcontrolHardwaredecoding\n");
    CheckSwitch(ui, GetKivoDocument(), &CKivoPlayerDoc::m_bHardwareDecoder);
}

void CKivoPlayerView::OnPlaybackcontrolOpenglrendering() {
    DebugOutput(L"OnPlaybackcontrolOpenglrendering\n");
    ToggleSwitch(GetKivoDocument(), &CKivoPlayerDoc::m_bOpenGLDraw, kpset::OpenGLDraw);
}

void CKivoPlayerView::OnUpdatePlaybackcontrolOpenglrendering(KivoCmdUI& ui) {
    DebugOutput(L"OnUpdatePlaybackcontrolOpenglrendering\n");
    CheckSwitch(ui, GetKivoDocument(), &CKivoPlayerDoc::m_bOpenGLDraw);
}

// ---- mouse ----

void CKivoPlayerView::BindMouseInput() {
    // The window must exist before this is called, otherwise nothing is bound. The handlers hold a
    // plain this, so the view has to be alive whenever the window delivers mouse events.
    if (!m_pWnd) return;
    // The second press of a double click arrives as this event instead of a left-down, so it
    // starts no drag.
    m_pWnd->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        OnLButtonDblClk();
        e.Skip();
    });
    m_pWnd->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        OnMouseWheel(e.GetWheelRotation(), e.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL);
        e.Skip();
    });
    // The first extra button is passed on as 1 and seeks forward, the second as 2 and seeks back.
    m_pWnd->Bind(wxEVT_AUX1_DOWN, [this](wxMouseEvent& e) {
        OnXButtonDown(1);
        e.Skip();
    });
    m_pWnd->Bind(wxEVT_AUX2_DOWN, [this](wxMouseEvent& e) {
        OnXButtonDown(2);
        e.Skip();
    });
    m_pWnd->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        OnLButtonDown(e.GetX(), e.GetY());
        // Skipping lets the default handling run too; for a left press that includes giving the
        // window the keyboard focus.
        e.Skip();
    });
    m_pWnd->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        OnMouseMove(e.GetX(), e.GetY(), e.LeftIsDown());
        e.Skip();
    });
    m_pWnd->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        OnLButtonUp();
        e.Skip();
    });
}

void CKivoPlayerView::OnLButtonDblClk() {
    OnPlayPause();
}

void CKivoPlayerView::OnMouseWheel(int rotation, bool vertical) {
    // Sideways wheels and empty steps are no volume change.
    if (!vertical || rotation == 0) return;
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (!doc) return;
    // Only the direction counts, not the distance: a rotation of 120 gives +2, and -240 gives -2
    // rather than -4.
    doc->ChangeVolume(static_cast<int16_t>(rotation) > 0 ? kVolumeStep : -kVolumeStep);
}

void CKivoPlayerView::OnXButtonDown(int button) {
    CKivoPlayerDoc* doc = GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    if (!engine) return;
    // With a step of 30, button 1 seeks 30 seconds forward and button 2 seeks 30 seconds back.
    // Other button numbers do nothing.
    if (button == 1) engine->SeekRelative(m_nThumbStep);
    if (button == 2) engine->SeekRelative(-m_nThumbStep);
}

void CKivoPlayerView::OnLButtonDown(int x, int y) {
    m_bDragging = 1;
    m_nDragStartX = x;
    m_nDragStartY = y;
    // The frame's and the pointer's places are kept in screen coordinates. Client coordinates
    // would not do as a fixed reference, because the view moves along with the frame during the
    // drag.
    if (m_pFrame) m_dragFrameStart = m_pFrame->GetPosition();
    if (m_pWnd) m_dragPressScreen = CMainFrame::PointerScreenPosition(m_pWnd, wxPoint(x, y));
}

void CKivoPlayerView::OnMouseMove(int x, int y, bool leftDown) {
    // Comes before the drag tests, so that any movement brings a hidden pointer back, in full
    // screen as well.
    if (CKivoPlayerApp* app = KivoApp(); app && !app->m_bCursorShown) app->ShowMouseCursor(true);
    // A release outside the view never reached it: the drag ends with the button.
    if (!leftDown) m_bDragging = 0;
    // A full-screen frame must stay where it is, so a press there is recorded but moves nothing.
    if (!m_bDragging || m_nFullScreen || !m_pFrame || !m_pWnd) return;
    // Each move passes the positions from the press and the pointer's present one, not the change
    // since the last event, so lost or merged move events leave no accumulated error.
    m_pFrame->MoveByDrag(m_dragFrameStart, m_dragPressScreen, CMainFrame::PointerScreenPosition(m_pWnd, wxPoint(x, y)));
}

void CKivoPlayerView::OnLButtonUp() {
    m_bDragging = 0;
}

void CKivoPlayerView::OnNcPaint(wxDC& dc, int w, int h) {
    // With no pen, each rectangle is just its filled area, which keeps the strips exactly one
    // pixel thick.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, w, 1);
    // The top and bottom strips own the corners, so the sides start at 1 and are two pixels
    // shorter. For 640 by 360 they are 358 high, at x 0 and x 639, and the bottom strip lies at y
    // 359. The area inside is not painted, which leaves the picture alone.
    dc.DrawRectangle(0, 1, 1, h - 2);
    dc.DrawRectangle(w - 1, 1, 1, h - 2);
    dc.DrawRectangle(0, h - 1, w, 1);
}
