/*
 * Checks the engine's windows on a running X server: a child made inside a host, and a top-level
 * made without one. Both tests start the platform layer before making windows, then open a
 * separate Xlib connection to see those windows as another client does. The first follows them
 * from creation to destruction on another thread; the second reads back the events chosen for each
 * kind.
 */
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after the test framework.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

#include "platform/x11win.h"

namespace {

TEST(X11EngineWindows, ChildTopLevelAndDestroyFromAnotherThread) {
    ASSERT_TRUE(plat::X11EngineInit());
    plat::X11Window host = plat::X11CreateHostWindow(300, 200, "host");
    ASSERT_NE(host, 0u);
    // Off the visible screen, clear of other tests' windows on the shared server.
    plat::X11MoveWindow(host, -4000, -4000);
    int w = 0, h = 0;
    ASSERT_TRUE(plat::X11GetOuterSize(host, &w, &h));
    plat::X11Window child = plat::X11CreateEngineChild(host, w, h, "Video000");
    ASSERT_NE(child, 0u);
    int cw = 0, ch = 0;
    ASSERT_TRUE(plat::X11GetOuterSize(child, &cw, &ch));
    EXPECT_EQ(cw, w);
    EXPECT_EQ(ch, h);
    EXPECT_FALSE(plat::X11IsEngineTopLevel(child));

    plat::X11Window top = plat::X11CreateEngineTopLevel(320, 240, false, "Video001");
    ASSERT_NE(top, 0u);
    EXPECT_TRUE(plat::X11IsEngineTopLevel(top));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XClassHint hint;
    // Zero means no class was read and hint stays unset, so the test must stop before its strings
    // are compared and freed.
    ASSERT_NE(XGetClassHint(d, top, &hint), 0);
    EXPECT_STREQ(hint.res_class, "FFMPEGVIDEOWNDCLASS");
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_TRUE(plat::X11MoveWindow(top, -4000, -4000));
    EXPECT_TRUE(plat::X11ResizeWindow(top, 200, 100));
    EXPECT_TRUE(plat::X11ShowWindow(top));

    std::thread t([&] {
        EXPECT_TRUE(plat::X11DestroyWindow(child));
        EXPECT_TRUE(plat::X11DestroyWindow(top));
    });
    // Both destroy calls must have returned before existence is checked, and the thread uses this
    // scope's locals by reference.
    t.join();
    EXPECT_FALSE(plat::X11WindowExists(child));
    EXPECT_FALSE(plat::X11IsEngineTopLevel(top));
    // A window that is already gone is an ordinary failure, never the end of the program.
    plat::X11ResizeWindow(child, 10, 10);
    EXPECT_FALSE(plat::X11WindowExists(child));
    XCloseDisplay(d);
    plat::X11DestroyWindow(host);
}

TEST(X11EngineWindows, EventSelectionOnAnotherConnection) {
    ASSERT_TRUE(plat::X11EngineInit());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    plat::X11Window host = plat::X11CreateHostWindow(100, 100, "host");
    plat::X11MoveWindow(host, -4000, -4000);
    plat::X11Window child = plat::X11CreateEngineChild(host, 100, 100, "Video");
    plat::X11Window top = plat::X11CreateEngineTopLevel(100, 100, true, "Video");
    ASSERT_TRUE(plat::X11SelectEngineEvents(d, child));
    ASSERT_TRUE(plat::X11SelectEngineEvents(d, top));
    XWindowAttributes a;
    // your_event_mask holds only what the asking connection selected, so the query must use the
    // same d that X11SelectEngineEvents was given.
    ASSERT_NE(XGetWindowAttributes(d, child, &a), 0);
    EXPECT_EQ(a.your_event_mask & (ExposureMask | StructureNotifyMask), ExposureMask | StructureNotifyMask);
    EXPECT_EQ(a.your_event_mask & (ButtonPressMask | KeyPressMask), 0);  // falls through to the host
    ASSERT_NE(XGetWindowAttributes(d, top, &a), 0);
    // Made without a host to take its input, this window must select both bits itself; one alone
    // fails the comparison.
    EXPECT_EQ(a.your_event_mask & (ButtonPressMask | KeyPressMask), ButtonPressMask | KeyPressMask);
    plat::X11DestroyWindow(child);
    plat::X11DestroyWindow(top);
    plat::X11DestroyWindow(host);
    XCloseDisplay(d);
}

}  // namespace
