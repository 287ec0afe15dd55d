// The log console of the program itself, with LogMode 12: shown after the main window at its
// placement, moved and resized from outside, restored at the next start, hidden by a close
// request; the program ends with the console shown or hidden.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_helpers.h"
#include "common/test_support.h"

// Xlib last: its macros clash with the test framework.
#include "common/x11_probe.h"

namespace {

namespace fs = std::filesystem;

// Goes up two levels from the test's own executable, with links resolved: /build/tests/app_tests
// gives /build/KivoPlayer.
std::string ProgramPath() {
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "KivoPlayer").string();
}

// One profile serves both runs of the test: what the first run writes to the registry file is what
// the second one starts from.
struct ConsoleProfile {
    kptest::TempDir dir;
    ConsoleProfile() {
        fs::create_directories(dir.path() + "/tmp");
        dir.Write(".config/KivoPlayer/registry.reg",
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n"
                  "\"LogMode\"=\"12\"\r\n\"WinPosX\"=\"400\"\r\n\"WinPosY\"=\"0\"\r\n"
                  "\"WinWidth\"=\"640\"\r\n\"WinHeight\"=\"480\"\r\n");
    }
    std::vector<std::string> Environment() const {
        // Home, settings, documents and temporary files all point into the temporary folder, so a
        // run leaves the user's own settings alone; SDL's dummy driver needs no sound device.
        return {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path() + "/.config",
                "XDG_DOCUMENTS_DIR=" + dir.path() + "/Documents", "TMPDIR=" + dir.path() + "/tmp",
                "SDL_AUDIODRIVER=dummy"};
    }
    std::string Registry() const {
        return kptest::ReadFileBytes(dir.path() + "/.config/KivoPlayer/registry.reg");
    }
    // A plain substring search in a fresh read of the file. The closing quote in the searched text
    // matters: "ConsoleLeft"="100" does not match a stored 1000.
    bool Has(const std::string& value) const { return Registry().find(value) != std::string::npos; }
};

