// The log console window in this process, on the test's X server: its class, placement, colours
// read back from the screen, following the newest line, closing, and its record table. The log
// starts once per process, so each scenario runs in a child process (common/child_checks.h).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/child_checks.h"
#include "common/test_support.h"
#include "foundation/gui/zvConsole.h"
#include "foundation/zvLog.h"
#include "foundation/zvRegistry.h"
#include "platform/gui/console_window.h"
#include "platform/gui/wxnative.h"

// Xlib last: its macros clash with the test framework (the frame tests' header brings it, and
// their window manager).
#include "frame_program.h"

namespace {

// Fixture for scenarios that need a real display. Each scenario's body runs in a child process,
// where a ConsoleChild starts the log, Pump or Settle lets the toolkit work, and the outcome is
// read back through the console record and its frame or through separate Xlib connections that
// show what the server holds.
class LogConsole : public kptest::ChildTest {
  protected:
    // A skip raised in SetUp keeps the test body from running, so no child is started without
    // DISPLAY, the variable XOpenDisplay(nullptr) depends on.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    }
};

// Handles events in 10 ms rounds until done() holds or the time is used up: 3000 ms is at most 300
// rounds. Only the sleeps are counted, so slow handlers lengthen the real wait. A timeout is not
// reported, so callers check the state again afterwards. With an empty done the full time is
// spent.
void Pump(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        // Passing true makes a nested call return quietly instead of being treated as an error.
        wxTheApp->Yield(true);
        if (done && done()) return;
        wxMilliSleep(10);
    }
}

// An unconditional wait, for checks that something stayed as it was, where there is no condition
// to poll for.
void Settle(int ms = 600) {
    Pump(nullptr, ms);
}

// A private home with the console placement given (or the defaults), the console registered and
// the log started with it.
struct ConsoleChild {
    kptest::TempHome home;
    // The order matters: home is a member and so exists before this body runs, the company and
    // application names come before the first registry write, and the placement is stored before
    // the log starts, because the console already exists when the constructor ends.
    explicit ConsoleChild(int flags = 4, std::vector<std::pair<const wchar_t*, int>> placement = {}) {
        zvRegSetCompanyName(L"Vantrel");
        zvRegSetAppName(L"KivoPlayer");
        for (const auto& [name, value] : placement) zvRegWriteInt(nullptr, L"Control", name, value);
        zvLogUseConsoleWindow();
        zvLogInit(flags, nullptr, wxTheApp);
    }
    // Looked up afresh at each call, so it turns null once the record is gone; a frame pointer
    // saved by a test does not.
    zvConsoleFrame* Frame() const {
        zvConsoleWindow* r = zvConsoleGetRecord();
        return r ? r->window : nullptr;
    }
    // The console's top-level X window (the toolkit's own window may be a child of it).
    Window Xid() const {
        Window w = static_cast<Window>(plat::NativeWindowOf(Frame()));
        Display* d = XOpenDisplay(nullptr);
        if (!d) return w;
        // Climbs until the parent is the root window. A window manager that reparents windows
        // would make the result its own frame; the openbox scenario therefore measures through the
        // toolkit. If a query fails, the last window reached is returned.
        for (;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!w || !XQueryTree(d, w, &root, &parent, &children, &n)) break;
            // XQueryTree allocates the child list although just the parent is wanted here.
            if (children) XFree(children);
            if (parent == root || !parent) break;
            w = parent;
        }
        XCloseDisplay(d);
        return w;
    }
    // Being shown according to the toolkit comes before the pixels are drawn, so a further 300 ms
    // passes before callers capture the window. A console that never appears is not reported here.
    void Show() {
        zvLogShowConsole(true, nullptr);
        Pump([&] { return Frame() && Frame()->IsShownOnScreen(); }, 3000);
        Settle(300);
    }
};

// The -1 is both the default passed to the read and the starting value, so a missing entry gives
// -1 and a polling caller simply keeps waiting.
int ReadControl(const wchar_t* name) {
    int v = -1;
    zvRegReadInt(nullptr, L"Control", name, -1, v);
    return v;
}

// The starting values match no placement the tests expect, so a window that could not be read
// fails the comparison.
struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool viewable = false;
    std::string name, cls;
};

