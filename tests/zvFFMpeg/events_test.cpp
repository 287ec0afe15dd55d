// Keys of the engine windows and the full screen: the key rules on a state without threads, the
// monitor choice with a fake geometry, and both for real in engine windows under X.
#include "control_fixtures.h"
#include "platform/x11win.h"

// Xlib last: its macros (None, Bool, Status) must not meet the other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace enginetest;

namespace {

TEST(EngineKeys, Rules) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->seek_by_bytes = 0;
    FakeState f(p.get());
    VideoState& is = f.state;
    is.video_stream = f.AddStream(AVMEDIA_TYPE_VIDEO);
    is.audio_stream = f.AddStream(AVMEDIA_TYPE_AUDIO);
    is.show_mode = kShowVideo;
    is.volume = 64;

    struct SeekCase {
        SDL_Keycode key;
        float interval;
        unsigned chapters;
        double expect;  // seconds from 300 s; NaN: no seek
    } seeks[] = {
        {SDLK_RIGHT, 10, 0, 10},    {SDLK_LEFT, 10, 0, -10},      {SDLK_LEFT, 0, 0, -10},
        {SDLK_RIGHT, 2.5f, 0, 2.5}, {SDLK_UP, 10, 0, 60},         {SDLK_DOWN, 10, 0, -60},
        {SDLK_PAGEUP, 10, 0, 600},  {SDLK_PAGEDOWN, 10, 1, -300},  // never before the start
        {SDLK_PAGEUP, 10, 2, NAN},  {SDLK_PAGEDOWN, 10, 5, NAN},
    };
    f.ic->start_time = 0;
    for (const SeekCase& c : seeks) {
        SCOPED_TRACE(c.key);
        is.seek_request = 0;
        is.seek_position = -1;
        set_clock(&is.audio_clock, 300.0, is.audio_packets.serial);  // the audio clock leads
        p->seek_interval = c.interval;
        f.ic->nb_chapters = c.chapters;
        p->handle_key(&is, Key(c.key));
        if (std::isnan(c.expect)) {
            EXPECT_EQ(is.seek_request.load(), 0);
        } else {
            EXPECT_EQ(is.seek_request.load(), 1);
            EXPECT_NEAR(static_cast<double>(is.seek_position), (300.0 + c.expect) * 1e6, 5000.0);
        }
    }
    f.ic->nb_chapters = 0;
    p->seek_interval = 10;

    // A key seek of a paused file adds no single step.
    is.seek_request = 0;
    p->stream_toggle_pause(&is);
    p->handle_key(&is, Key(SDLK_RIGHT));
    EXPECT_EQ(is.seek_request.load(), 1);
    EXPECT_EQ(is.step.load(), 0);
    EXPECT_EQ(is.paused.load(), 1);

    // Keys that do nothing.
    is.seek_request = 0;
    for (SDL_Keycode k : {SDLK_q, SDLK_ESCAPE, SDLK_x, SDLK_RETURN}) {
        p->handle_key(&is, Key(k));
        EXPECT_EQ(is.paused.load(), 1) << k;
        EXPECT_EQ(is.muted.load(), 0) << k;
        EXPECT_EQ(is.volume.load(), 64) << k;
        EXPECT_EQ(is.seek_request.load(), 0) << k;
        EXPECT_EQ(is.show_mode.load(), kShowVideo) << k;
    }

    // Pause keys resume and end a step; 's' steps.
    is.step = 1;
    p->handle_key(&is, Key(SDLK_SPACE));
    EXPECT_EQ(is.paused.load(), 0);
    EXPECT_EQ(is.step.load(), 0);
    p->handle_key(&is, Key(SDLK_p));
    EXPECT_EQ(is.paused.load(), 1);
    p->handle_key(&is, Key(SDLK_s));
    EXPECT_EQ(is.paused.load(), 0);
    EXPECT_EQ(is.step.load(), 1);

    p->handle_key(&is, Key(SDLK_m));
    EXPECT_EQ(is.muted.load(), 1);
    p->handle_key(&is, Key(SDLK_m));
    EXPECT_EQ(is.muted.load(), 0);
    for (SDL_Keycode up : {SDLK_0, SDLK_KP_MULTIPLY}) {
        int before = is.volume;
        p->handle_key(&is, Key(up));
        EXPECT_GT(is.volume.load(), before);
    }
    for (SDL_Keycode down : {SDLK_9, SDLK_KP_DIVIDE}) {
        int before = is.volume;
        p->handle_key(&is, Key(down));
        EXPECT_LT(is.volume.load(), before);
    }

    // 'f' flips the state even where there is no window to move.
    p->handle_key(&is, Key(SDLK_f));
    EXPECT_EQ(p->is_full_screen.load(), 1);
    EXPECT_EQ(is.force_refresh.load(), 1);
    p->handle_key(&is, Key(SDLK_f));
    EXPECT_EQ(p->is_full_screen.load(), 0);

