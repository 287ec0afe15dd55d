// The real program under a window manager (openbox): moves by the title bar go through it, a
// double click on the picture is no move, minimising pauses, and the size rule reaches it as
// size hints.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <thread>

#include "frame_program.h"

using namespace frametest;

namespace {

class FrameWmTest : public FrameProgramFixture {
  protected:
    void SetUp() override {
        FrameProgramFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so this one
        // has to check for it before it starts a window manager.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!kptest::HaveProgram("openbox")) GTEST_SKIP() << "needs openbox";
        // Started here, the window manager runs before a test creates its FrameProgram. It also
        // outlives it, because locals of the test body are destroyed before the fixture's members.
        wm_ = std::make_unique<WindowManager>();
        ASSERT_TRUE(wm_->running());
    }
    // False while the window has no normal hints property. On success hints.flags tells which
    // fields hold values, so callers test a flag before they use its field.
    static bool SizeHints(FrameProgram& p, XSizeHints& hints) {
        long supplied = 0;
        return XGetWMNormalHints(p.display(), p.window(), &hints, &supplied) != 0;
    }

    std::unique_ptr<WindowManager> wm_;
};

TEST_F(FrameWmTest, SizeHintsCarryTheMinimumAndTheAspect) {
    FrameProgram p({clip_}, "\"AspectResizing\"=\"1\"\r\n");
    StartPlaying(p);
    const std::vector<wxRect> t = apptest::TemplateControlRects(310);
    // The expected width comes from the program's own rule applied to the template's control
    // rectangles, so it follows a change of the template.
    const int minWidth = KivoPanelMinimumWidth(t[7].width, t[2].width, 30);
    XSizeHints hints{};
    // The poll waits for PAspect and not just for the property, so hints without an aspect are not
    // taken for the final ones.
    ASSERT_TRUE(kptest::PollUntil([&] { return SizeHints(p, hints) && (hints.flags & PAspect); }, 5000));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, minWidth);
    // Only a lower bound here, since the aspect rule may ask for more height; without that rule
    // the height is exactly 300, as checked below.
    EXPECT_GE(hints.min_height, 300);
    ASSERT_TRUE(hints.flags & PBaseSize);
    const wxRect g = p.Geometry();
    const FramePlaces places = PlacesFor(g.width, g.height);
    // A window manager subtracts the base size before it applies the aspect, so the base has to be
    // all of the window but the picture. With a 960x540 view in a 970x620 window the base is
    // 10x80, and 960 / 540 is 16:9 although 970 / 620 is not.
    EXPECT_EQ(hints.base_width, g.width - places.frame.view.width);
    EXPECT_EQ(hints.base_height, g.height - places.frame.view.height);
    // Each limit is a fraction of two integers, hence the tolerance. With the lower and upper
    // limits both at 16:9 the shape is fixed.
    EXPECT_NEAR(static_cast<double>(hints.min_aspect.x) / hints.min_aspect.y, 16.0 / 9.0, 0.01);
    EXPECT_NEAR(static_cast<double>(hints.max_aspect.x) / hints.max_aspect.y, 16.0 / 9.0, 0.01);

    // Without the aspect rule only the minimum goes in.
    FrameProgram free({clip_});
    StartPlaying(free);
    ASSERT_TRUE(kptest::PollUntil([&] { return SizeHints(free, hints) && (hints.flags & PMinSize); }, 5000));
    EXPECT_EQ(hints.min_width, minWidth);
    EXPECT_EQ(hints.min_height, 300);
    EXPECT_FALSE(hints.flags & PAspect);
}

TEST_F(FrameWmTest, TitleBarDragMovesThroughTheWindowManager) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect start = p.Geometry();
    const FramePlaces places = PlacesFor(start.width, start.height);
    // A third of the way along the title bar and 4 pixels below its top edge.
    const wxPoint onTitle(places.frame.title.x + places.frame.title.width / 3, places.frame.title.y + 4);
    p.Drag(onTitle, onTitle + wxPoint(80, 50), 12);
    // The move is carried out by another process, so the position is polled. It must match the
    // drag's offset exactly.
    EXPECT_TRUE(kptest::PollUntil(
        [&] { return p.Geometry().GetPosition() == start.GetPosition() + wxPoint(80, 50); }, 3000))
        << p.Geometry().x - start.x << ", " << p.Geometry().y - start.y;
}