Geometry XGeometry(Window w) {
    Geometry g;
    Display* d = XOpenDisplay(nullptr);
    if (!d || !w) return g;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a)) {
        Window child;
        // The attributes give a position relative to the parent window; translating the window's
        // own origin gives screen coordinates.
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
        g.width = a.width;
        g.height = a.height;
        // IsViewable needs the window and all its ancestors to be mapped, which is stricter than
        // the window being mapped itself.
        g.viewable = a.map_state == IsViewable;
    }
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        // Xlib allocates both strings, so they are copied before being freed below.
        g.name = hint.res_name ? hint.res_name : "";
        g.cls = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    XCloseDisplay(d);
    return g;
}

// The order is relied on: RowInks uses the values as indexes into its counts and searches 1 to 4
// for the line colours, which leaves Blank (0) and Other (5) out.
enum class Ink { Blank, Black, Red, Green, Blue, Other };

// Expects three readable bytes in the order red, green, blue. The ranges do not overlap, so the
// order of the tests does not affect the result. Pure green (0, 255, 0) is Green, while a
// half-blended red edge such as (255, 128, 128) fits no range and becomes Other, so soft glyph
// edges do not count as ink.
Ink Classify(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    if (r > 200 && g > 200 && b > 200) return Ink::Blank;
    if (r > 150 && g < 110 && b < 110) return Ink::Red;
    if (g > 150 && r < 130 && b < 130) return Ink::Green;
    if (b > 150 && r < 110 && g < 110) return Ink::Blue;
    if (r < 110 && g < 110 && b < 110) return Ink::Black;
    return Ink::Other;
}

// The text rows of a capture (bands of rows with ink, left of the scroll bar), each with its
// main colour.
std::vector<Ink> RowInks(const std::vector<uint8_t>& rgb, int width, int height) {
    std::vector<Ink> rows;
    // One counter per Ink value, gathered over the current band.
    int counts[6] = {};
    bool inBand = false;
    // Ends a band: the most frequent colour wins, the earlier value on a tie, and the counters go
    // back to zero so the next row of text starts afresh.
    auto close = [&] {
        int best = 1;
        for (int k = 2; k <= 4; ++k)
            if (counts[k] > counts[best]) best = k;
        rows.push_back(counts[best] ? static_cast<Ink>(best) : Ink::Other);
        for (int& c : counts) c = 0;
    };
    // A band ends at the first pixel row without ink, so two lines of text are told apart only if
    // at least one such row lies between them.
    for (int y = 0; y < height; ++y) {
        bool inked = false;
        for (int x = 0; x < width - 30; ++x) {
            // Pixels are packed three bytes each without row padding: at width 300, pixel (2, 1)
            // starts at byte (300 + 2) * 3 = 906.
            const Ink k = Classify(&rgb[(static_cast<std::size_t>(y) * width + x) * 3]);
            // Grey is the toolkit's own (scroll indicators), never a line's colour.
            if (k == Ink::Blank || k == Ink::Other) continue;
            inked = true;
            ++counts[static_cast<int>(k)];
        }
        if (inked) {
            inBand = true;
        } else if (inBand) {
            close();
            inBand = false;
        }
    }
    // Text that reaches the bottom edge has no blank row after it to close its band.
    if (inBand) close();
    return rows;
}

// Each pixel's class, grey (the toolkit's fading scroll indicators) counted as blank.
std::vector<Ink> Inks(const std::vector<uint8_t>& rgb) {
    std::vector<Ink> out;
    // The bound skips an incomplete last pixel: 7 bytes yield two pixels, not three.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const Ink k = Classify(&rgb[i]);
        out.push_back(k == Ink::Other ? Ink::Blank : k);
    }
    return out;
}

// Counts rows y0 up to but not including y1 and leaves out the last 30 columns. The width is also
// the row stride, so it must be the width of the capture, which must hold at least y1 rows.
int CountInk(const std::vector<uint8_t>& rgb, int width, int y0, int y1, Ink ink) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width - 30; ++x)
            n += Classify(&rgb[(static_cast<std::size_t>(y) * width + x) * 3]) == ink;
    return n;
}

// Only builds the command line; the caller runs it. Its output is discarded to keep the test log
// readable.
std::string Xdotool(const std::string& args) {
    return "xdotool " + args + " >/dev/null 2>&1";
}

