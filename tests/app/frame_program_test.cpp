// The real program on the test's X server (no window manager): title bar, control panel, full
// screen and the window's own move and size drags, driven by XTest and read back as pixels.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <chrono>
#include <thread>

#include "common/child_process.h"
#include "platform/gui/resource_dialog.h"
#include "frame_program.h"

using namespace frametest;

namespace {

class FrameProgramTest : public FrameProgramFixture {
  protected:
    // Waits until the clip plays in the program's window.
    void StartPlaying(FrameProgram& p) {
        FrameProgramFixture::StartPlaying(p);
        ASSERT_TRUE(kptest::PollUntil([&] { return ViewMoves(p, 300); }, 10000)) << "no moving picture";
    }
    // The picture changes within `ms`.
    bool ViewMoves(FrameProgram& p, int ms) {
        const Shot a = p.Capture(places_.frame.view);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return p.Capture(places_.frame.view).Difference(a) > 0.02;
    }
    static wxPoint Centre(const wxRect& r) { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }
    // Away from the buttons, so that no hover look is read.
    static void PointerAway(FrameProgram& p) { p.PointerTo(5, kH / 2); }
    static void ClickButton(FrameProgram& p, const wxRect& button) {
        p.Click(Centre(button).x, Centre(button).y);
        PointerAway(p);
    }
    // The width the dialog font gives a text (the panel and the title bar draw with it).
    static int TextWidth(const wxString& text) {
        const auto t = plat::LoadDialog(310);
        wxBitmap bitmap(10, 10);
        wxMemoryDC dc(bitmap);
        dc.SetFont(plat::gui::DialogFont(*t));
        return dc.GetTextExtent(text).x;
    }};

TEST_F(FrameProgramTest, TitleButtonsAndTimeTextLieWhereTheLayoutSays) {
    FrameProgram p({clip_});
    StartPlaying(p);
    ASSERT_EQ(p.Geometry().GetSize(), wxSize(kW, kH));

    // The file name, centred in white on the skin colour.
    const wxRect title = places_.frame.title;
    const wxRect band(InTitle(places_, places_.title.menu).GetRight() + 4, title.y + 3,
                      InTitle(places_, places_.title.minimize).x - InTitle(places_, places_.title.menu).GetRight() - 8,
                      title.height - 6);
    const Shot caption = p.Capture(band);
    EXPECT_TRUE(caption.Is(2, 2, 60, 60, 60));
    const auto [first, last] = LightColumns(caption);
    ASSERT_GE(first, 0);
    const int centre = band.x + (first + last) / 2;
    EXPECT_NEAR(centre, title.x + title.width / 2, 2);
    EXPECT_NEAR(last - first + 1, TextWidth(wxT("wide20.mp4")), 3);

    // Every button shows its glyph on the face where the layout puts it; the gaps are skin.
    for (const wxRect& b : {places_.panel.open, places_.panel.prev, places_.panel.play, places_.panel.next,
                            places_.panel.stop, places_.panel.playList, places_.panel.mute})
        EXPECT_TRUE(HasGlyph(p.Capture(InPanel(places_, b)))) << b.x;
    for (const wxRect& b : {places_.title.menu, places_.title.minimize, places_.title.fullscreen, places_.title.close})
        EXPECT_TRUE(HasGlyph(p.Capture(InTitle(places_, b)))) << b.x;
    const wxRect gap(InPanel(places_, places_.panel.play).GetRight() + 5, InPanel(places_, places_.panel.play).y, 20,
                     places_.panel.play.height);
    const Shot between = p.Capture(gap);
    for (int x = 0; x < between.width; x += 4) EXPECT_TRUE(between.Is(x, between.height / 2, 60, 60, 60)) << x;

    // The time text, centred in its rectangle, advances while the file plays.
    const wxRect time = InPanel(places_, places_.panel.time);
    const Shot t0 = p.Capture(time);
    const auto [t0first, t0last] = LightColumns(t0);
    ASSERT_GE(t0first, 0);
    EXPECT_NEAR(t0last - t0first + 1, TextWidth(wxT("00:00:00 / 00:00:20")), 3);
    EXPECT_NEAR(time.x + (t0first + t0last) / 2, time.x + time.width / 2, 2);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Capture(time).Difference(t0) > 0.01; }, 6000));
}

