// The program's keys and mouse as a user meets them: the real program on the test's X server,
// driven with XTest, its window read back from the server and its settings and log from its home.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <wx/frame.h>

#include "app/KivoStartup.h"
#include "platform/gui/resource_dialog.h"
#include "platform/resource.h"
#include "common/child_process.h"
#include "common/test_helpers.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "app_support.h"
#include "program_home.h"

// Xlib last: its macros clash with the test framework.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "common/x11_probe.h"

namespace {

namespace fs = std::filesystem;

std::string Clip() {
    const fs::path dir = fs::temp_directory_path() / ("kp-commands-fixtures-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    const std::string path = (dir / "testsrc320.mp4").string();
    if (fs::exists(path)) return path;
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + ".mp4";
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t 30 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
        "-shortest '" +
        tmp + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    fs::rename(tmp, path);
    return path;
}

// One run of the program in a private home, with the X calls the test makes on its window.
class Program {
  public:
    explicit Program(const std::vector<std::string>& args, const std::string& extraSettings = "")
        : display_(XOpenDisplay(nullptr)) {
        home_.WriteSettings("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n"
                    "\"LogMode\"=\"8\"\r\n\"WinPosX\"=\"40\"\r\n\"WinPosY\"=\"40\"\r\n"
                    "\"WinWidth\"=\"640\"\r\n\"WinHeight\"=\"480\"\r\n\"SaveLastFolder\"=\"1\"\r\n" +
                        extraSettings +
                        "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Control]\r\n"
                    "\"Volume\"=\"50\"\r\n");
        std::vector<std::string> argv{(fs::canonical("/proc/self/exe").parent_path().parent_path() / "KivoPlayer")
                                          .string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = home_.Environment("disk");
        env.push_back("SDL_DISKAUDIOFILE=" + home_.path() + "/audio.raw");
        pid_ = kptest::SpawnWithEnvironment(argv, env);
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (display_) XCloseDisplay(display_);
    }
    bool Ready() {
        kptest::PollUntil([&] { return (window_ = probe_.FindWindowOf(pid_)) != 0; }, 20000, 20);
        return window_ != 0 && display_ != nullptr;
    }
    // The frame's rectangle on the screen.
    bool Geometry(int& x, int& y, int& w, int& h) { return probe_.WindowRect(window_, x, y, w, h); }
    void PointerTo(int dx, int dy) {
        int x, y, w, h;
        Geometry(x, y, w, h);
        probe_.FakeMotion(x + dx, y + dy);
        Settle();
    }
    void Button(unsigned button, bool down) {
        probe_.FakeButton(button, down);
        Settle();
    }
    void Key(KeySym sym, KeySym modifier = NoSymbol) {
        probe_.FakeKey(sym, modifier);
        Settle();
    }
    // A viewable top-level window whose name is `name`, 0 when none.
    Window FindNamed(const std::string& name) {
        return probe_.FindTopLevel([&](Window w, const XWindowAttributes&) {
            char* text = nullptr;
            const bool same = XFetchName(display_, w, &text) && text && name == text;
            if (text) XFree(text);
            return same;
        });
    }
    int WaitExit(int timeoutMs) {
        int status = 0;
        const bool ended = kptest::PollUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Pixels of a rectangle of the frame, read back from the server.
    std::vector<uint8_t> Capture(int x, int y, int w, int h) { return probe_.Capture(window_, x, y, w, h); }
    std::string Registry() const { return home_.Registry(); }
    std::string Log() const { return home_.Log(); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

  private:
    void Settle() { ::usleep(60 * 1000); }
    apptest::ProgramHome home_;
    kptest::X11Probe probe_;
    Display* display_;
    pid_t pid_ = -1;
    Window window_ = 0;
};

// Where a control of a dialog template lies, in pixels of its dialog.
wxRect TemplateControlRect(uint32_t dialog, int control) {
    const auto t = plat::LoadDialog(dialog);
    if (!t) return wxRect();
    auto* probe = new wxFrame(nullptr, wxID_ANY, wxEmptyString);
    const plat::gui::DialogBaseUnits units = plat::gui::GetDialogBaseUnits(probe, plat::gui::DialogFont(*t));
    probe->Destroy();
    for (const plat::DialogControl& c : t->controls)
        if (c.id == control) return plat::gui::DialogRectToPixels(c.x, c.y, c.cx, c.cy, units);
    return wxRect();
}

bool VolumeIs(Program& p, int volume) {
    return p.Registry().find("\"Volume\"=\"" + std::to_string(volume) + "\"") != std::string::npos;
}

TEST(CommandProgram, KeysWheelDragAndTheOpenDialog) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
    const std::string clip = Clip();
    ASSERT_FALSE(clip.empty());
    Program p({clip});
    ASSERT_TRUE(p.Ready());
    ASSERT_TRUE(kptest::PollUntil([&] { return p.Log().find("PlayMovie - zaZIDazoVezovoz::Create") != std::string::npos; },
                                  20000));
    p.PointerTo(320, 240);
    p.Button(1, true);  // the view takes the key focus
    p.Button(1, false);

    // "1.0 x Video Size" by its key: 320 is under 500 pixels, so 15/10 of the picture.
    p.Key(XK_2);
    int x = 0, y = 0, w = 0, h = 0;
    // The frame holds the title bar and the panel besides the view and its border.
    const int bars = apptest::TemplatePixelSize(338).y + apptest::TemplatePixelSize(310).y;
    EXPECT_TRUE(
        kptest::PollUntil([&] { return p.Geometry(x, y, w, h) && w == 480 + 12 && h == 360 + 14 + bars; }, 5000))
        << w << " x " << h;

    // The wheel over the picture: two volume steps each notch, stored at once.
    p.PointerTo(200, 150);
    p.Button(4, true);
    p.Button(4, false);
    EXPECT_TRUE(kptest::PollUntil([&] { return VolumeIs(p, 52); }, 3000));
    p.Button(5, true);
    p.Button(5, false);
    p.Button(5, true);
    p.Button(5, false);
    EXPECT_TRUE(kptest::PollUntil([&] { return VolumeIs(p, 48); }, 3000));

    // A drag on the picture moves the frame by the pointer's way.
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(p.Geometry(x0, y0, w, h));
    p.PointerTo(100, 100);
    p.Button(1, true);
    p.PointerTo(140, 130);
    p.Button(1, false);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry(x, y, w, h) && x == x0 + 40 && y == y0 + 30; }, 3000))
        << x - x0 << ", " << y - y0;

    // Ctrl+O: the chooser is the open dialog; Escape opens nothing.
    const int opens = Program::Count(p.Log(), "OnOpenDocument of (");
    p.PointerTo(100, 100);
    p.Key(XK_o, XK_Control_L);
    ASSERT_TRUE(kptest::PollUntil([&] { return p.FindNamed("Open") != 0; }, 8000));
    ::usleep(300 * 1000);
    p.Key(XK_Escape);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.FindNamed("Open") == 0; }, 5000));
    ::usleep(300 * 1000);
    EXPECT_EQ(Program::Count(p.Log(), "OnOpenDocument of ("), opens);

    // Enter covers the screen; Esc gives the exact rectangle back.
    int fx = 0, fy = 0, fw = 0, fh = 0;
    ASSERT_TRUE(p.Geometry(fx, fy, fw, fh));
    p.PointerTo(100, 100);
    p.Key(XK_Return);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.Geometry(x, y, w, h) && x == 0 && y == 0 && w == 1920 && h == 1080; },
                                  5000))
        << x << "," << y << " " << w << " x " << h;
    p.Key(XK_Escape);
    EXPECT_TRUE(kptest::PollUntil(
        [&] { return p.Geometry(x, y, w, h) && x == fx && y == fy && w == fw && h == fh; }, 5000))
        << x << "," << y << " " << w << " x " << h;

    // The Menu button drops "Main" itself down: its Exit item (a letter away) ends the program.
    const wxRect menu = TemplateControlRect(338, 1021);
    ASSERT_FALSE(menu.IsEmpty());
    p.PointerTo(6 + menu.x + menu.width / 2, 8 + menu.y + menu.height / 2);
    p.Button(1, true);
    p.Button(1, false);
    ::usleep(800 * 1000);
    p.Key(XK_x);
    EXPECT_EQ(p.WaitExit(15000), 0);
}

