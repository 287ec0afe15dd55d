// The seek and volume slider: its geometry and values without a display, then real pointer
// events under the X server with the pixels read back, and the skinned controls of a template.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <vector>

#include "app/controls/KivoSliderCtrl.h"
#include "app/controls/SkinControls.h"
#include "foundation/gui/zvButton.h"
#include "platform/gui/resource_dialog.h"
#include "platform/winstyles.h"
#include "res/skin_test_support.h"

namespace {

using S = CKivoSliderCtrl;

TEST(KivoSliderLayout, ValueFromXAsThePanelsSlidersSeeIt) {
    struct Case {
        int x, width, min, max, value;
    } cases[] = {
        {215, 430, 0, 10000, 5000},   // the middle
        {15, 430, 0, 10000, 0},       // the start of the usable length
        {415, 430, 0, 10000, 10000},  // its end
        {10, 430, 0, 10000, -124},    // in the left margin: beyond the range, raw
        {425, 430, 0, 10000, 10250},  // in the right margin
        {115, 430, 0, 128, 32},       // a quarter along the volume track
        {100, 30, 0, 10000, 0},       // no room between the margins: the minimum
        {100, 12, 5, 10000, 5},      {100, 0, 0, 10000, 0},
        {215, 430, 7, 7, 7},  // an empty range: the minimum
        {215, 430, 9, 3, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KivoSliderValueFromX(c.x, c.width, c.min, c.max), c.value) << c.x << " " << c.width;
}

TEST(KivoSliderLayout, TrackLineThumbAndLevelBar) {
    const wxRect client(0, 0, 430, 23);  // 14 dialog units high at 13 base units
    // Rows: 4H/10 = 9, so the band is rows 9..13, the line rows 8..9, the thumb rows 8..14.
    KivoSliderGeometry g = KivoSliderLayout(client, 0, 10000, 5000, 0);
    EXPECT_EQ(g.track, wxRect(15, 9, 400, 5));
    EXPECT_EQ(g.line, wxRect(16, 8, 399, 2));
    EXPECT_EQ(g.thumb, wxRect(205, 8, 20, 7));  // centred on x = 215
    struct Case {
        int min, max, pos, level, width;
        wxRect thumb;
    } cases[] = {
        {0, 10000, 0, 0, 430, {5, 8, 20, 7}},        // p = 0: centred on the start
        {0, 10000, 10000, 0, 430, {405, 8, 20, 7}},  // p = max: centred on the end
        {0, 128, 64, 1, 430, {15, 8, 200, 7}},       // volume 64 of 128: columns 15 to 215
        {0, 128, 0, 1, 430, {15, 8, 0, 7}},          // no level at all
        {0, 128, 128, 1, 430, {15, 8, 400, 7}},
        {5, 5, 5, 0, 430, {5, 8, 20, 7}},        // empty range: at the left margin
        {0, 10000, 5000, 0, 30, {5, 8, 20, 7}},  // too narrow: likewise
        {0, 10000, 5000, 1, 20, {15, 8, 0, 7}},
    };
    for (const Case& c : cases) {
        g = KivoSliderLayout(wxRect(0, 0, c.width, 23), c.min, c.max, c.pos, c.level);
        EXPECT_EQ(g.thumb, c.thumb) << c.min << ".." << c.max << " at " << c.pos << " level " << c.level;
    }
}

struct Note {
    int code, pos;
    bool operator==(const Note&) const = default;
};
struct HoverNote {
    int x, y, value;
};

class SliderWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        // A failed toolkit assertion fails the test instead of opening a dialog nobody closes.
        previousAssert = wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                                               const wxString& cond, const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line)
                << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
        });
        frame = new wxFrame(nullptr, wxID_ANY, "slider", wxPoint(30, 30), wxSize(700, 200),
                            wxBORDER_NONE | wxFRAME_NO_TASKBAR);
        frame->SetBackgroundColour(wxColour(60, 60, 60));
        seek = new S(frame, 1004, wxPoint(20, 20), wxSize(430, 23));
        seek->SetRange(0, 10000, true);
        seek->SetPageSize(50);
        seek->SetRole(S::Role::kSeek);
        volume = new S(frame, 1007, wxPoint(470, 20), wxSize(160, 23));
        volume->SetRange(0, 128);
        volume->SetLevelStyle(1);
        auto record = [this](S* s, int code, int pos) {
            (s == seek ? seekNotes : volumeNotes).push_back({code, pos});
        };
        seek->SetScrollHandler(record);
        volume->SetScrollHandler(record);
        seek->SetHoverHandler([this](int x, int y, int v) { hovers.push_back({x, y, v}); });
        volume->SetHoverHandler([this](int x, int y, int v) { volumeHovers.push_back({x, y, v}); });
        ASSERT_TRUE(kptest::ShowAndWait(frame, seek));
        Move(away());
        hovers.clear();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        kptest::PumpFor(20);
        if (frame) wxSetAssertHandler(previousAssert);
    }
    wxPoint At(S* s, int x) const { return s->ClientToScreen(wxPoint(x, 11)); }
    wxPoint away() const { return frame->GetScreenPosition() + wxPoint(300, 150); }
    void Move(const wxPoint& p) {
        sim.MouseMove(p);
        kptest::PumpFor(60);
    }
    void Click(const wxPoint& p) {
        Move(p);
        sim.MouseClick();
        kptest::PumpFor(150);
    }

    wxFrame* frame = nullptr;
    wxAssertHandler_t previousAssert = nullptr;
    S* seek = nullptr;
    S* volume = nullptr;
    std::vector<Note> seekNotes, volumeNotes;
    std::vector<HoverNote> hovers, volumeHovers;
    wxUIActionSimulator sim;
};

