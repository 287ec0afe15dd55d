// The play-list window of the program itself, under the test's X server without a window manager:
// real pointer and key events (xdotool), real drops from another program (XDND), pixels read back
// from the server, the list read from the program's registry file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/child_process.h"
#include "common/test_support.h"
#include "platform/registry.h"
#include "platform/text.h"

// Xlib last: its macros clash with the test framework.
#include "common/x11_probe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Beside(const std::string& name) {
    return (fs::canonical("/proc/self/exe").parent_path() / name).string();
}
std::string ProgramPath() {
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "KivoPlayer").string();
}

// A clip made once per build with the ffmpeg tool, copied under each name a test needs. It lasts
// longer than a test: at the end of a file the next row would play and take the selection.
std::string Clip() {
    static const std::string path = [] {
        fs::path d = fs::temp_directory_path() / ("kp-playlist-fixtures-" + std::to_string(::getuid()));
        fs::create_directories(d);
        const std::string p = (d / "clip60.mp4").string();
        if (fs::exists(p)) return p;
        const std::string tmp = (d / ("tmp-" + std::to_string(::getpid()) + ".mp4")).string();
        const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 60 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + tmp + "'";
        if (std::system(cmd.c_str()) != 0) return std::string();
        fs::rename(tmp, p);
        return p;
    }();
    return path;
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

struct TopWindow {
    Window id = 0;
    std::string name;
    XWindowAttributes attributes{};
};

// The program's windows from outside.
class Screen {
  public:
    Screen() : d_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }
    Display* display() { return d_; }

    // The viewable windows of the process that carry a name, wherever they are in the tree.
    std::vector<TopWindow> WindowsOf(pid_t pid) {
        std::vector<TopWindow> out;
        Walk(DefaultRootWindow(d_), pid, out);
        return out;
    }
    Window Find(pid_t pid, const std::string& name) {
        for (const TopWindow& w : WindowsOf(pid))
            if (w.name == name) return w.id;
        return 0;
    }
    Window FindOther(pid_t pid, const std::string& notName) {
        for (const TopWindow& w : WindowsOf(pid))
            if (w.name != notName && w.attributes.width > 100) return w.id;
        return 0;
    }
    bool Viewable(Window w) {
        XWindowAttributes a{};
        return w && XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }
    XWindowAttributes Attributes(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        return a;
    }
    // The top-level window (child of the root) that holds the keyboard focus.
    Window FocusTop() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d_, &focus, &revert);
        const Window root = DefaultRootWindow(d_);
        while (focus && focus != PointerRoot && focus != root) {
            Window r, parent, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(d_, focus, &r, &parent, &children, &n)) return 0;
            if (children) XFree(children);
            if (parent == root) return focus;
            focus = parent;
        }
        return 0;
    }

  private:
    void Walk(Window w, pid_t pid, std::vector<TopWindow>& out) {
        const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", True);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (pidAtom != None &&
            XGetWindowProperty(d_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            const long owner = count ? *reinterpret_cast<long*>(data) : 0;
            XFree(data);
            char* name = nullptr;
            TopWindow t;
            t.id = w;
            if (owner == pid && XFetchName(d_, w, &name) && name) {
                t.name = name;
                XFree(name);
                if (XGetWindowAttributes(d_, w, &t.attributes) && t.attributes.map_state == IsViewable)
                    out.push_back(t);
            }
        }
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d_, w, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) Walk(children[i], pid, out);
            if (children) XFree(children);
        }
    }
    Display* d_;
};

constexpr const char* kTitle = "KivoPlayer Playlist";

// A private home with its settings, the program run in it, its list read from its registry file.
class Session {
  public:
    explicit Session(const std::string& settings) {
        dir.Write(".config/KivoPlayer/registry.reg",
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n"
                  "\"WinPosX\"=\"0\"\r\n\"WinPosY\"=\"0\"\r\n\"WinWidth\"=\"900\"\r\n\"WinHeight\"=\"600\"\r\n"
                  "\"PlayList\"=\"1\"\r\n\"SaveLastFile\"=\"1\"\r\n" +
                      settings);
    }
    ~Session() { Stop(); }

    std::string Media(const std::string& relative) {
        const fs::path p = fs::path(dir.path()) / "media" / relative;
        fs::create_directories(p.parent_path());
        if (!fs::exists(p)) fs::copy_file(Clip(), p);
        return p.string();
    }
    std::string Text(const std::string& relative, const std::string& bytes) {
        return dir.Write("media/" + relative, bytes);
    }

