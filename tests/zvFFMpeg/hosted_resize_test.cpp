// The hosted video window keeps its place inside its host while the host is resized: SDL keeps the
// window's position in screen coordinates, which must not move it within the host.
#include <gtest/gtest.h>

#include "control_fixtures.h"
#include "platform/x11win.h"

using namespace enginetest;

namespace {

TEST(HostedResize, TheVideoWindowStaysAtTheHostsOriginThroughEverySize) {
    MessageSink sink;
    // The host away from the screen's origin, as a view inside a main window is.
    ASSERT_TRUE(plat::X11MoveWindow(HostWindow(), 200, 150));
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Clip40s()), 0), nullptr);
    const plat::X11Window w = p->GetVideoWnd();
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 2; }, 5000));
    for (const auto& [width, height] : {std::pair{400, 225}, {320, 180}, {480, 270}, {300, 200}}) {
        p->SetWindowSize(width, height);
        // Enough pictures for SDL to have seen the window's configure events in between.
        const uint64_t shown = p->frames_presented;
        ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > shown + 4; }, 3000));
        plat::X11Rect got;
        ASSERT_TRUE(plat::X11GetGeometry(w, &got));
        EXPECT_EQ(plat::X11GetParent(w), HostWindow());
        EXPECT_EQ(got.x, 0) << width;
        EXPECT_EQ(got.y, 0) << width;
        EXPECT_EQ(got.width, width);
        EXPECT_EQ(got.height, height);
    }
    p->Close();
}

}  // namespace