TEST_F(LogConsole, MadeHiddenWithItsClassAndShownAtTheDefaultPlacement) {
    IN_CHILD([] {
        ConsoleChild c(12);
        zvConsoleFrame* frame = c.Frame();
        CHILD_CHECK(frame != nullptr);
        if (!frame) return;
        CHILD_CHECK(!frame->IsShown());
        CHILD_CHECK(frame->GetTitle() == wxT("QUILL/Console"));
        CHILD_CHECK(!frame->ShouldPreventAppExit());
        // The X window exists before it is first shown, so its class can be read while it is still
        // unmapped.
        const Geometry hidden = XGeometry(c.Xid());
        CHILD_CHECK_EQ(hidden.cls, std::string("QUILLCONSOLECLASS"));
        CHILD_CHECK_EQ(hidden.name, std::string("QUILLCONSOLECLASS"));
        CHILD_CHECK(!hidden.viewable);
        CHILD_CHECK(zvConsoleFromWindow(frame) == zvConsoleGetRecord());
        CHILD_CHECK(zvConsoleCreate(wxTheApp) == frame);  // one console

        c.Show();
        const Geometry g = XGeometry(c.Xid());
        CHILD_CHECK(g.viewable);
        // No placement was stored for this child, so these four numbers are the console's own
        // defaults.
        CHILD_CHECK_EQ(g.x, 0);
        CHILD_CHECK_EQ(g.y, 0);
        CHILD_CHECK_EQ(g.width, 300);
        CHILD_CHECK_EQ(g.height, 600);
    });
}

TEST_F(LogConsole, LinesShowTheColoursOfTheirLevels) {
    IN_CHILD([] {
        ConsoleChild c(4);
        c.Show();
        const std::wstring tail(12, L'M');
        zvLogNotify(L"%s", tail);
        zvLogError(L"%s", tail);
        zvLogWrite(L"untagged after an error " + tail);
        zvLogDebug(L"%s", tail);
        zvLogWarning(L"%s", tail);
        zvLogWrite(L"untagged after a warning " + tail);
        Settle();
        kptest::X11Probe x;
        const std::vector<uint8_t> rgb = x.Capture(c.Xid(), 0, 0, 300, 600);
        CHILD_CHECK(!rgb.empty());
        const std::vector<Ink> rows = RowInks(rgb, 300, 600);
        // Six lines, six bands: a line without a level tag takes the colour of the line before it,
        // so red and blue each appear twice.
        const std::vector<Ink> expect = {Ink::Black, Ink::Red, Ink::Red, Ink::Green, Ink::Blue, Ink::Blue};
        CHILD_CHECK(rows == expect);
        if (rows != expect) {
            // Prints the numeric Ink values, for example 2 for red, in order from the top.
            for (Ink k : rows) std::fprintf(stderr, "row ink %d\n", static_cast<int>(k));
        }
    });
}

TEST_F(LogConsole, FollowsTheNewestLineUntilTheUserScrollsUpAndAgainAtTheEnd) {
    // Checked before the child starts, so the skip is recorded by the test process itself.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool";
    IN_CHILD([] {
        ConsoleChild c(4);
        c.Show();
        for (int i = 0; i < 999; ++i) zvLogDebug(L"line %d", i);
        zvLogError(L"newest");
        Settle(800);
        kptest::X11Probe x;
        const Window w = c.Xid();
        // The error is the one red line at this point, so red in the bottom 60 pixel rows means
        // that the newest line is in view.
        auto bottomRed = [&] { return CountInk(x.Capture(w, 0, 0, 300, 600), 300, 540, 600, Ink::Red); };
        CHILD_CHECK(bottomRed() > 10);
        zvConsoleWindow* record = zvConsoleGetRecord();
        CHILD_CHECK_EQ(record->follow, 1);

        // One wheel step up: the newest line leaves the view and new lines do not bring it back.
        std::system(Xdotool("mousemove --window " + std::to_string(w) + " 150 300 click 4").c_str());
        Settle(800);
        CHILD_CHECK_EQ(record->follow, 0);
        CHILD_CHECK_EQ(bottomRed(), 0);
        // Taken without the 30 columns of the scroll bar and without the bottom 20 rows, and
        // compared as ink classes, so a fading scroll indicator does not count as a change.
        const std::vector<Ink> before = Inks(x.Capture(w, 0, 0, 270, 580));
        for (int i = 0; i < 5; ++i) zvLogWarning(L"below %d", i);
        Settle(800);
        const std::vector<uint8_t> after = x.Capture(w, 0, 0, 270, 580);
        CHILD_CHECK(before == Inks(after));
        // The five warnings are blue, so any blue here would mean that the view had moved down to
        // them.
        CHILD_CHECK_EQ(CountInk(after, 270, 0, 580, Ink::Blue), 0);

        // Back at the end it follows again.
        std::system(
            Xdotool("mousemove --window " + std::to_string(w) + " 150 300 click --repeat 30 --delay 10 5")
                .c_str());
        Settle(800);
        CHILD_CHECK_EQ(record->follow, 1);
        zvLogError(L"after the return");
        Settle(800);
        const std::vector<uint8_t> end = x.Capture(w, 0, 0, 300, 600);
        CHILD_CHECK(CountInk(end, 300, 540, 600, Ink::Red) > 10);
        // The warnings logged while the view was scrolled up must now stand just above the new red
        // line.
        CHILD_CHECK(CountInk(end, 300, 400, 600, Ink::Blue) > 10);
    });
}

