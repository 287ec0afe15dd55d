// The program's keys and mouse as a user meets them: the real program on the test's X server,
// driven with XTest, its window read back from the server and its settings and log from its home.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "frame_program.h"

namespace {

using frametest::FrameProgram;

// 30 s of a 320 x 240 moving picture (a counter and a band that change every second) with a tone.
std::string SmallClip() {
    return frametest::Clip("testsrc320.mp4",
                           "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                           "-t 30 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

constexpr const char* kOpened = "OnOpenDocument of (";

// Two reads of the picture a second apart: equal while paused.
bool PictureStands(FrameProgram& p) {
    const wxRect g = p.Geometry();
    const wxRect upper(0, 0, g.width, g.height * 3 / 4);
    const frametest::Shot a = p.Capture(upper);
    ::usleep(1000 * 1000);
    return a.rgb == p.Capture(upper).rgb;
}

class CommandProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
        clip = SmallClip();
        ASSERT_FALSE(clip.empty());
    }
    std::string clip;
};

TEST_F(CommandProgram, KeysWheelDragTheOpenDialogFullScreenAndTheMenuButton) {
    FrameProgram p({clip}, "\"SaveLastFolder\"=\"1\"\r\n", {}, "\"Volume\"=\"50\"\r\n");
    ASSERT_TRUE(p.Ready());
    ASSERT_TRUE(p.LogHas("PlayMovie - OpenFile Success", 20000));
    const frametest::FramePlaces places = frametest::PlacesFor(p.Geometry().width, p.Geometry().height);
    const wxRect view = places.frame.view;
    p.Click(view.x + view.width / 2, view.y + view.height / 2);  // the view takes the key focus

    // "1.0 x Video Size" by its key: 320 is under 500 pixels, so 15/10 of the picture, plus what the
    // frame holds besides the view.
    const wxSize extra = p.Geometry().GetSize() - view.GetSize();
    p.Key(XK_2);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry().GetSize() == wxSize(480, 360) + extra; }, 5000))
        << p.Geometry().width << " x " << p.Geometry().height;
    const wxRect small = frametest::PlacesFor(480 + extra.x, 360 + extra.y).frame.view;

    // The wheel over the picture: two volume steps a notch, stored at once.
    p.PointerTo(small.x + 100, small.y + 100);
    p.Button(4, true);
    p.Button(4, false);
    EXPECT_TRUE(p.RegistryHas("\"Volume\"=\"52\"", 3000));
    for (int i = 0; i < 2; ++i) {
        p.Button(5, true);
        p.Button(5, false);
    }
    EXPECT_TRUE(p.RegistryHas("\"Volume\"=\"48\"", 3000));

    // A drag on the picture moves the frame by the pointer's way.
    const wxPoint before = p.Geometry().GetPosition();
    p.Drag(wxPoint(small.x + 50, small.y + 50), wxPoint(small.x + 90, small.y + 80));
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry().GetPosition() == before + wxPoint(40, 30); }, 3000))
        << p.Geometry().x - before.x << ", " << p.Geometry().y - before.y;

    // Ctrl+O: the chooser is the open dialog; Escape opens nothing.
    const int opens = Count(p.Log(), kOpened);
    p.PointerTo(small.x + 50, small.y + 50);
    p.Key(XK_o, XK_Control_L);
    ASSERT_TRUE(kptest::PollUntil([&] { return p.FindNamed("Open") != 0; }, 8000));
    ::usleep(300 * 1000);
    p.Key(XK_Escape);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.FindNamed("Open") == 0; }, 5000));
    ::usleep(300 * 1000);
    EXPECT_EQ(Count(p.Log(), kOpened), opens);

    // Enter covers the screen; Esc gives the exact rectangle back.
    const wxRect windowed = p.Geometry();
    p.PointerTo(small.x + 50, small.y + 50);
    p.Key(XK_Return);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry() == wxRect(0, 0, 1920, 1080); }, 5000));
    p.Key(XK_Escape);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry() == windowed; }, 5000));

    // The Menu button drops "Main" itself down: its Exit item, a letter away, ends the program.
    const frametest::FramePlaces now = frametest::PlacesFor(windowed.width, windowed.height);
    const wxRect menu = frametest::InTitle(now, now.title.menu);
    p.Click(menu.x + menu.width / 2, menu.y + menu.height / 2);
    ::usleep(800 * 1000);
    p.Key(XK_x);
    EXPECT_EQ(p.WaitExit(15000), 0);
}

TEST_F(CommandProgram, SpaceAndDoubleClickPauseAndResume) {
    // Nothing plays and the last file is remembered: Space does nothing, a double click opens it.
    FrameProgram p({}, "\"SaveLastFile\"=\"1\"\r\n\"LastFile\"=\"" + clip + "\"\r\n");
    ASSERT_TRUE(p.Ready());
    const frametest::FramePlaces places = frametest::PlacesFor(p.Geometry().width, p.Geometry().height);
    const wxPoint centre = places.frame.view.GetPosition() + places.frame.view.GetSize() / 2;
    p.Click(centre.x, centre.y);
    ::usleep(500 * 1000);
    p.Key(XK_space);
    ::usleep(800 * 1000);
    EXPECT_EQ(Count(p.Log(), kOpened), 0);
    p.Click(centre.x, centre.y);
    p.Click(centre.x, centre.y);
    ASSERT_TRUE(kptest::PollUntil([&] { return Count(p.Log(), kOpened) == 1; }, 10000));
    ASSERT_TRUE(kptest::PollUntil([&] { return !PictureStands(p); }, 15000));  // playing

    // A picture on its way when the pause came may still show: then the picture stands, and
    // goes on once playing again (its counter turns once a second of the clip).
    const auto playsAgain = [&] { return kptest::PollUntil([&] { return !PictureStands(p); }, 5000); };
    p.Key(XK_space);
    EXPECT_TRUE(kptest::PollUntil([&] { return PictureStands(p); }, 5000));
    EXPECT_TRUE(PictureStands(p));
    p.Key(XK_space);
    EXPECT_TRUE(playsAgain());
    // A double click on the picture is Play / Pause too.
    p.Click(centre.x, centre.y);
    p.Click(centre.x, centre.y);
    EXPECT_TRUE(kptest::PollUntil([&] { return PictureStands(p); }, 5000));
    EXPECT_TRUE(PictureStands(p));
    p.Key(XK_space);
    EXPECT_TRUE(playsAgain());
}

}  // namespace
