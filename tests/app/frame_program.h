// The player run as a user runs it, for the frame's tests: a private home with chosen settings,
// its main window found on the test's X server, real pointer and key events sent through XTest,
// pixels read back from the screen, and where the layout rules put the title bar, the view and
// the panel's controls. Include after the test framework and the toolkit (Xlib's macros).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FrameLayout.h"
#include "app/KivoStartup.h"
#include "app/panels/PanelLayout.h"
#include "app_support.h"
#include "program_home.h"
#include "common/child_process.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/text.h"

// Xlib last: its macros clash with the toolkit and the test framework.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "common/x11_probe.h"

namespace frametest {

namespace fs = std::filesystem;

// A clip made once per user with the ffmpeg tool (a moving test picture with a tone), shared by
// the runs; renamed into place so parallel tests never read half a file.
inline std::string Clip(const std::string& name, const std::string& args) {
    const fs::path dir = fs::temp_directory_path() / ("kp-frame-fixtures-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    if (fs::exists(path)) return path;
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + fs::path(name).extension().string();
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args + " '" + tmp + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    fs::rename(tmp, path);
    return path;
}
// 20 s of a 16:9 moving picture with a tone.
inline std::string WideClip() {
    return Clip("wide20.mp4",
                "-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 "
                "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -shortest");
}

// Where the panel's controls lie in a frame of this size (window mode), relative to the frame.
struct FramePlaces {
    KivoFrameRects frame;
    KivoPanelRects panel;
    KivoTitleRects title;  // relative to the title bar
};
inline FramePlaces PlacesFor(int frameWidth, int frameHeight, bool fullScreen = false, bool panelShown = false) {
    // Template 310's order: Open, Prev, Play, Next, Stop, PlayList, Mute, volume, seek, time.
    const std::vector<wxRect> p = apptest::TemplateControlRects(310);
    const std::vector<wxRect> t = apptest::TemplateControlRects(338);
    FramePlaces places;
    places.frame = KivoLayoutFrame(wxSize(frameWidth, frameHeight), apptest::TemplatePixelSize(338).y,
                                   apptest::TemplatePixelSize(310).y, fullScreen, panelShown, false);
    places.title = KivoLayoutTitle(places.frame.title.width, places.frame.title.height, {t[0], t[1], t[2], t[3]},
                                   {t[0], t[1], t[2], t[3]});
    KivoPanelRects cur;
    cur.open = p[0], cur.prev = p[1], cur.play = p[2], cur.next = p[3], cur.stop = p[4];
    cur.playList = p[5], cur.mute = p[6], cur.volume = p[7], cur.seek = p[8], cur.time = p[9];
    places.panel = KivoLayoutPanel(places.frame.panel.width, cur, {p[7].width, p[9].width, p[5].width}, 30);
    return places;
}
inline wxRect InPanel(const FramePlaces& places, wxRect control) {
    control.Offset(places.frame.panel.GetPosition());
    return control;
}
inline wxRect InTitle(const FramePlaces& places, wxRect control) {
    control.Offset(places.frame.title.GetPosition());
    return control;
}

// An RGB picture read from the screen.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    bool Is(int x, int y, int r, int g, int b, int tolerance = 8) const {
        const uint8_t* p = At(x, y);
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    // Share of pixels that differ from another picture of the same size by more than a step.
    double Difference(const Shot& other) const {
        if (other.rgb.size() != rgb.size() || rgb.empty()) return 1.0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            n += std::abs(rgb[i] - other.rgb[i]) + std::abs(rgb[i + 1] - other.rgb[i + 1]) +
                     std::abs(rgb[i + 2] - other.rgb[i + 2]) >
                 30;
        return static_cast<double>(n) / (rgb.size() / 3);
    }
};

// A skin-coloured button face with a lighter glyph on it.
inline bool HasGlyph(const Shot& s) {
    int skin = 0, light = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            skin += s.Is(x, y, 60, 60, 60, 6);
            const uint8_t* px = s.At(x, y);
            light += px[0] > 120 && px[1] > 120 && px[2] > 120;
        }
    const int n = s.width * s.height;
    return skin > n / 4 && light > n / 50;
}