TEST_F(LogConsole, CloseHidesAndShowingAgainShowsTheSameLines) {
    IN_CHILD([] {
        ConsoleChild c(4);
        c.Show();
        for (int i = 0; i < 20; ++i) zvLogDebug(L"kept %d", i);
        Settle();
        zvConsoleFrame* frame = c.Frame();
        const wxString text = frame->GetText()->GetValue();
        CHILD_CHECK(text.StartsWith(wxT("DBG: kept 0\nDBG: kept 1\n")));
        CHILD_CHECK(text.EndsWith(wxT("DBG: kept 19")));

        kptest::X11Probe x;
        x.SendClose(c.Xid());
        Pump([&] { return !frame->IsShown(); }, 3000);
        CHILD_CHECK(!frame->IsShown());
        CHILD_CHECK(c.Frame() == frame);  // hidden, not destroyed
        zvLogDebug(L"while hidden");
        Settle(300);
        c.Show();
        CHILD_CHECK(XGeometry(c.Xid()).viewable);
        // Also fixes the separators: one newline between lines and none after the last.
        CHILD_CHECK(frame->GetText()->GetValue() == text + wxT("\nDBG: while hidden"));

        zvConsoleShowWindow(false);
        Settle(200);
        CHILD_CHECK(!frame->IsShown());
        zvLogShutdown();  // hides, removes and deletes the record and its window
        CHILD_CHECK(zvConsoleGetRecord() == nullptr);
        CHILD_CHECK(zvConsoleFromWindow(frame) == nullptr);
        // There is no console left to receive this line; the child only has to survive the call.
        zvLogDebug(L"after the shutdown");
    });
}

TEST_F(LogConsole, LinesTheKeptListDropsLeaveTheTop) {
    IN_CHILD([] {
        ConsoleChild c(4);
        c.Show();
        for (int i = 0; i < 300; ++i) zvLogDebug(L"n %d", i);
        Settle(400);
        // Lines are numbered 0 to total - 1 and the list keeps the last ZV_LOG_KEPT_MAX, so
        // exactly 120 are dropped and "n 120" becomes the top line. The first 300 were already on
        // screen, so they must be taken out of the control again.
        const int total = static_cast<int>(ZV_LOG_KEPT_MAX) + 120;
        for (int i = 300; i < total; ++i) zvLogDebug(L"n %d", i);
        Settle(1500);
        zvConsoleFrame* frame = c.Frame();
        wxTextCtrl* text = frame->GetText();
        CHILD_CHECK_EQ(text->GetNumberOfLines(), static_cast<int>(ZV_LOG_KEPT_MAX));
        CHILD_CHECK(text->GetLineText(0) == wxT("DBG: n 120"));
        CHILD_CHECK(text->GetLineText(static_cast<long>(ZV_LOG_KEPT_MAX) - 1) ==
                    wxString::Format(wxT("DBG: n %d"), total - 1));
        CHILD_CHECK_EQ(frame->GetShownCount(), ZV_LOG_KEPT_MAX);
        // The copy read every line by index.
        zvConsoleV2::GetLock().Lock(ZV_INFINITE);
        // The index goes on counting past dropped lines, so it is the number of the last line
        // logged and not a position in the kept list.
        CHILD_CHECK_EQ(zvConsoleV2::GetLines().GetCurrentIndex(), total - 1);
        zvConsoleV2::GetLock().Unlock();

        // A line the toolkit could not take, or one that would break a line, stays one line.
        zvLogWrite(std::wstring(L"DBG: a\nb\rc ") + static_cast<wchar_t>(0xD800) + L"d");
        Settle(400);
        CHILD_CHECK(text->GetLineText(text->GetNumberOfLines() - 1) == wxString(L"DBG: a b c \uFFFDd"));
        // One line came in and the oldest went out, so the count stays at the maximum.
        CHILD_CHECK_EQ(text->GetNumberOfLines(), static_cast<int>(ZV_LOG_KEPT_MAX));
    });
}