TEST_F(FrameWmTest, DoubleClickOnThePicturePausesAndMovesNothing) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect start = p.Geometry();
    const FramePlaces places = PlacesFor(start.width, start.height);
    const wxRect view = places.frame.view;
    // Compares two captures of the view taken ms apart; a difference above 0.02 counts as a moving
    // picture.
    const auto moves = [&](int ms) {
        const Shot a = p.Capture(view);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return p.Capture(view).Difference(a) > 0.02;
    };
    // The picture has to be seen moving first, or a still one after the double click would prove
    // nothing.
    ASSERT_TRUE(kptest::PollUntil([&] { return moves(300); }, 10000));
    p.PointerTo(view.x + view.width / 2, view.y + view.height / 2);
    // Two press and release pairs without a pause between them, so they arrive close enough
    // together to make a double click.
    XTestFakeButtonEvent(p.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(p.display(), 1, False, CurrentTime);
    XTestFakeButtonEvent(p.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(p.display(), 1, False, CurrentTime);
    // Xlib buffers requests; without the flush the clicks could stay in this process during the
    // sleep.
    XFlush(p.display());
    // Gives the pause time to take hold before the first of the two captures is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(moves(1000)) << "the picture goes on";
    EXPECT_EQ(p.Geometry(), start);
}

TEST_F(FrameWmTest, MinimisePausesAndRestoringResumes) {
    kptest::TempDir out;
    const std::string audio = out.path() + "/audio.raw";
    // SDL's disk driver writes the samples to a file instead of a device, so the test can read
    // what would have been heard.
    FrameProgram p({clip_}, "", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio});
    StartPlaying(p);
    // Counts the non-zero bytes from an offset on. Silence is written as zeros, so the file can
    // grow while this count stays at 0.
    const auto soundSince = [&](std::size_t from) {
        const std::string bytes = kptest::ReadFileBytes(audio);
        std::size_t loud = 0;
        for (std::size_t i = from; i < bytes.size(); ++i) loud += bytes[i] != 0;
        return loud;
    };
    ASSERT_TRUE(kptest::PollUntil([&] { return soundSince(0) > 20000; }, 5000));
    const wxRect g = p.Geometry();
    const FramePlaces places = PlacesFor(g.width, g.height);
    const wxRect minimize = InTitle(places, places.title.minimize);
    p.Click(minimize.x + minimize.width / 2, minimize.y + minimize.height / 2);
    ASSERT_TRUE(kptest::PollUntil([&] { return wm_->Iconic(p.window()); }, 5000));
    // The window can be iconic before the program has handled the change, so the log line is
    // awaited too. The sleep after it lets sound already on its way reach the file before the
    // offset is taken.
    ASSERT_TRUE(p.LogHas("CMainFrame::OnSize - Minimize", 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::size_t paused = kptest::ReadFileBytes(audio).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // The file must keep growing while minimised; otherwise a count of 0 on the next line could
    // just mean that nothing was written.
    EXPECT_GT(kptest::ReadFileBytes(audio).size(), paused + 20000);
    EXPECT_EQ(soundSince(paused), 0u) << "sound goes on while minimised";

    wm_->Activate(p.window());
    ASSERT_TRUE(kptest::PollUntil([&] { return !wm_->Iconic(p.window()); }, 5000));
    // Taken after the window is back, so only sound written from here on counts as resumed.
    const std::size_t restored = kptest::ReadFileBytes(audio).size();
    EXPECT_TRUE(kptest::PollUntil([&] { return soundSince(restored) > 20000; }, 5000));
}

TEST_F(FrameWmTest, FullScreenThroughTheWindowManagerAndBackExactly) {
    FrameProgram p({clip_});
    StartPlaying(p);
    const wxRect before = p.Geometry();
    const FramePlaces places = PlacesFor(before.width, before.height);
    const wxRect full = InTitle(places, places.title.fullscreen);
    p.Click(full.x + full.width / 2, full.y + full.height / 2);
    ASSERT_TRUE(kptest::PollUntil([&] { return p.Geometry() == wxRect(0, 0, 1920, 1080); }, 5000))
        << p.Geometry().width;
    p.PointerTo(960, 3, true);
    // The button is looked up again for a 1920x1080 full screen window, because the places
    // computed from the old size no longer hold.
    const FramePlaces fs = PlacesFor(1920, 1080, true);
    const wxRect button(fs.title.fullscreen.x, 5 + fs.title.fullscreen.y, fs.title.fullscreen.width,
                        fs.title.fullscreen.height);
    // Once the title bar has slid in, laid out across the screen.
    ASSERT_TRUE(kptest::PollUntil([&] { return HasGlyph(p.Capture(button)); }, 5000));
    p.Click(button.x + button.width / 2, button.y + button.height / 2);
    // Compares the whole rectangle, so both the position and the size from before full screen must
    // return.
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry() == before; }, 5000))
        << p.Geometry().x << "," << p.Geometry().y << " " << p.Geometry().width << "x" << p.Geometry().height;
}

}  // namespace