TEST_F(SliderWindow, ClickDragAndReleaseNotifyTheOwnerWithClampedPositions) {
    // A click is one jump and one sequence with one value.
    Click(At(seek, 215));
    EXPECT_EQ(seekNotes, (std::vector<Note>{
                             {S::TB_THUMBTRACK, 5000}, {S::TB_THUMBPOSITION, 5000}, {S::TB_ENDTRACK, 5000}}));
    EXPECT_EQ(seek->GetPos(), 5000);

    // In the left margin: the position and the notifications stay at the start.
    seekNotes.clear();
    Click(At(seek, 4));
    EXPECT_EQ(seekNotes,
              (std::vector<Note>{{S::TB_THUMBTRACK, 0}, {S::TB_THUMBPOSITION, 0}, {S::TB_ENDTRACK, 0}}));

    // Press, drag, release: each change is a thumb-track note; the release ends the track.
    seekNotes.clear();
    Move(At(seek, 115));
    sim.MouseDown();
    kptest::PumpFor(60);
    for (int x = 135; x <= 335; x += 40) Move(At(seek, x));
    Move(At(seek, 600 - 20));  // far past the end while held: the end of the range
    Move(At(seek, 335));
    sim.MouseUp();
    kptest::PumpFor(100);
    ASSERT_GE(seekNotes.size(), 4u);
    EXPECT_EQ(seekNotes.front(), (Note{S::TB_THUMBTRACK, 2500}));
    EXPECT_EQ(seekNotes[seekNotes.size() - 2], (Note{S::TB_THUMBPOSITION, 8000}));
    EXPECT_EQ(seekNotes.back(), (Note{S::TB_ENDTRACK, 8000}));
    bool sawEnd = false;
    for (std::size_t i = 1; i + 2 < seekNotes.size(); ++i) {
        EXPECT_EQ(seekNotes[i].code, S::TB_THUMBTRACK);
        EXPECT_NE(seekNotes[i].pos, seekNotes[i - 1].pos);  // only changes are told
        sawEnd = sawEnd || seekNotes[i].pos == 10000;
    }
    EXPECT_TRUE(sawEnd);
    EXPECT_EQ(seek->GetPos(), 8000);

    // The volume slider a quarter along: 32.
    Click(At(volume, 15 + (160 - 30) / 4));
    EXPECT_EQ(volumeNotes.back(), (Note{S::TB_ENDTRACK, 32}));
    EXPECT_EQ(volume->GetPos(), 32);
    EXPECT_TRUE(volumeHovers.empty());  // a plain slider has no hover

    // A capture taken away mid-drag ends the track as a release does; the release after it adds
    // nothing.
    seekNotes.clear();
    Move(At(seek, 215));
    sim.MouseDown();
    kptest::PumpFor(60);
    wxMouseCaptureLostEvent lost(seek->GetId());
    seek->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(seek->HasCapture());
    sim.MouseUp();
    kptest::PumpFor(100);
    EXPECT_EQ(seekNotes, (std::vector<Note>{
                             {S::TB_THUMBTRACK, 5000}, {S::TB_THUMBPOSITION, 5000}, {S::TB_ENDTRACK, 5000}}));
    seek->SetPos(8000);

    // Disabled: nothing.
    seekNotes.clear();
    seek->Disable();
    Click(At(seek, 300));
    EXPECT_TRUE(seekNotes.empty());
    EXPECT_EQ(seek->GetPos(), 8000);

    // A slider that goes while it is held gives the pointer back first.
    Move(At(volume, 50));
    sim.MouseDown();
    kptest::PumpFor(60);
    ASSERT_TRUE(volume->HasCapture());
    delete volume;
    volume = nullptr;
    EXPECT_FALSE(wxWindow::GetCapture());
    sim.MouseUp();
    kptest::PumpFor(50);
}