TEST_F(LogConsole, PlacementIsRestoredWrittenOnMovesAndKeptOnTheScreen) {
    IN_CHILD([] {
        ConsoleChild c(
            4,
            {{L"ConsoleLeft", 5000}, {L"ConsoleTop", 4000}, {L"ConsoleWidth", 320}, {L"ConsoleHeight", 200}});
        c.Show();
        const wxRect screen = wxDisplay(0u).GetGeometry();
        Geometry g = XGeometry(c.Xid());
        // GetRight() is the last column inside the rectangle, hence the + 1: on a screen 1280
        // wide, 1279 + 1 - 320 = 960.
        CHILD_CHECK_EQ(g.x, screen.GetRight() + 1 - 320);
        CHILD_CHECK_EQ(g.y, screen.GetBottom() + 1 - 200);
        CHILD_CHECK_EQ(g.width, 320);

        c.Frame()->SetSize(40, 50, 350, 420);
        // Waits for a position and a size value, since the two need not be stored at the same
        // moment.
        Pump([] { return ReadControl(L"ConsoleHeight") == 420 && ReadControl(L"ConsoleLeft") == 40; }, 3000);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleLeft"), 40);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleTop"), 50);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleWidth"), 350);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleHeight"), 420);
    });
}

TEST_F(LogConsole, OnlyTheNormalPlacementIsKeptUnderAWindowManager) {
    if (!kptest::HaveProgram("openbox")) GTEST_SKIP() << "needs openbox";
    IN_CHILD([] {
        // Started before the console, so the console is managed from its first showing.
        frametest::WindowManager wm;
        CHILD_CHECK(wm.running());
        ConsoleChild c(4);
        c.Show();
        zvConsoleFrame* frame = c.Frame();
        frame->SetSize(60, 70, 320, 400);
        Pump([] { return ReadControl(L"ConsoleWidth") == 320 && ReadControl(L"ConsoleHeight") == 400; },
             3000);
        Settle(400);
        // Read back rather than taken as 60 and 70, because window decorations can shift the
        // stored position.
        const int left = ReadControl(L"ConsoleLeft"), top = ReadControl(L"ConsoleTop");
        CHILD_CHECK_EQ(ReadControl(L"ConsoleWidth"), 320);

        frame->Maximize(true);
        Pump([&] { return frame->IsMaximized() && frame->GetSize().x > 320; }, 3000);
        // Leaves time for a wrong write to arrive; checking at once could miss it.
        Settle(600);
        CHILD_CHECK(frame->IsMaximized());
        CHILD_CHECK(frame->GetSize().x > 320);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleWidth"), 320);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleHeight"), 400);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleLeft"), left);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleTop"), top);

        // Restored first, so that iconizing starts from the normal state.
        frame->Maximize(false);
        Pump([&] { return !frame->IsMaximized(); }, 3000);
        Settle(600);
        frame->Iconize(true);
        Pump([&] { return frame->IsIconized(); }, 3000);
        Settle(600);
        CHILD_CHECK(frame->IsIconized());
        CHILD_CHECK_EQ(ReadControl(L"ConsoleWidth"), 320);
        CHILD_CHECK_EQ(ReadControl(L"ConsoleHeight"), 400);
    });
}