TEST_F(FrameProgramTest, PlayPausesAndResumesStopResetsTheTime) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect play = InPanel(places_, places_.panel.play);
    PointerAway(p);
    const Shot playing = p.Capture(play);

    ClickButton(p, play);
    // The button's look once it has settled (the hover and pressed looks of the click gone).
    Shot paused;
    EXPECT_TRUE(kptest::PollUntil(
        [&] {
            paused = p.Capture(play);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return paused.Difference(playing) > 0.05 && p.Capture(play).Difference(paused) == 0;
        },
        5000));
    // A picture already on its way may still show; then the picture holds still.
    EXPECT_TRUE(kptest::PollUntil([&] { return !ViewMoves(p, 1000); }, 5000)) << "the picture goes on while paused";
    EXPECT_FALSE(ViewMoves(p, 1000)) << "the picture goes on while paused";
    // The look of a paused file, long after the pointer left the button.
    paused = p.Capture(play);

    ClickButton(p, play);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Capture(play).Difference(playing) < 0.02; }, 3000));
    EXPECT_TRUE(kptest::PollUntil([&] { return ViewMoves(p, 500); }, 5000)) << "the picture stands after Play";

    const wxRect stop = InPanel(places_, places_.panel.stop);
    ClickButton(p, stop);
    ASSERT_TRUE(p.LogHas("CKivoPlayerDoc::DeleteFFMpeg", 5000));
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Capture(play).Difference(paused) < 0.02; }, 3000))
        << p.Capture(play).Difference(paused) << " from the paused look, " << p.Capture(play).Difference(playing)
        << " from the playing look";
    const wxRect time = InPanel(places_, places_.panel.time);
    EXPECT_TRUE(kptest::PollUntil(
        [&] {
            const auto [first, last] = LightColumns(p.Capture(time));
            return first >= 0 && std::abs(last - first + 1 - TextWidth(wxT("00:00:00 / 00:00:00"))) <= 3;
        },
        3000));
}

TEST_F(FrameProgramTest, AQuickClickAndMoveAwayLeaveNoHoverLook) {
    FrameProgram p({});
    ASSERT_TRUE(p.Ready());
    const wxRect stop = InPanel(places_, places_.panel.stop);
    ASSERT_TRUE(kptest::PollUntil([&] { return HasGlyph(p.Capture(stop)); }, 5000));
    PointerAway(p);
    const Shot normal = p.Capture(stop);
    // The release and the move away reach the program together: the pointer has gone by then.
    for (int i = 0; i < 4; ++i) {
        p.QuickClickAndAway(Centre(stop).x, Centre(stop).y, 5, kH / 2);
        EXPECT_TRUE(kptest::PollUntil([&] { return p.Capture(stop).Difference(normal) == 0; }, 2000)) << i;
    }
}

TEST_F(FrameProgramTest, MuteShowsItsImageAndSilencesTheSound) {
    const std::string audio = "/audio.raw";
    kptest::TempDir out;
    FrameProgram p({clip_}, "", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + out.path() + audio});
    StartPlaying(p);
    const std::string file = out.path() + audio;
    ASSERT_TRUE(kptest::PollUntil([&] { return kptest::ReadFileBytes(file).size() > 100000; }, 5000));
    const wxRect mute = InPanel(places_, places_.panel.mute);
    PointerAway(p);
    const Shot sound = p.Capture(mute);
    ClickButton(p, mute);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Capture(mute).Difference(sound) > 0.05; }, 3000));
    EXPECT_TRUE(p.RegistryHas("\"Mute\"=\"1\"", 3000));
    // What the device has taken after a moment is silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::size_t from = kptest::ReadFileBytes(file).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::string bytes = kptest::ReadFileBytes(file);
    ASSERT_GT(bytes.size(), from + 20000);
    std::size_t loud = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) loud += bytes[i] != 0;
    EXPECT_EQ(loud, 0u);
}