    // 'w': the video filters first, then the show modes the streams allow.
    int modes[] = {kShowWaves, kShowSpectrum, kShowVideo};
    for (int m : modes) {
        p->handle_key(&is, Key(SDLK_w));
        EXPECT_EQ(is.show_mode.load(), m);
    }
    p->opt_add_vfilter("null");
    p->opt_add_vfilter("hflip");
    p->handle_key(&is, Key(SDLK_w));
    EXPECT_EQ(is.video_filter_index.load(), 1);
    EXPECT_EQ(is.show_mode.load(), kShowVideo);
    p->handle_key(&is, Key(SDLK_w));
    EXPECT_EQ(is.video_filter_index.load(), 0);
    EXPECT_EQ(is.show_mode.load(), kShowWaves);
    // Without video: waves and spectrum only.
    is.video_stream = nullptr;
    for (int m : {kShowSpectrum, kShowWaves, kShowSpectrum}) {
        p->handle_key(&is, Key(SDLK_w));
        EXPECT_EQ(is.show_mode.load(), m);
    }
}

TEST(FullScreen, NearestMonitor) {
    using R = plat::X11Rect;
    std::vector<R> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        std::vector<R> monitors;
        R window;
        int expect;
    } cases[] = {
        {"inside the first", two, {100, 100, 640, 360}, 0},
        {"inside the second", two, {2000, 50, 640, 360}, 1},
        {"mostly on the second", two, {1800, 0, 640, 360}, 1},
        {"mostly on the first", two, {1500, 0, 640, 360}, 0},
        {"right of everything", two, {4000, 100, 100, 100}, 1},
        {"above the first", two, {300, -800, 100, 100}, 0},
        {"monitor with a negative origin",
         {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}},
         {-900, 10, 640, 360},
         1},
        {"no monitor", {}, {0, 0, 10, 10}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::X11NearestMonitor(c.monitors, c.window), c.expect) << c.what;
}

class FakeGeometry : public plat::X11ScreenGeometry {
  public:
    std::vector<plat::X11Rect> monitors;
    plat::X11Rect window;
    std::vector<plat::X11Rect> Monitors() override { return monitors; }
    bool WindowRect(plat::X11Window, plat::X11Rect* r) override {
        *r = window;
        return true;
    }
};

void ExpectGeometry(plat::X11Window w, plat::X11Window parent, plat::X11Rect want, const char* what) {
    plat::X11Rect got;
    ASSERT_TRUE(plat::X11GetGeometry(w, &got)) << what;
    EXPECT_EQ(plat::X11GetParent(w), parent) << what;
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.width, want.width) << what;
    EXPECT_EQ(got.height, want.height) << what;
}

struct FullScreenFixture : ::testing::Test {
    MessageSink sink;
    FakeGeometry geometry;
    void TearDown() override { zvSetScreenGeometry(nullptr); }
};

// The hosted video window goes to the monitor its window is on, at that monitor's origin, and
// comes back to its host at its former size.
TEST_F(FullScreenFixture, CoversTheMonitorOfTheWindowAndRestores) {
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(Clip40s()), 0);
    ASSERT_NE(is, nullptr);
    plat::X11Window w = p->GetVideoWnd();
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 2; }, 5000));
    const plat::X11Rect host{0, 0, 480, 270};
    ExpectGeometry(w, HostWindow(), host, "before");

    // Monitors beside the test screen, so that no other test's windows are covered.
    geometry.monitors = {{4000, 0, 1024, 768}, {5024, 0, 800, 600}};
    struct Case {
        plat::X11Rect window;
        plat::X11Rect monitor;
    } cases[] = {{{5100, 40, 480, 270}, {5024, 0, 800, 600}}, {{4700, 40, 480, 270}, {4000, 0, 1024, 768}}};
    zvSetScreenGeometry(&geometry);
    for (const Case& c : cases) {
        geometry.window = c.window;
        p->ToggleFullScreen();
        EXPECT_EQ(p->is_full_screen.load(), 1);
        ExpectGeometry(w, plat::X11RootWindow(), c.monitor, "full screen");
        int sw = 0, sh = 0;
        zvGetSavedWindowSize(&sw, &sh);
        EXPECT_EQ(sw, 480);
        EXPECT_EQ(sh, 270);
        // The picture follows; the resize event SDL sees keeps the full-screen size.
        uint64_t shown = p->frames_presented;
        ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > shown + 3; }, 3000));
        ExpectGeometry(w, plat::X11RootWindow(), c.monitor, "full screen, after the pictures");
        EXPECT_EQ(p->window_width.load(), c.monitor.width);
        EXPECT_EQ(p->window_height.load(), c.monitor.height);
        EXPECT_EQ(p->size_pending.load(), 0);  // applied by the display

        p->ToggleFullScreen();
        EXPECT_EQ(p->is_full_screen.load(), 0);
        ExpectGeometry(w, HostWindow(), host, "restored");
        shown = p->frames_presented;
        ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > shown + 3; }, 3000));
        ExpectGeometry(w, HostWindow(), host, "restored, after the pictures");
    }

    // The window layer's own geometry (XRandR on its connection): Xvfb's one screen, and the
    // hosted window where its host is. Not toggled for real: parallel tests share the screen.
    zvSetScreenGeometry(nullptr);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    plat::X11Rect screen{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    XCloseDisplay(d);
    std::vector<plat::X11Rect> monitors = plat::X11DefaultScreenGeometry().Monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].width, screen.width);
    EXPECT_EQ(monitors[0].height, screen.height);
    plat::X11Rect in_root, host_in_root;
    ASSERT_TRUE(plat::X11DefaultScreenGeometry().WindowRect(w, &in_root));
    ASSERT_TRUE(plat::X11DefaultScreenGeometry().WindowRect(HostWindow(), &host_in_root));
    EXPECT_EQ(in_root.x, host_in_root.x);
    EXPECT_EQ(in_root.y, host_in_root.y);
    EXPECT_EQ(in_root.width, 480);
    p->Close();
}