TEST_F(SliderWindow, HoverReportsTheRawValueAtTheSlidersCentreAndMinusOneOnLeaving) {
    const wxRect r = seek->GetScreenRect();
    Move(At(seek, 215));
    ASSERT_FALSE(hovers.empty());
    EXPECT_EQ(hovers.back().x, r.x + 215);
    EXPECT_EQ(hovers.back().y, r.y + r.height / 2);
    EXPECT_EQ(hovers.back().value, 5000);
    Move(At(seek, 5));
    EXPECT_EQ(hovers.back().value, -249);  // a margin gives a value that hides the preview
    Move(away());
    EXPECT_EQ(hovers.back().value, -1);

    // Disabling or hiding while hovered ends the hover too.
    Move(At(seek, 100));
    EXPECT_GE(hovers.back().value, 0);
    seek->Disable();
    EXPECT_EQ(hovers.back().value, -1);
    seek->Enable();
    Move(At(seek, 120));
    Move(At(seek, 100));
    EXPECT_GE(hovers.back().value, 0);
    seek->Hide();
    kptest::PumpFor(50);
    EXPECT_EQ(hovers.back().value, -1);
    seek->Show();
    kptest::PumpFor(50);

    // The preview check timer: a hover the pointer has left ends at the check, one inside stays.
    Move(away());
    hovers.clear();
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(wxPoint(100, 11));
    motion.SetEventObject(seek);
    seek->GetEventHandler()->ProcessEvent(motion);
    ASSERT_EQ(hovers.size(), 1u);
    seek->OnTimer(S::ID_TIMER_PREVIEW_CHECK + 1);  // another timer: nothing
    EXPECT_EQ(hovers.size(), 1u);
    seek->OnTimer(S::ID_TIMER_PREVIEW_CHECK);
    ASSERT_EQ(hovers.size(), 2u);
    EXPECT_EQ(hovers.back().value, -1);
}