    bool Start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> argv{ProgramPath()};
        argv.insert(argv.end(), args.begin(), args.end());
        started = Clock::now();
        pid = kptest::SpawnWithEnvironment(
            argv, {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/.config",
                   "XDG_DOCUMENTS_DIR=" + dir.path() + "/Documents", "SDL_AUDIODRIVER=dummy"});
        if (pid <= 0) return false;
        if (!kptest::PollUntil([&] { return (list = screen.Find(pid, kTitle)) != 0; }, 20000, 20)) return false;
        // At the main window's client origin (the main window is at 0, 0), where it goes back to
        // after the toolkit has centred it: the pointer must not aim at it before it stays there.
        int still = 0;
        return kptest::PollUntil(
            [&] {
                const Layout l = ListLayout();
                still = l.x == 0 && l.y == 0 ? still + 1 : 0;
                return still >= 10;
            },
            10000, 50);
    }
    void Stop() {
        if (pid <= 0) return;
        if (Window main = screen.FindOther(pid, kTitle)) X11Close(main);
        int status = 0;
        if (!kptest::PollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        pid = -1;
    }

    std::vector<std::string> Saved() {
        plat::RegistryStore store(plat::Utf8ToWide(dir.path() + "/.config/KivoPlayer/registry.reg"));
        std::vector<std::string> data;
        store.QueryNumberedValues(L"SOFTWARE\\Vantrel\\KivoPlayer\\PlayList", &data);
        std::vector<std::string> out;
        for (const std::string& d : data) {
            std::wstring w = plat::Utf16LEToWide(d);
            while (!w.empty() && w.back() == L'\0') w.pop_back();
            out.push_back(plat::WideToUtf8(w));
        }
        return out;
    }
    std::string Setting(const std::wstring& name) {
        plat::RegistryStore store(plat::Utf8ToWide(dir.path() + "/.config/KivoPlayer/registry.reg"));
        std::string d;
        store.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", name, nullptr, &d);
        std::wstring w = plat::Utf16LEToWide(d);
        while (!w.empty() && w.back() == L'\0') w.pop_back();
        return plat::WideToUtf8(w);
    }
    bool WaitSaved(const std::vector<std::string>& expected, int ms = 10000) {
        return kptest::PollUntil([&] { return Saved() == expected; }, ms);
    }

    // The window's geometry in dialog units of template 325 (205 x 312 units).
    struct Layout {
        int x = 0, y = 0;  // window origin on the screen
        double bx = 0, by = 0;
        int Px(double du) const { return x + static_cast<int>(std::lround(du * bx / 4)); }
        int Py(double du) const { return y + static_cast<int>(std::lround(du * by / 8)); }
    };
    Layout ListLayout() {
        Layout l;
        const XWindowAttributes a = screen.Attributes(list);
        Window child;
        XTranslateCoordinates(screen.display(), list, DefaultRootWindow(screen.display()), 0, 0, &l.x, &l.y, &child);
        l.bx = std::lround(a.width * 4.0 / 205);
        l.by = std::lround(a.height * 8.0 / 312);
        return l;
    }
    // The screen point of a button (DU left of the table) and of a row, the row height measured.
    std::pair<int, int> Button(int duLeft) {
        const Layout l = ListLayout();
        return {l.Px(duLeft + 6.5), l.Py(9.5)};
    }
    std::pair<int, int> Row(int row) {
        const Layout l = ListLayout();
        return {l.Px(60), l.Py(19) + 1 + rowHeight * row + rowHeight / 2};
    }
    // The pointer first leaves every window, so that no tool tip of a button lies over the target.
    void Click(std::pair<int, int> p, int count = 1) {
        // On a loaded machine the program may take its time: each move is waited for, and the
        // click comes a little after the pointer is there.
        Shell("xdotool mousemove --sync 1900 1000 sleep 0.3 mousemove --sync " + std::to_string(p.first) + " " +
              std::to_string(p.second) + " sleep 0.1 click --repeat " + std::to_string(count) + " --delay 80 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Rows whose pixels at the list's middle column are a selection colour, as (top, height) bands
    // in window coordinates: the colour without focus (COLORREF 0xD0A0A0), or with `focusedToo`
    // also those of the focused control (0xA00000, and 0xD00000 for the focused cell).
    std::vector<std::pair<int, int>> SelectionBands(bool focusedToo = false) {
        kptest::X11Probe probe;
        const XWindowAttributes a = screen.Attributes(list);
        const std::vector<uint8_t> rgb = probe.Capture(list, 0, 0, a.width, a.height);
        std::vector<std::pair<int, int>> bands;
        const int x = a.width / 2;
        for (int y = 0; y < a.height; ++y) {
            const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
            const bool unfocused = p[0] == 0xA0 && p[1] == 0xA0 && p[2] == 0xD0;
            const bool focused = p[0] == 0 && p[1] == 0 && (p[2] == 0xA0 || p[2] == 0xD0);
            const bool sel = unfocused || (focusedToo && focused);
            if (!sel) continue;
            if (!bands.empty() && bands.back().first + bands.back().second == y)
                ++bands.back().second;
            else
                bands.push_back({y, 1});
        }
        return bands;
    }
    // The distance between rows, from the grid lines (COLORREF 0xD0D0D0) of the empty rows at the
    // bottom of the list; 0 when there are not two of them.
    int RowPitch() {
        kptest::X11Probe probe;
        const XWindowAttributes a = screen.Attributes(list);
        const std::vector<uint8_t> rgb = probe.Capture(list, 0, 0, a.width, a.height);
        std::vector<int> lines;
        for (int y = a.height - 1; y > a.height / 2 && lines.size() < 2; --y) {
            const uint8_t* p = &rgb[(static_cast<std::size_t>(y) * a.width + a.width / 2) * 3];
            if (p[0] == 0xD0 && p[1] == 0xD0 && p[2] == 0xD0) lines.push_back(y);
        }
        return lines.size() == 2 ? lines[0] - lines[1] : 0;
    }
    // Whether a band lies inside the row, in window coordinates.
    bool InRow(const std::pair<int, int>& band, int row) {
        const Layout l = ListLayout();
        const int top = l.Py(19) - l.y + 1 + rowHeight * row;
        return band.first >= top && band.first + band.second <= top + rowHeight;
    }
    void X11Close(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(screen.display(), "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(screen.display(), "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(screen.display(), w, False, NoEventMask, &ev);
        XFlush(screen.display());
    }

    kptest::TempDir dir;
    Screen screen;
    pid_t pid = -1;
    Window list = 0;
    Clock::time_point started;
    int rowHeight = 0;
};

bool Usable() {
    return std::getenv("DISPLAY") && kptest::HaveProgram("xdotool") && kptest::HaveProgram("ffmpeg") && !Clip().empty();
}

TEST(PlayListProgram, AppearsListsTheFolderAndHandsTheKeyboardBack) {
    if (!Usable()) GTEST_SKIP() << "needs an X server, xdotool and ffmpeg";
    Session s("\"ListAddMethod\"=\"1\"\r\n");
    const std::string opened = s.Media("b clip.mp4");
    const std::string a = s.Media("a \u00e4.mkv"), c = s.Media("c.mp4");
    s.Text("b clip.srt", "1\n00:00:00,000 --> 00:00:01,000\nx\n");
    ASSERT_TRUE(s.Start({opened}));
    // The window comes about a second after the frame.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.started).count(), 1000);
    // The opened file's folder, sorted, the subtitle left out; the opened file selected.
    ASSERT_TRUE(s.WaitSaved({a, opened, c})) << testing::PrintToString(s.Saved());
    std::vector<std::pair<int, int>> bands;
    ASSERT_TRUE(kptest::PollUntil([&] { return (bands = s.SelectionBands(true)).size() == 1; }, 15000)) << bands.size() << " selection bands";
    s.rowHeight = s.RowPitch();
    ASSERT_GT(s.rowHeight, 10);
    const Session::Layout l = s.ListLayout();
    EXPECT_TRUE(s.InRow(bands[0], 1)) << bands[0].first << " " << bands[0].second;

    // The button images: the "+" of Add Files is dark in its middle, its corner is the face.
    {
        kptest::X11Probe probe;
        const auto [bx, by] = s.Button(3);
        const std::vector<uint8_t> mid = probe.Capture(s.list, bx - l.x, by - l.y, 1, 1);
        const std::vector<uint8_t> corner = probe.Capture(s.list, l.Px(3) - l.x + 1, l.Py(3) - l.y + 1, 1, 1);
        ASSERT_EQ(mid.size(), 3u);
        EXPECT_LT(mid[0] + mid[1] + mid[2], 3 * 110);
        EXPECT_GT(corner[0] + corner[1] + corner[2], 3 * 180);
    }

    // Enter and Escape in the focused play-list window keep it.
    ASSERT_TRUE(Shell("xdotool windowfocus --sync " + std::to_string(s.list) + " key Return key Escape"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(s.screen.Viewable(s.list));

    // A click on a row selects it and hands the keyboard to the main window; the selection is
    // drawn in the unfocused colour.
    s.Click(s.Row(2));
    const Window main = s.screen.FindOther(s.pid, kTitle);
    EXPECT_TRUE(kptest::PollUntil([&] { return s.screen.FocusTop() == main; }, 8000));
    ASSERT_TRUE(kptest::PollUntil([&] { return (bands = s.SelectionBands()).size() == 1; }, 8000));
    EXPECT_TRUE(s.InRow(bands[0], 2)) << bands[0].first << " " << bands[0].second;
    EXPECT_TRUE(s.screen.Viewable(s.list));  // and stays over the main window
}

TEST(PlayListProgram, DoubleClickMovesRemoveAndARestart) {
    if (!Usable()) GTEST_SKIP() << "needs an X server, xdotool and ffmpeg";
    Session s("\"ListAddMethod\"=\"1\"\r\n");
    const std::string f0 = s.Media("f0.mp4"), f1 = s.Media("f1.mp4"), f2 = s.Media("f2.mp4"), f3 = s.Media("f3.mp4");
    ASSERT_TRUE(s.Start({f0}));
    ASSERT_TRUE(s.WaitSaved({f0, f1, f2, f3})) << testing::PrintToString(s.Saved());
    std::vector<std::pair<int, int>> bands;
    ASSERT_TRUE(kptest::PollUntil([&] { return (bands = s.SelectionBands(true)).size() == 1; }, 15000)) << bands.size() << " selection bands";
    s.rowHeight = s.RowPitch();
    ASSERT_GT(s.rowHeight, 10);
    EXPECT_TRUE(s.InRow(bands[0], 0));

    // A double click plays the row.
    s.Click(s.Row(2), 2);
    EXPECT_TRUE(kptest::PollUntil([&] { return s.Setting(L"LastFile") == f2; }, 8000)) << s.Setting(L"LastFile");
    EXPECT_EQ(s.Saved(), (std::vector<std::string>{f0, f1, f2, f3}));  // the list stays

    // Down, Up and Remove act on the selected row.
    s.Click(s.Row(0));
    s.Click(s.Button(145));  // Down
    EXPECT_TRUE(s.WaitSaved({f1, f0, f2, f3}, 8000));
    s.Click(s.Button(132));  // Up
    EXPECT_TRUE(s.WaitSaved({f0, f1, f2, f3}, 8000));
    s.Click(s.Row(3));
    s.Click(s.Button(59));  // Remove
    EXPECT_TRUE(s.WaitSaved({f0, f1, f2}, 8000));

    // A restart brings the list back in its order (a move saves it again, from the rows).
    s.Stop();
    ASSERT_TRUE(s.Start());
    s.Click(s.Row(1));
    s.Click(s.Button(145));
    EXPECT_TRUE(s.WaitSaved({f0, f2, f1}, 8000)) << testing::PrintToString(s.Saved());
}

TEST(PlayListProgram, DropsFromAnotherProgramAppendAndPlayNothing) {
    if (!Usable()) GTEST_SKIP() << "needs an X server, xdotool and ffmpeg";
    Session s("");
    const std::string odd = s.Media("drop/a b #%\u00e4.mp4");
    const std::string inner = s.Media("drop/fold er/inner.mkv"), deeper = s.Media("drop/fold er/sub/z.mp4");
    s.Text("drop/fold er/inner.ass", "[Script Info]\n");
    const std::string wav = s.Media("drop/disc/t.wav");
    const std::string cue = s.Text("drop/disc/s.cue", "FILE \"t.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const std::string text = s.Text("drop/notes.txt", "x");
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.WaitSaved({}, 8000));

    kptest::ChildProcess source;
    ASSERT_TRUE(source.Start({Beside("kp_drag_source"), "--at", "1100", "700", odd, s.dir.path() + "/media/drop/fold er",
                              cue, text}));
    const std::string ready = source.ReadLine(10000);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    const std::string at = ready.substr(6);
    const Session::Layout l = s.ListLayout();
    std::string moves;
    for (int step = 1; step <= 6; ++step)
        moves += " mousemove " + std::to_string(1100 - step * (1100 - l.Px(100)) / 6) + " " + std::to_string(l.Py(150)) +
                 " sleep 0.1";
    ASSERT_TRUE(Shell("xdotool mousemove " + at + " mousedown 1 sleep 0.2" + moves + " sleep 0.2 mouseup 1"));
    const std::string done = source.ReadLine(10000);
    EXPECT_EQ(done, "done 2");
    // Sorted by full path: the file, the folder's media (its subtitle left out), the sheet and its
    // track; the ".txt" is passed over.
    EXPECT_TRUE(s.WaitSaved({odd, cue, wav, inner, deeper}, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(s.Setting(L"LastFile"), "");  // nothing plays
}

}  // namespace