TEST_F(FrameProgramTest, TitleBarAndPanelDragsMoveTheWindowButNotInFullScreen) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect start = p.Geometry();
    // A blank stretch of the title bar, and of the panel below the seek slider.
    const wxPoint onTitle(places_.frame.title.x + places_.frame.title.width / 3, places_.frame.title.y + 4);
    p.Drag(onTitle, onTitle + wxPoint(60, 40));
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry().GetPosition() == start.GetPosition() + wxPoint(60, 40); },
                                  3000))
        << p.Geometry().x - start.x << ", " << p.Geometry().y - start.y;
    const wxRect moved = p.Geometry();
    const wxPoint onPanel(places_.frame.panel.x + places_.frame.panel.width / 3, places_.frame.panel.GetBottom() - 4);
    p.Drag(onPanel, onPanel + wxPoint(-30, 20));
    EXPECT_TRUE(kptest::PollUntil(
        [&] { return p.Geometry().GetPosition() == moved.GetPosition() + wxPoint(-30, 20); }, 3000));
    // A quick drag, its moves faster than the window follows, ends where the pointer went.
    const wxRect before = p.Geometry();
    p.Drag(onPanel, onPanel + wxPoint(150, 90), 15, false, true);
    EXPECT_TRUE(kptest::PollUntil(
        [&] { return p.Geometry().GetPosition() == before.GetPosition() + wxPoint(150, 90); }, 3000))
        << p.Geometry().x - before.x << ", " << p.Geometry().y - before.y;
    // A press and release without moving is no drag.
    const wxRect still = p.Geometry();
    p.Click(onTitle.x, onTitle.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(p.Geometry(), still);
    EXPECT_TRUE(p.RegistryHas("\"WinPosX\"=\"" + std::to_string(still.x) + "\"", 3000));
}

TEST_F(FrameProgramTest, AQuickDragOfTheTopLeftCornerSizesTheWindowToThePointer) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect start = p.Geometry();
    // The corner moves with the window's origin while the window is sized.
    p.Drag(wxPoint(2, 2), wxPoint(2 + 120, 2 + 70), 15, false, true);
    const wxRect want(start.x + 120, start.y + 70, start.width - 120, start.height - 70);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry() == want; }, 3000))
        << p.Geometry().x << ", " << p.Geometry().y << " " << p.Geometry().width << " x " << p.Geometry().height;
}

TEST_F(FrameProgramTest, CornerDragKeepsTheVideoAspectAndStopsAtTheMinimum) {
    FrameProgram p({clip_}, "\"AspectResizing\"=\"1\"\r\n");
    StartPlaying(p);
    // The open fits the frame to the picture's aspect (once the player's size is known).
    const FramePlaces start = PlacesFor(kW, kH);
    const int extraW = kW - start.frame.view.width, extraH = kH - start.frame.view.height;
    const auto aspectHolds = [&](const wxRect& r) {
        return std::abs((r.height - extraH) - (r.width - extraW) * 9.0 / 16.0) <= 1.0;
    };
    wxRect g;
    ASSERT_TRUE(kptest::PollUntil([&] { return aspectHolds(g = p.Geometry()); }, 5000)) << g.width << " x " << g.height;
    // The frame settles at that size before the drag: the same for half a second.
    wxRect settled;
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            settled = p.Geometry();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return p.Geometry() == settled;
        },
        5000));
    g = settled;
    // The bottom-right corner of the sizing border, outwards.
    const int w0 = g.width;
    p.Drag(wxPoint(g.width - 3, g.height - 3), wxPoint(g.width - 3 + 200, g.height - 3 + 20), 10);
    ASSERT_TRUE(kptest::PollUntil([&] { return (g = p.Geometry()).width == w0 + 200; }, 3000)) << g.width;
    EXPECT_TRUE(aspectHolds(g)) << g.width << " x " << g.height;

    // Far too small: the panel's minimum width, and the height the ratio gives it.
    p.Drag(wxPoint(g.width - 3, g.height - 3), wxPoint(g.width - 3 - 900, g.height - 3 - 500), 10);
    const std::vector<wxRect> t = apptest::TemplateControlRects(310);
    const int minWidth = KivoPanelMinimumWidth(t[7].width, t[2].width, 30);
    ASSERT_TRUE(kptest::PollUntil([&] { return (g = p.Geometry()).width == minWidth; }, 3000)) << g.width;
    EXPECT_TRUE(aspectHolds(g)) << g.width << " x " << g.height;
    EXPECT_EQ(g.GetPosition(), wxPoint(40, 30));
}