TEST_F(SliderWindow, ThumbAndLevelBarAreRedWhereTheGeometrySays) {
    seek->SetPos(5000);
    volume->SetPos(64);
    frame->Update();
    kptest::PumpFor(100);
    const wxColour red(255, 0, 0), track(10, 10, 10), line(80, 80, 80), ground(60, 60, 60);
    const wxImage s = kptest::WindowImage(seek);
    ASSERT_TRUE(s.IsOk());
    const KivoSliderGeometry g = KivoSliderLayout(wxRect(0, 0, 430, 23), 0, 10000, 5000, 0);
    const int mid = g.track.y + g.track.height / 2;
    EXPECT_TRUE(kptest::IsColour(s, g.thumb.x, mid, red));
    EXPECT_TRUE(kptest::IsColour(s, g.thumb.GetRight(), g.thumb.y, red));
    EXPECT_TRUE(kptest::IsColour(s, g.thumb.x - 1, mid, track));
    EXPECT_TRUE(kptest::IsColour(s, g.thumb.GetRight() + 1, mid, track));
    EXPECT_TRUE(kptest::IsColour(s, 100, g.line.y, line));
    EXPECT_TRUE(kptest::IsColour(s, 100, 1, ground));
    EXPECT_TRUE(kptest::IsColour(s, 5, mid, ground));  // the margin

    const wxImage v = kptest::WindowImage(volume);
    const KivoSliderGeometry gv = KivoSliderLayout(wxRect(0, 0, 160, 23), 0, 128, 64, 1);
    EXPECT_EQ(gv.thumb.x, 15);
    EXPECT_TRUE(kptest::IsColour(v, 15, mid, red));
    EXPECT_TRUE(kptest::IsColour(v, gv.thumb.GetRight(), mid, red));
    EXPECT_TRUE(kptest::IsColour(v, gv.thumb.GetRight() + 1, mid, track));
    EXPECT_TRUE(kptest::IsColour(v, 14, mid, ground));
}

// The program's templates get the skinned controls at their rectangles.
TEST(SkinControls, FactoryMakesImageButtonsAndSlidersOfTheTemplate) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    using namespace plat;
    DialogTemplate t;
    t.cx = 547;
    t.cy = 50;
    t.fontFace = L"MS Shell Dlg";
    t.fontSize = 8;
    t.controls = {
        {1000, L"BUTTON", L"Play", 262, 16, 24, 24, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0},
        {1007, L"msctls_trackbar32", L"", 475, 20, 65, 14, WS_CHILD | WS_VISIBLE | TBS_BOTH | TBS_NOTICKS, 0},
        {1004, L"msctls_trackbar32", L"", 7, 2, 450, 14, WS_CHILD | WS_VISIBLE | WS_DISABLED | TBS_BOTH, 0},
        {1005, L"STATIC", L"00:00:00 / 00:00:00", 450, 4, 88, 8, WS_CHILD | SS_CENTER, 0},
        {1, L"BUTTON", L"OK", 10, 10, 50, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0},
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "template");
    const gui::DialogBaseUnits u = gui::GetDialogBaseUnits(frame, gui::DialogFont(t));
    const auto made = gui::CreateDialogControls(frame, t, u, SkinControlFactory());
    ASSERT_EQ(made.size(), 5u);
    auto* play = dynamic_cast<zvButton*>(made[0]);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->GetId(), 1000);
    EXPECT_EQ(play->GetLabel(), wxString("Play"));
    EXPECT_EQ(play->GetRect(), gui::DialogRectToPixels(262, 16, 24, 24, u));
    auto* vol = dynamic_cast<CKivoSliderCtrl*>(made[1]);
    ASSERT_TRUE(vol);
    EXPECT_EQ(vol->GetRect(), gui::DialogRectToPixels(475, 20, 65, 14, u));
    auto* seekSlider = dynamic_cast<CKivoSliderCtrl*>(made[2]);
    ASSERT_TRUE(seekSlider);
    EXPECT_FALSE(seekSlider->IsEnabled());
    EXPECT_FALSE(dynamic_cast<zvButton*>(made[3]));
    EXPECT_FALSE(made[3]->IsShown());
    EXPECT_FALSE(dynamic_cast<zvButton*>(made[4]));  // a plain push button stays native
    frame->Destroy();
}

}  // namespace