// Columns holding light (text) pixels, from the first to the last.
inline std::pair<int, int> LightColumns(const Shot& s) {
    int first = -1, last = -1;
    for (int x = 0; x < s.width; ++x)
        for (int y = 0; y < s.height; ++y) {
            const uint8_t* p = s.At(x, y);
            if (p[0] > 160 && p[1] > 160 && p[2] > 160) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    return {first, last};
}

class FrameProgram {
  public:
    // extraSettings: further "name"="value" lines of section Setting; extraEnv: environment.
    FrameProgram(const std::vector<std::string>& args, const std::string& extraSettings = "",
                 const std::vector<std::string>& extraEnv = {}, const std::string& control = "")
        : display_(XOpenDisplay(nullptr)) {
        home_.WriteSettings("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n"
                    "\"LogMode\"=\"8\"\r\n\"WinPosX\"=\"40\"\r\n\"WinPosY\"=\"30\"\r\n"
                    "\"WinWidth\"=\"1000\"\r\n\"WinHeight\"=\"600\"\r\n" +
                        extraSettings + "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Control]\r\n" +
                            control);
        std::vector<std::string> argv{
            (fs::canonical("/proc/self/exe").parent_path().parent_path() / "KivoPlayer").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = home_.Environment("dummy");
        for (const std::string& e : extraEnv) {
            const std::string name = e.substr(0, e.find('=') + 1);
            std::erase_if(env, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
            env.push_back(e);
        }
        pid_ = kptest::SpawnWithEnvironment(argv, env);
    }
    ~FrameProgram() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
    }
    FrameProgram(const FrameProgram&) = delete;
    FrameProgram& operator=(const FrameProgram&) = delete;

    const std::string& Home() const { return home_.path(); }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    pid_t pid() const { return pid_; }

    bool Ready(int timeoutMs = 20000) {
        kptest::PollUntil([&] { return (window_ = probe_.FindWindowOf(pid_)) != 0; }, timeoutMs, 20);
        return window_ != 0 && display_ != nullptr;
    }
    // Waits for a line in the log.
    bool LogHas(const std::string& text, int timeoutMs) {
        return kptest::PollUntil([&] { return Log().find(text) != std::string::npos; }, timeoutMs);
    }
    // The frame's rectangle on the screen (of its outer window when a window manager framed it).
    wxRect Geometry() {
        int x = 0, y = 0, w = 0, h = 0;
        return probe_.WindowRect(window_, x, y, w, h) ? wxRect(x, y, w, h) : wxRect();
    }
    // Pointer moves and buttons at points relative to the frame (screen when `screen`).
    void PointerTo(int x, int y, bool screen = false) {
        const wxRect g = screen ? wxRect() : Geometry();
        probe_.FakeMotion(g.x + x, g.y + y);
        Settle();
    }
    void Button(unsigned button, bool down) {
        probe_.FakeButton(button, down);
        Settle();
    }
    // A click and a move away sent at once, faster than the program follows them.
    void QuickClickAndAway(int x, int y, int awayX, int awayY) {
        const wxRect g = Geometry();
        probe_.FakeMotion(g.x + x, g.y + y);
        Settle();
        probe_.FakeButton(1, true);
        probe_.FakeButton(1, false);
        probe_.FakeMotion(g.x + awayX, g.y + awayY);
        Settle();
    }
    void Click(int x, int y) {
        PointerTo(x, y);
        Button(1, true);
        Button(1, false);
    }
    // A press at `from`, moves in steps to `to`, a release (frame-relative points taken before).
    // A quick drag sends its moves and the release without waiting between them, faster than the
    // program follows, as a hasty hand does.
    void Drag(const wxPoint& from, const wxPoint& to, int steps = 8, bool screen = false, bool quick = false) {
        const wxRect g = screen ? wxRect() : Geometry();
        probe_.FakeMotion(g.x + from.x, g.y + from.y);
        Settle();
        Button(1, true);
        for (int i = 1; i <= steps; ++i) {
            probe_.FakeMotion(g.x + from.x + (to.x - from.x) * i / steps, g.y + from.y + (to.y - from.y) * i / steps);
            if (quick)
                ::usleep(2 * 1000);
            else
                Settle();
        }
        Button(1, false);
    }
    // Files dragged from the test drag source (another program, over XDND) and dropped at a
    // screen point; the source's drag result (0 none, 1 copy, 2 move), or -1 when it did not run.
    int DropFiles(const std::vector<std::string>& files, const wxPoint& target) {
        kptest::ChildProcess source;
        std::vector<std::string> argv{(fs::canonical("/proc/self/exe").parent_path() / "kp_drag_source").string(),
                                      "--at", "1500", "800"};
        argv.insert(argv.end(), files.begin(), files.end());
        if (!source.Start(argv)) return -1;
        const std::string ready = source.ReadLine(10000);
        int sx = 0, sy = 0;
        if (std::sscanf(ready.c_str(), "ready %d %d", &sx, &sy) != 2) return -1;
        probe_.FakeMotion(sx, sy);
        Settle();
        Button(1, true);
        ::usleep(200 * 1000);
        for (int i = 1; i <= 8; ++i) {
            probe_.FakeMotion(sx + (target.x - sx) * i / 8, sy + (target.y - sy) * i / 8);
            ::usleep(100 * 1000);
        }
        ::usleep(200 * 1000);
        Button(1, false);
        const std::string done = source.ReadLine(10000);
        int result = -1;
        if (std::sscanf(done.c_str(), "done %d", &result) != 1) return -1;
        return result;
    }
    // A key press, with a modifier key held around it when one is given.
    void Key(KeySym sym, KeySym modifier = NoSymbol) {
        probe_.FakeKey(sym, modifier);
        Settle();
    }
    // Pixels of a rectangle relative to the frame's top-left corner, read from the screen.
    Shot Capture(const wxRect& r) {
        Shot s;
        s.rgb = probe_.Capture(window_, r.x, r.y, r.width, r.height);
        s.width = r.width;
        s.height = r.height;
        return s;
    }
    // Pixels of any window (a pop-up) from the screen.
    Shot CaptureWindow(Window w, const wxRect& r) {
        Shot s;
        s.rgb = probe_.Capture(w, r.x, r.y, r.width, r.height);
        s.width = r.width;
        s.height = r.height;
        return s;
    }
    // The frame's window name (_NET_WM_NAME, UTF-8): the title bar's caption, or "KivoPlayer".
    std::string WindowName() {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), 0, 4096, False,
                               XInternAtom(display_, "UTF8_STRING", False), &type, &format, &n, &after,
                               &data) == Success &&
            data)
            name.assign(reinterpret_cast<char*>(data), n);
        if (data) XFree(data);
        return name;
    }
    void Close() { probe_.SendClose(window_); }
    int WaitExit(int timeoutMs) {
        int status = 0;
        kptest::PollUntil(
            [&] {
                if (!exited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited_ = true;
                    status_ = status;
                }
                return exited_;
            },
            timeoutMs);
        if (!exited_) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    std::string Registry() const { return home_.Registry(); }
    bool RegistryHas(const std::string& text, int timeoutMs) {
        return kptest::PollUntil([&] { return Registry().find(text) != std::string::npos; }, timeoutMs);
    }
    std::string Log() const { return home_.Log(); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // A viewable top-level window whose name is `name` (a dialog), 0 when none.
    Window FindNamed(const std::string& name) {
        return probe_.FindTopLevel([&](Window w, const XWindowAttributes&) {
            char* text = nullptr;
            const bool same = XFetchName(display_, w, &text) && text && name == text;
            if (text) XFree(text);
            return same;
        });
    }
    // A viewable override-redirect window of the program other than the frame (a pop-up).
    Window FindPopup() {
        return probe_.FindTopLevel([this](Window w, const XWindowAttributes& a) {
            return w != window_ && a.override_redirect && a.width == 240;
        });
    }

  private:
    void Settle() { ::usleep(40 * 1000); }

    apptest::ProgramHome home_;
    kptest::X11Probe probe_;
    Display* display_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    Window window_ = 0;
};

// What the program tests share: an X server, the ffmpeg tool, the clip, and where the frame's
// parts lie in a 1000 x 600 window.
class FrameProgramFixture : public ::testing::Test {
  protected:
    static constexpr int kW = 1000, kH = 600;
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
        clip_ = WideClip();
        ASSERT_FALSE(clip_.empty());
        places_ = PlacesFor(kW, kH);
    }
    // Waits until the clip's first open has finished in the program's window.
    void StartPlaying(FrameProgram& p) {
        ASSERT_TRUE(p.Ready());
        ASSERT_TRUE(p.LogHas("CKivoPlayerDoc::PlayMovie - Finish", 20000));
    }

    std::string clip_;
    FramePlaces places_;
};