// ---- keys typed into a top-level engine window ----

struct KeyTyper {
    Display* d = XOpenDisplay(nullptr);
    ~KeyTyper() {
        if (d) XCloseDisplay(d);
    }
    // SDL is told of the focus by a sent event only: the server's input focus, which parallel
    // tests on the same display rely on, stays as it is.
    void Focus(plat::X11Window w) {
        XFocusChangeEvent e{};
        e.type = FocusIn;
        e.display = d;
        e.window = w;
        e.mode = NotifyNormal;
        e.detail = NotifyNonlinear;
        XSendEvent(d, w, False, FocusChangeMask, reinterpret_cast<XEvent*>(&e));
        XSync(d, False);
    }
    void Type(plat::X11Window w, KeySym sym) {
        XKeyEvent e{};
        e.display = d;
        e.window = w;
        e.root = DefaultRootWindow(d);
        e.subwindow = None;
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(d, sym);
        e.type = KeyPress;
        XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
        e.type = KeyRelease;
        XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        XSync(d, False);
    }
};

TEST(EngineKeys, TypedIntoATopLevelEngineWindow) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd, /*hosted=*/false);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(Clip40s()), 0);
    ASSERT_NE(is, nullptr);
    plat::X11Window w = p->GetVideoWnd();
    // Beside the screen: sent keys still arrive, and other tests' pointers are not caught.
    plat::X11MoveWindow(w, 4000, 0);
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 2; }, 5000));
    p->SetVolume(64);
    KeyTyper keys;
    ASSERT_NE(keys.d, nullptr);
    keys.Focus(w);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    keys.Type(w, XK_p);
    ASSERT_TRUE(WaitUntil([&] { return is->paused == 1; }, 3000));
    keys.Type(w, XK_space);
    ASSERT_TRUE(WaitUntil([&] { return is->paused == 0; }, 3000));
    keys.Type(w, XK_m);
    ASSERT_TRUE(WaitUntil([&] { return is->muted == 1; }, 3000));
    keys.Type(w, XK_0);
    ASSERT_TRUE(WaitUntil([&] { return is->volume > 64; }, 3000));
    keys.Type(w, XK_9);
    ASSERT_TRUE(WaitUntil([&] { return is->volume == 64; }, 3000));

    // Seek ahead by the interval, then back.
    ASSERT_TRUE(WaitUntil([&] { return get_clock(&is->video_clock) > 0.5; }, 3000));
    double before = get_clock(&is->video_clock);
    keys.Type(w, XK_Right);
    ASSERT_TRUE(WaitUntil([&] { return get_clock(&is->video_clock) > before + 8; }, 5000));
    EXPECT_NEAR(get_clock(&is->video_clock), before + 10, 1.5);
    before = get_clock(&is->video_clock);
    keys.Type(w, XK_Left);
    ASSERT_TRUE(WaitUntil([&] { return get_clock(&is->video_clock) < before - 8; }, 5000));

    // No quit key: the file plays on.
    keys.Type(w, XK_q);
    keys.Type(w, XK_Escape);
    keys.Type(w, XK_w);  // the last key: its effect shows that the two before were handled
    ASSERT_TRUE(WaitUntil([&] { return is->show_mode == kShowWaves; }, 3000));
    EXPECT_EQ(p->video_state.load(), is);
    EXPECT_EQ(is->paused.load(), 0);
    EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 0);

    // SDL's quit event names no window: it reaches no player.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(p->video_state.load(), is);

    // 'f' in a window without a host flips the state and moves nothing.
    plat::X11Rect g0, g1;
    ASSERT_TRUE(plat::X11GetGeometry(w, &g0));
    keys.Type(w, XK_f);
    ASSERT_TRUE(WaitUntil([&] { return p->is_full_screen == 1; }, 3000));
    ASSERT_TRUE(plat::X11GetGeometry(w, &g1));
    EXPECT_EQ(g1.width, g0.width);
    EXPECT_EQ(g1.height, g0.height);

    keys.Type(w, XK_s);
    ASSERT_TRUE(WaitUntil([&] { return is->paused == 1; }, 3000));
    p->Close();
}

}  // namespace