TEST(LogConsolePlacement, OffEveryDisplayMovesOntoTheNearest) {
    const std::vector<wxRect> two = {wxRect(0, 0, 1920, 1080), wxRect(1920, 0, 1280, 1024)};
    struct Case {
        wxRect in, out;
    };
    // For the fourth case the second display ends at 1920 + 1280 = 3200 and 1024, so the window
    // lands at 3200 - 300 = 2900 and 1024 - 600 = 424. The second case keeps its place because 120
    // by 180 pixels of it still lie on the first display.
    const Case cases[] = {
        {wxRect(0, 0, 300, 600), wxRect(0, 0, 300, 600)},
        {wxRect(1800, 900, 300, 600), wxRect(1800, 900, 300, 600)},  // partly on a display: kept
        {wxRect(-500, 100, 300, 600), wxRect(0, 100, 300, 600)},
        {wxRect(5000, 5000, 300, 600), wxRect(2900, 424, 300, 600)},  // nearest: the second display
        {wxRect(100, -900, 300, 600), wxRect(100, 0, 300, 600)},
        {wxRect(100, 2000, 3000, 3000), wxRect(0, 0, 1920, 1080)},  // larger than the display
    };
    for (const Case& c : cases) EXPECT_EQ(zvConsoleFitPlacement(c.in, two), c.out) << c.in.x << "," << c.in.y;
    // With no displays to fit to, the rectangle comes back unchanged.
    EXPECT_EQ(zvConsoleFitPlacement(wxRect(-9, -9, 5, 5), {}), wxRect(-9, -9, 5, 5));
}

TEST(LogConsoleColour, ByTheFirstThreeCharacters) {
    // Differs from every level colour, so a result equal to it can only be the passed-in colour.
    const wxColour previous(1, 2, 3);
    EXPECT_EQ(zvConsoleLineColour(L"NFY: x", previous), wxColour(0, 0, 0));
    EXPECT_EQ(zvConsoleLineColour(L"ERR: x", previous), wxColour(255, 0, 0));
    EXPECT_EQ(zvConsoleLineColour(L"DBG", previous), wxColour(0, 255, 0));
    EXPECT_EQ(zvConsoleLineColour(L"WRNx", previous), wxColour(0, 0, 255));
    EXPECT_EQ(zvConsoleLineColour(L"dbg: x", previous), previous);
    EXPECT_EQ(zvConsoleLineColour(L"DB", previous), previous);
}

TEST_F(LogConsole, TableSlotsParentsAndAFullTable) {
    IN_CHILD([] {
        // With every slot taken the window exists but is never brought up to date.
        static zvConsoleWindow others[zvConsoleTableSize];
        for (int i = 0; i < zvConsoleTableSize; ++i) zvConsoleTable[i] = &others[i];
        ConsoleChild c(4);
        c.Show();
        zvLogDebug(L"never shown");
        Settle(500);
        CHILD_CHECK(c.Frame()->GetText()->IsEmpty());
        CHILD_CHECK(zvConsoleFromWindow(c.Frame()) == nullptr);
        // zvConsoleRemove returns the slot it cleared, or the table size when the record is not in
        // the table, as on the second removal of the same record below.
        CHILD_CHECK_EQ(zvConsoleRemove(zvConsoleGetRecord()), zvConsoleTableSize);
        CHILD_CHECK_EQ(zvConsoleRemove(&others[7]), 7);
        CHILD_CHECK_EQ(zvConsoleRemove(&others[7]), zvConsoleTableSize);

        // A record with a parent is sized to the parent's client area and painted.
        zvConsoleWindow* record = zvConsoleGetRecord();
        wxFrame* parent = new wxFrame(nullptr, wxID_ANY, wxT("parent"), wxPoint(400, 100), wxSize(500, 300));
        parent->Show();
        Settle(300);
        record->parent = parent;
        zvConsoleFitToParent(record);
        Settle(300);
        CHILD_CHECK(c.Frame()->GetSize() == parent->GetClientSize());
        // The line logged while the record had no slot appears now, because fitting to the parent
        // also brings the text up to date.
        CHILD_CHECK(c.Frame()->GetText()->GetValue() == wxT("DBG: never shown"));
        // Cleared before the parent is destroyed, so the record is not left pointing at a dead
        // window.
        record->parent = nullptr;
        parent->Destroy();

        zvConsoleFrame* frame = c.Frame();
        zvConsoleDelete(record);
        CHILD_CHECK(zvConsoleGetRecord() == nullptr);
        Settle(200);
        (void)frame;
        zvLogShowConsole(true, nullptr);  // nothing without a console and without an instance
        CHILD_CHECK(zvConsoleGetRecord() == nullptr);
        zvLogShowConsole(false, wxTheApp);  // makes one, hidden
        CHILD_CHECK(zvConsoleGetRecord() && zvConsoleGetRecord()->window &&
                    !zvConsoleGetRecord()->window->IsShown());
    });
}

}  // namespace