TEST_F(FrameProgramTest, FullScreenSlidesThePanelsInOverThePictureAndComesBack) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect before = p.Geometry();
    const wxRect full = InTitle(places_, places_.title.fullscreen);
    p.Click(Centre(full).x, Centre(full).y);
    ASSERT_TRUE(kptest::PollUntil([&] { return p.Geometry() == wxRect(0, 0, 1920, 1080); }, 5000));
    const FramePlaces fs = PlacesFor(1920, 1080, true, true);
    const wxRect panel = fs.frame.panel;  // slid in
    // Away from the bottom zone: the picture fills the bottom edge.
    p.PointerTo(960, 500, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const wxRect blank(panel.x + panel.width / 3, panel.GetBottom() - 6, 40, 4);
    const auto skinShare = [&](const Shot& s) {
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) n += s.Is(x, y, 60, 60, 60, 4);
        return static_cast<double>(n) / (s.width * s.height);
    };
    EXPECT_LT(skinShare(p.Capture(blank)), 0.5);
    // Into the bottom zone: the panel's own pixels over the picture.
    p.PointerTo(960, 1075, true);
    EXPECT_TRUE(kptest::PollUntil([&] { return skinShare(p.Capture(blank)) > 0.95; }, 3000));
    EXPECT_TRUE(HasGlyph(p.Capture(InPanel(fs, fs.panel.play))));
    // Out again.
    p.PointerTo(960, 500, true);
    EXPECT_TRUE(kptest::PollUntil([&] { return skinShare(p.Capture(blank)) < 0.5; }, 3000));
    // The title bar at y 5.
    p.PointerTo(960, 3, true);
    const wxRect titleBlank(700, 5 + 2, 40, 3);
    EXPECT_TRUE(kptest::PollUntil([&] { return skinShare(p.Capture(titleBlank)) > 0.95; }, 3000));
    // A drag in full screen moves nothing.
    p.Drag(wxPoint(700, 8), wxPoint(760, 60), 8, true);
    EXPECT_EQ(p.Geometry(), wxRect(0, 0, 1920, 1080));
    // Its Fullscreen button brings the window back exactly.
    p.PointerTo(960, 3, true);
    const KivoTitleRects tr = fs.title;
    const wxPoint button(tr.fullscreen.x + tr.fullscreen.width / 2, 5 + tr.fullscreen.y + tr.fullscreen.height / 2);
    ASSERT_TRUE(kptest::PollUntil([&] { return skinShare(p.Capture(titleBlank)) > 0.95; }, 3000));
    const wxRect buttonRect(tr.fullscreen.x, 5 + tr.fullscreen.y, tr.fullscreen.width, tr.fullscreen.height);
    ASSERT_TRUE(kptest::PollUntil([&] { return HasGlyph(p.Capture(buttonRect)); }, 3000));
    p.Click(button.x, button.y);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry() == before; }, 5000)) << p.Geometry().x;
}

TEST_F(FrameProgramTest, CloseButtonEndsTheProgramCleanly) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect close = InTitle(places_, places_.title.close);
    p.Click(Centre(close).x, Centre(close).y);
    EXPECT_EQ(p.WaitExit(10000), 0);
    EXPECT_NE(p.Log().find("CKivoPlayerDoc::OnCloseDocument"), std::string::npos);
}

}  // namespace