// Two reads of the picture a second apart: equal while paused (the clip's counter and its
// gradient band move every second).
bool PictureStands(Program& p) {
    int x, y, w, h;
    p.Geometry(x, y, w, h);
    const std::vector<uint8_t> a = p.Capture(0, 0, w, h * 3 / 4);
    ::usleep(1000 * 1000);
    return a == p.Capture(0, 0, w, h * 3 / 4);
}

TEST(CommandProgram, SpaceAndDoubleClickPauseAndResume) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
    const std::string clip = Clip();
    ASSERT_FALSE(clip.empty());
    // Nothing plays, the last file is remembered: Space does nothing, a double click opens it.
    Program p({}, "\"SaveLastFile\"=\"1\"\r\n\"LastFile\"=\"" + clip + "\"\r\n");
    ASSERT_TRUE(p.Ready());
    p.PointerTo(300, 250);
    p.Button(1, true);
    p.Button(1, false);
    ::usleep(500 * 1000);
    p.Key(XK_space);
    ::usleep(800 * 1000);
    EXPECT_EQ(Program::Count(p.Log(), "OnOpenDocument of ("), 0);
    p.Button(1, true);
    p.Button(1, false);
    p.Button(1, true);
    p.Button(1, false);
    ASSERT_TRUE(kptest::PollUntil([&] { return Program::Count(p.Log(), "OnOpenDocument of (") == 1; }, 10000));
    ASSERT_TRUE(kptest::PollUntil([&] { return !PictureStands(p); }, 15000));  // playing

    p.Key(XK_space);
    EXPECT_TRUE(PictureStands(p));
    p.Key(XK_space);
    EXPECT_FALSE(PictureStands(p));
    // A double click on the picture is Play / Pause too.
    p.Button(1, true);
    p.Button(1, false);
    p.Button(1, true);
    p.Button(1, false);
    EXPECT_TRUE(PictureStands(p));
    p.Key(XK_space);
    EXPECT_FALSE(PictureStands(p));
}

}  // namespace
