// The rules of the main frame, the control panel and the title bar that need no window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/FrameLayout.h"
#include "app/FrameMoveDrag.h"
#include "app/panels/PanelLayout.h"

namespace {

TEST(PanelLayout, TransportRowIsCentredAndTheRestFollowsTheEdges) {
    // Template rectangles as a 1000-pixel panel made them: the Play button 36 wide.
    KivoPanelRects cur;
    cur.play = wxRect(458, 26, 36, 39);
    cur.stop = wxRect(556, 26, 42, 39);
    cur.open = wxRect(360, 26, 42, 39);
    cur.next = wxRect(507, 26, 42, 39);
    cur.prev = wxRect(410, 26, 42, 39);
    cur.seek = wxRect(12, 3, 788, 23);
    cur.time = wxRect(788, 7, 154, 13);
    cur.playList = wxRect(12, 26, 42, 39);
    cur.mute = wxRect(782, 26, 42, 39);
    cur.volume = wxRect(831, 33, 114, 23);
    const KivoPanelInitial initial{114, 154, 42};
    const KivoPanelRects r = KivoLayoutPanel(1000, cur, initial, 30);
    EXPECT_EQ(r.play.x, 482);
    EXPECT_EQ(r.next.x, 548);
    EXPECT_EQ(r.stop.x, 614);
    EXPECT_EQ(r.prev.x, 416);
    EXPECT_EQ(r.open.x, 350);
    for (const wxRect& b : {r.play, r.next, r.stop, r.prev, r.open}) {
        EXPECT_EQ(b.width, 36);
        EXPECT_EQ(b.y, 26);
        EXPECT_EQ(b.height, 39);
    }
    // Seek slider keeps its left edge; the time text and the one-and-a-half volume slider end a
    // gap before the right edge; Mute ends where the volume slider begins.
    EXPECT_EQ(r.seek, wxRect(12, 3, 1000 - 60 - 154, 23));
    EXPECT_EQ(r.time, wxRect(1000 - 30 - 154, 7, 154, 13));
    EXPECT_EQ(r.volume, wxRect(1000 - 30 - 171, 33, 171, 23));
    EXPECT_EQ(r.mute, wxRect(r.volume.x - 42, 26, 42, 39));
    EXPECT_EQ(r.playList, wxRect(30, 26, 42, 39));
}

TEST(PanelLayout, MinimumWidth) {
    // 2 x (3 x 114 / 2 + 3.5 x 42 + 4 x 30) = 2 x (171 + 147 + 120)
    EXPECT_EQ(KivoPanelMinimumWidth(114, 42, 30), 876);
    // The integer division of the volume width comes first: 3 x 65 / 2 = 97.
    EXPECT_EQ(KivoPanelMinimumWidth(65, 35, 30), static_cast<int>(2.0 * (97 + 3.5 * 35 + 120)));
    EXPECT_EQ(KivoPanelMinimumWidth(65, 35, 30), 679);
}

TEST(TitleLayout, ButtonsGoToTheRightEdgeAndShrinkByTwo) {
    KivoTitleRects init;
    init.menu = wxRect(10, 2, 131, 22);
    init.minimize = wxRect(600, 2, 22, 22);
    init.fullscreen = wxRect(640, 2, 22, 22);
    init.close = wxRect(680, 2, 22, 22);
    const KivoTitleRects r = KivoLayoutTitle(1000, 30, init, init);
    EXPECT_EQ(r.close, wxRect(968, 5, 20, 20));
    EXPECT_EQ(r.fullscreen, wxRect(931, 5, 20, 20));
    EXPECT_EQ(r.minimize, wxRect(894, 5, 20, 20));
    EXPECT_EQ(r.menu, wxRect(10, 5, 131, 22));
}

TEST(FrameLayout, WindowModeInsideTheInsetAndFullScreen) {
    const wxSize client(1000, 600);
    KivoFrameRects r = KivoLayoutFrame(client, 31, 81, false);
    EXPECT_EQ(r.title, wxRect(6, 8, 988, 31));
    EXPECT_EQ(r.view, wxRect(6, 39, 988, 600 - 14 - 31 - 81));
    EXPECT_EQ(r.panel, wxRect(6, 600 - 6 - 81, 988, 81));
    EXPECT_EQ(r.view.GetBottom() + 1, r.panel.y);

    r = KivoLayoutFrame(wxSize(1920, 1080), 31, 81, true);
    EXPECT_EQ(r.view, wxRect(0, 0, 1920, 1080));
    EXPECT_EQ(r.title, wxRect(0, -31, 1920, 31));
    EXPECT_EQ(r.panel, wxRect(0, 1080, 1920, 81));
    r = KivoLayoutFrame(wxSize(1920, 1080), 31, 81, true, true, true);
    EXPECT_EQ(r.title, wxRect(0, 5, 1920, 31));
    EXPECT_EQ(r.panel, wxRect(0, 1080 - 81, 1920, 81));
    // A frame smaller than its parts gives no negative sizes.
    r = KivoLayoutFrame(wxSize(8, 8), 31, 81, false);
    EXPECT_GE(r.view.width, 0);
    EXPECT_GE(r.view.height, 0);
}

TEST(FrameLayout, AutoShowInClientCoordinatesOnAMonitorBelowTheFirst) {
    // Full screen on a monitor whose top is at y 1080: the frame's client area starts there.
    const int monitorTop = 1080, cH = 1080, pH = 81, tH = 31;
    int panel = 0, title = 0;
    struct Step {
        int screenY;
        int panel, title;
        bool changed;
    } steps[] = {
        {monitorTop + 540, 0, 0, false},       // the middle: nothing
        {monitorTop + 1070, 1, 0, true},       // the bottom zone: the panel slides in
        {monitorTop + 1075, 1, 0, false},      // staying there is no toggle
        {monitorTop + 600, 0, 0, true},        // leaving: out again
        {monitorTop + 3, 0, 1, true},          // the top zone: the title bar
        {monitorTop + 10, 0, 1, false},        // still inside
        {monitorTop + cH - pH, 0, 0, true},    // the zone's edge is outside
        {monitorTop + cH - pH + 1, 1, 0, true},
    };
    for (const Step& s : steps) {
        const bool changed = KivoAutoShowStep(s.screenY - monitorTop, cH, pH, tH, panel, title);
        EXPECT_EQ(panel, s.panel) << s.screenY;
        EXPECT_EQ(title, s.title) << s.screenY;
        EXPECT_EQ(changed, s.changed) << s.screenY;
    }
}

TEST(FrameLayout, PreviewPlace) {
    EXPECT_EQ(KivoPreviewPlace(500, 900, 640, 480), wxPoint(380, 900 - 230));
    EXPECT_EQ(KivoPreviewPlace(500, 900, 1920, 1080), wxPoint(380, 900 - 185));
    EXPECT_EQ(KivoPreviewPlace(500, 900, 0, 0), wxPoint(380, 900 - 185));
    EXPECT_EQ(KivoPreviewPlace(500, 900, 0, 480), wxPoint(380, 900 - 185));
}

TEST(FrameLayout, NearestDisplay) {
    const std::vector<wxRect> two{wxRect(0, 0, 1920, 1080), wxRect(1920, 0, 1280, 1024)};
    EXPECT_EQ(KivoNearestDisplay(two, wxRect(100, 100, 800, 600)), 0);
    EXPECT_EQ(KivoNearestDisplay(two, wxRect(2000, 100, 800, 600)), 1);
    // Across the seam: the larger share wins.
    EXPECT_EQ(KivoNearestDisplay(two, wxRect(1800, 100, 800, 600)), 1);
    EXPECT_EQ(KivoNearestDisplay(two, wxRect(1500, 100, 800, 600)), 0);
    // Off every display: the closest.
    EXPECT_EQ(KivoNearestDisplay(two, wxRect(4000, 2000, 100, 100)), 1);
    EXPECT_EQ(KivoNearestDisplay(two, wxRect(-500, -500, 100, 100)), 0);
    EXPECT_EQ(KivoNearestDisplay({}, wxRect(0, 0, 10, 10)), -1);
}

TEST(FrameLayout, SizeLimits) {
    // Panel minimum, 300 high; the parts that are not view are the base size.
    KivoSizeLimits l = KivoFrameSizeLimits(876, false, 1920, 1080, wxSize(1000, 600), wxSize(988, 474));
    EXPECT_EQ(l.minWidth, 876);
    EXPECT_EQ(l.minHeight, 300);
    EXPECT_EQ(l.ratio, 0);
    EXPECT_EQ(l.extraWidth, 12);
    EXPECT_EQ(l.extraHeight, 126);
    l = KivoFrameSizeLimits(-1, true, 1920, 1080, wxSize(1000, 600), wxSize(988, 474));
    EXPECT_EQ(l.minWidth, 500);
    EXPECT_FLOAT_EQ(l.ratio, 16.0f / 9.0f);
    EXPECT_EQ(l.minHeight, static_cast<int>((500 - 12) / (16.0f / 9.0f) + 126));
    // Without a picture size there is no ratio.
    EXPECT_EQ(KivoFrameSizeLimits(876, true, 0, 0, wxSize(1000, 600), wxSize(988, 474)).ratio, 0);
}

TEST(FrameLayout, CaptionsAreOneLine) {
    EXPECT_EQ(KivoOneLineCaption(L"a\nb\tc\r&d"), L"a b c &d");
    EXPECT_EQ(KivoOneLineCaption(L"plain"), L"plain");
}

TEST(FrameLayout, CueTrackCaptions) {
    struct Case {
        KivoCueCaptionParts parts;
        const wchar_t* caption;
    } cases[] = {
        {{1, L"Perf", L"Song", L"Band", L"Album"}, L"Track 1  - Perf - Song from Band - Album"},
        // The track performer repeats the sheet's (in another case): left out.
        {{1, L"band", L"Song", L"Band", L"Album"}, L"Track 1  - Song from Band - Album"},
        {{3, L"", L"Song", L"", L""}, L"Track 3  - Song"},
        {{4, L"", L"", L"", L"Album"}, L"Track 4  from  - Album"},
        {{5, L"", L"", L"Band", L""}, L"Track 5  from Band"},
        {{6, L"", L"", L"", L""}, L"Track 6 "},
        {{7, L"Perf", L"", L"", L""}, L"Track 7  - Perf - "},
        // A performer equal to an empty sheet performer is kept.
        {{8, L"Perf", L"Song", L"", L""}, L"Track 8  - Perf - Song"},
    };
    for (const Case& c : cases) EXPECT_EQ(KivoCueTrackCaption(c.parts), c.caption);
}

TEST(PanelTime, TextAndSliderFromTheClock) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        KivoEngineClock clock;
        int64_t duration;
        const wchar_t* text;
        int slider;
    } cases[] = {
        {{true, 61.5, 0}, 3725000000, L"00:01:01 / 01:02:05", 165},
        // A stale clock: the pending seek's target.
        {{true, nan, 1800000000}, 3600000000, L"00:30:00 / 01:00:00", 5000},
        // Past the end and before the start: shown at the end passed.
        {{true, 125.0, 0}, 100000000, L"00:01:40 / 00:01:40", 10000},
        {{true, -1.0, 0}, 100000000, L"00:00:00 / 00:01:40", 0},
        {{true, std::numeric_limits<double>::infinity(), 0}, 100000000, L"00:00:00 / 00:01:40", 0},
        // Nothing open, or no duration.
        {{false, 12.0, 0}, 100000000, L"00:00:00 / 00:01:40", 0},
        {{true, 12.0, 0}, 0, L"00:00:00 / 00:00:00", 0},
        {{true, 12.0, 0}, -5, L"00:00:00 / 00:00:00", 0},
    };
    for (const Case& c : cases) {
        const KivoTimeState t = KivoComputeTime(c.clock, c.duration);
        EXPECT_EQ(t.text, c.text) << c.clock.clock;
        EXPECT_EQ(t.sliderPosition, c.slider) << c.clock.clock;
    }
    EXPECT_EQ(KivoClockText(3723900000), L"01:02:03");
}