// A window manager (openbox) on the test's X server for the lifetime of the object.
class WindowManager {
  public:
    WindowManager() : display_(XOpenDisplay(nullptr)) {
        if (!display_ || !kptest::HaveProgram("openbox")) return;
        pid_ = kptest::SpawnWithEnvironment({"/usr/bin/openbox", "--sm-disable"}, {});
        // Running once it names itself on the root window.
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        running_ = pid_ > 0 && kptest::PollUntil(
                                   [&] {
                                       Atom type;
                                       int format;
                                       unsigned long n = 0, after = 0;
                                       unsigned char* data = nullptr;
                                       const bool has = XGetWindowProperty(display_, DefaultRootWindow(display_), check,
                                                                           0, 1, False, XA_WINDOW, &type, &format, &n,
                                                                           &after, &data) == Success &&
                                                        n == 1;
                                       if (data) XFree(data);
                                       return has;
                                   },
                                   5000);
        // Its own start-up settles (root window, focus) before a client maps.
        if (running_) ::usleep(300 * 1000);
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }

    // Asks for a window to be shown and made active (what a task bar does to restore it).
    void Activate(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;  // from a pager
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &ev);
        XFlush(display_);
    }
    // The window is iconic (WM_STATE 3).
    bool Iconic(Window w) {
        const Atom state = XInternAtom(display_, "WM_STATE", False);
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool iconic = false;
        if (XGetWindowProperty(display_, w, state, 0, 2, False, state, &type, &format, &n, &after, &data) ==
                Success &&
            data && n >= 1)
            iconic = reinterpret_cast<long*>(data)[0] == IconicState;
        if (data) XFree(data);
        return iconic;
    }

  private:
    Display* display_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace frametest