class Program {
  public:
    explicit Program(const ConsoleProfile& profile)
        : pid_(kptest::SpawnWithEnvironment({ProgramPath()}, profile.Environment())) {}
    ~Program() {
        // Reached also when a failed assertion leaves the test early. Running() reaps a child that
        // has already ended, so the signal goes only to one whose pid is still its own.
        if (Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() {
        // A pid of -1 must not get further: waitpid would take it as any child, and kill as every
        // process.
        if (pid_ <= 0 || exited_) return false;
        // With WNOHANG the result is 0 while the child runs and its pid once it has ended. That
        // call also reaps it, so exited_ has to remember the end: a second waitpid would fail and
        // read as still running.
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            exited_ = true;
            return false;
        }
        return true;
    }
    int WaitExit(int ms) {
        kptest::PollUntil([&] { return !Running(); }, ms);
        // -1 means that no exit was seen in time. A death by signal gives 128 plus its number, as
        // in a shell: SIGSEGV (11) becomes 139.
        if (!exited_) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_;
    bool exited_ = false;
    int status_ = 0;
};

// The program's top-level windows, seen from outside.
class Screen {
  public:
    // Opens a connection of its own; check ok() before any other call, since they all use the
    // display unconditionally.
    Screen() : d_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }

    // A top-level window of the process whose class is (or, with `other`, is not) the given one.
    Window Find(pid_t pid, const std::string& cls, bool other = false, bool viewableOnly = true) {
        Window root = DefaultRootWindow(d_), parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(d_, root, &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            const Window w = children[i];
            // Windows that carry no process id report -1 and drop out here.
            if (Pid(w) != pid) continue;
            XWindowAttributes a;
            if (!XGetWindowAttributes(d_, w, &a) || (viewableOnly && a.map_state != IsViewable)) continue;
            // With `other` false the class must match, with `other` true it must differ. The width
            // limit leaves out small helper windows.
            if ((Class(w) == cls) != other && a.width > 100) found = w;
        }
        if (children) XFree(children);
        return found;
    }
    bool Viewable(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }
    void Geometry(Window w, int& x, int& y, int& width, int& height) {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        Window child;
        // The attributes give a position relative to the parent window; translating the window's
        // origin to the root gives screen coordinates.
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
        width = a.width;
        height = a.height;
    }
    Display* display() const { return d_; }

  private:
    long Pid(Window w) {
        const Atom atom = XInternAtom(d_, "_NET_WM_PID", True);
        if (atom == 0) return -1;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(d_, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            // Xlib delivers 32-bit property items as an array of long, 8 bytes each on 64-bit
            // Linux, so the value is read as a long.
            if (count) pid = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return pid;
    }
    std::string Class(Window w) {
        XClassHint hint{};
        std::string cls;
        if (XGetClassHint(d_, w, &hint)) {
            cls = hint.res_class ? hint.res_class : "";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        return cls;
    }
    Display* d_;
};

int GreenPixels(const std::vector<uint8_t>& rgb) {
    int n = 0;
    // Three bytes a pixel; an incomplete triple at the end is ignored. (80, 200, 80) counts, while
    // white fails on its red and blue.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] < 120 && rgb[i + 1] > 150 && rgb[i + 2] < 120;
    return n;
}

class ConsoleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool";
    }
};

TEST_F(ConsoleRun, ShownAtItsPlacementMovedRestoredAndHiddenByClose) {
    ConsoleProfile profile;
    Screen screen;
    ASSERT_TRUE(screen.ok());
    kptest::X11Probe probe;
    Window console = 0, main = 0;
    // The program's console once it shows, with its place and size.
    struct Placement {
        // Starts at -1 so that a placement never filled in cannot pass for the expected 0, 0.
        int x = -1, y = -1, width = -1, height = -1;
    };
    auto findConsole = [&](Program& program, Placement& at) {
        if (!kptest::PollUntil(
                [&] { return (console = screen.Find(program.pid(), "QUILLCONSOLECLASS")) != 0; }, 15000))
            return false;
        screen.Geometry(console, at.x, at.y, at.width, at.height);
        // Looked up once without polling, which relies on the main window being up before the
        // console. Both ids are set anew for each run.
        main = screen.Find(program.pid(), "QUILLCONSOLECLASS", true);
        return main != 0;
    };
    {
        Program program(profile);
        Placement at;
        ASSERT_TRUE(findConsole(program, at));
        // The profile has no console values yet, so this is the program's default placement.
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
        EXPECT_EQ(at.width, 300);
        EXPECT_EQ(at.height, 600);
        // The program's own debug lines, green.
        EXPECT_TRUE(kptest::PollUntil(
            [&] { return GreenPixels(probe.Capture(console, 0, 0, 280, 580)) > 50; }, 5000));

        const std::string id = std::to_string(console);
        ASSERT_EQ(
            std::system(("xdotool windowmove " + id + " 100 120 windowsize " + id + " 400 500").c_str()), 0);
        // The values must reach the file while the program still runs, before any close request is
        // sent.
        EXPECT_TRUE(kptest::PollUntil(
            [&] {
                return profile.Has("\"ConsoleLeft\"=\"100\"") && profile.Has("\"ConsoleTop\"=\"120\"") &&
                       profile.Has("\"ConsoleWidth\"=\"400\"") && profile.Has("\"ConsoleHeight\"=\"500\"");
            },
            5000));

        // A close request hides it; the program goes on and ends with it hidden.
        probe.SendClose(console);
        EXPECT_TRUE(kptest::PollUntil([&] { return !screen.Viewable(console); }, 5000));
        // Tells a hidden console from one that vanished because the program ended.
        EXPECT_TRUE(program.Running());
        probe.SendClose(main);
        EXPECT_EQ(program.WaitExit(15000), 0);
    }
    {
        // The next start restores the placement; the program ends with the console shown.
        Program program(profile);
        Placement at;
        ASSERT_TRUE(findConsole(program, at));
        // The console was hidden when the first run ended, yet it shows again: only its placement
        // carries over.
        EXPECT_EQ(at.x, 100);
        EXPECT_EQ(at.y, 120);
        EXPECT_EQ(at.width, 400);
        EXPECT_EQ(at.height, 500);
        probe.SendClose(main);
        EXPECT_EQ(program.WaitExit(15000), 0);
    }
}

}  // namespace