TEST(PanelScroll, VolumeForEachCode) {
    struct Case {
        int code, current, thumb, volume;
    } cases[] = {
        {2, 50, 90, 40}, {3, 50, 90, 60}, {4, 50, 90, 90}, {5, 50, 90, 90}, {8, 50, 90, 50}, {0, 50, 90, 50},
        {3, 125, 0, 135},  // the document clamps it to 128
    };
    for (const Case& c : cases) EXPECT_EQ(KivoVolumeForScroll(c.code, c.current, c.thumb), c.volume) << c.code;
}

TEST(PanelScroll, OneSeekPerValueAndTheLastValueIsAlwaysReached) {
    bool pending = false;
    std::vector<int> seeks;
    KivoSeekFollower f({[&] { return pending; }, [&](int v) { seeks.push_back(v); }});
    // A click: the press and the release's codes carry one value, one seek.
    EXPECT_FALSE(f.Request(5000));
    EXPECT_FALSE(f.Request(5000));
    EXPECT_FALSE(f.Request(5000));
    f.EndGesture();
    EXPECT_EQ(seeks, (std::vector<int>{5000}));
    // The next click at the same place seeks again.
    f.Request(5000);
    f.EndGesture();
    EXPECT_EQ(seeks.size(), 2u);
    // A drag while the engine is busy: the values wait, the last one is sought once it is free.
    seeks.clear();
    f.Request(6000);
    pending = true;
    EXPECT_TRUE(f.Request(7000));
    EXPECT_TRUE(f.Request(8000));
    f.EndGesture();
    EXPECT_TRUE(f.Poll());
    EXPECT_EQ(seeks, (std::vector<int>{6000}));
    pending = false;
    EXPECT_FALSE(f.Poll());
    EXPECT_EQ(seeks, (std::vector<int>{6000, 8000}));
    EXPECT_FALSE(f.Poll());
    // A reset forgets a waiting value.
    pending = true;
    f.Request(100);
    f.Reset();
    pending = false;
    EXPECT_FALSE(f.Poll());
    EXPECT_EQ(seeks.size(), 2u);
}

TEST(MoveDrag, BeginsOnlyPastTheThreshold) {
    KivoMoveDragState d;
    EXPECT_FALSE(d.Motion(wxPoint(500, 500), 8));  // not armed
    d.Press(wxPoint(100, 100), wxPoint(40, 30));
    EXPECT_FALSE(d.Motion(wxPoint(104, 96), 8));
    EXPECT_FALSE(d.Motion(wxPoint(108, 108), 8));
    EXPECT_TRUE(d.Motion(wxPoint(109, 100), 8));
    // Once begun it follows every move, back inside the threshold too.
    EXPECT_TRUE(d.Motion(wxPoint(101, 100), 8));
    EXPECT_EQ(d.FrameStart(), wxPoint(40, 30));
    d.Release();
    EXPECT_FALSE(d.Motion(wxPoint(300, 300), 8));
}

}  // namespace
