// In-place editors, item drags and column drags of the tree-list control on a real X server:
// real pointer and key events, pixels and cursors read back from the server. Two controls share
// one frame, a third sits in a frame of its own.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include "common/x11_probe.h"
#include "platform/gui/floating_window.h"
#include "playlist/treelist/TreeListCtrl.h"
#include "playlist/treelist/TreeListResources.h"
#include "treelist_fakes.h"
#include "treelist_wx.h"

using namespace tltest;

namespace {

// The connection belongs to GDK and is only borrowed, so it must not be closed here. It exists
// only once the toolkit has opened a display, which SetUp ensures before a test body runs.
Display* Dpy() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// A widget has no GdkWindow until it is realized, and then this yields 0. X reads 0 as None, so as
// a focus target it would take the keyboard from all windows; callers pass windows that have
// already been shown.
Window XidOf(wxWindow* w) {
    GtkWidget* widget = static_cast<GtkWidget*>(w->GetHandle());
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdk ? GDK_WINDOW_XID(gdk) : 0;
}

struct Rgb {
    int r, g, b;
};

// ScreenShot pixels as the server shows them (pop-ups included).
class ScreenShot {
  public:
    // The picture is taken once, here, from the root window, and does not follow later repaints.
    // Callers therefore pump events until the paint has reached the server, and only then
    // construct a shot. The rectangle is in screen coordinates.
    explicit ScreenShot(const wxRect& r) : rect_(r) {
        kptest::X11Probe probe;
        px_ = probe.Capture(DefaultRootWindow(Dpy()), r.x, r.y, r.width, r.height);
    }
    // Takes screen coordinates and makes them relative to the shot. With a 20 px wide shot at
    // (382, 551), the point (386, 559) becomes x 4, y 8, and its three bytes start at (8 * 20 + 4)
    // * 3 = 492. A point off the picture, or an empty capture, gives -1 in each channel, a value
    // no real pixel has.
    Rgb At(int sx, int sy) const {
        const int x = sx - rect_.x, y = sy - rect_.y;
        if (x < 0 || y < 0 || x >= rect_.width || y >= rect_.height || px_.empty()) return {-1, -1, -1};
        const uint8_t* p = &px_[(static_cast<size_t>(y) * rect_.width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool Is(int sx, int sy, Rgb c, int tolerance = 2) const {
        const Rgb p = At(sx, sy);
        return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
               std::abs(p.b - c.b) <= tolerance;
    }

  private:
    wxRect rect_;
    std::vector<uint8_t> px_;
};

// The cursor the server shows now, through XFixes (loaded at run time: the toolkit has it).
struct CursorImage {
    int width = 0, height = 0, xhot = -1, yhot = -1;
    std::vector<unsigned long> argb;
};
// Read through a cast function pointer, so the order and types of these fields must match the
// structure the library returns. It is never allocated here, only read by pointer, which is why
// the library's further fields at the end can be left out.
struct XFixesImage {
    short x, y;
    unsigned short width, height;
    unsigned short xhot, yhot;
    unsigned long cursor_serial;
    unsigned long* pixels;
};
// The library handle is opened on the first call and kept for the process. If the library, the
// symbol or the image cannot be had, the result keeps its defaults, with width 0, which tests can
// tell from a real cursor.
CursorImage CurrentCursor() {
    static void* lib = dlopen("libXfixes.so.3", RTLD_NOW);
    CursorImage out;
    if (!lib) return out;
    using Get = XFixesImage* (*)(Display*);
    auto get = reinterpret_cast<Get>(dlsym(lib, "XFixesGetCursorImage"));
    if (!get) return out;
    XFixesImage* img = get(Dpy());
    if (!img) return out;
    out.width = img->width;
    out.height = img->height;
    out.xhot = img->xhot;
    out.yhot = img->yhot;
    // The server's pixels come one per unsigned long, whatever the size of that type, with alpha
    // in bits 24 to 31. They are copied out before XFree, which releases them together with the
    // image.
    out.argb.assign(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
    XFree(img);
    return out;
}

// Whether the shown cursor is our cursor resource `id`: same hot spot, same opaque pixels.
bool ShowsCursor(int id) {
    TreeListImageBytes bytes;
    if (!TreeListFindImage(id, bytes)) return false;
    wxMemoryInputStream in(bytes.data.data(), bytes.data.size());
    wxImage png(in, wxBITMAP_TYPE_PNG);
    // The sizes must agree before the loop, since one pair of coordinates indexes both pictures. A
    // failed cursor read has size 0 and is turned away here too.
    const CursorImage c = CurrentCursor();
    if (!png.IsOk() || c.width != png.GetWidth() || c.height != png.GetHeight()) return false;
    if (c.xhot != bytes.hotX || c.yhot != bytes.hotY) return false;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Only the shape is compared, not the colours. Half-transparent edge pixels count as
            // opaque from alpha 128 up, on both sides alike. A picture with no alpha falls back to
            // its mask, and with neither it is opaque throughout.
            const bool opaque =
                png.HasAlpha() ? png.GetAlpha(x, y) > 127 : !(png.HasMask() && png.IsTransparent(x, y));
            if (opaque != ((c.argb[static_cast<size_t>(y) * c.width + x] >> 24) > 127)) return false;
        }
    return true;
}

// X refuses the focus to a window that is not viewable, so the window has to be shown and events
// pumped before this call. Xlib buffers requests; the flush sends this one at once instead of with
// some later call.
void FocusTopLevel(wxWindow* top) {
    XSetInputFocus(Dpy(), XidOf(top), RevertToParent, CurrentTime);
    XFlush(Dpy());
}

// The frames own their controls, and each control reports to a recorder of its own, so a test can
// tell what the source heard from what the target heard. The recorders are members and outlive the
// windows, which TearDown destroys.
class TreeListPeriphery : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does. The
        // frames are null then, which is what its checks are for.
        if (!StartToolkit()) GTEST_SKIP() << "no X display";
        frame = new wxFrame(nullptr, wxID_ANY, "two lists", wxPoint(40, 40), wxSize(700, 360));
        other = new wxFrame(nullptr, wxID_ANY, "one list", wxPoint(800, 40), wxSize(400, 360));
        a = Make(frame, wxPoint(0, 0), recA);
        b = Make(frame, wxPoint(350, 0), recB);
        c = Make(other, wxPoint(0, 0), recC);
        frame->Show();
        other->Show();
        Pump([&] { return a->IsShownOnScreen() && c->IsShownOnScreen(); });
        Pump(nullptr, 150);
        FocusTopLevel(frame);
        Pump(nullptr, 100);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        if (other) other->Destroy();
        // Destroying a top-level window only queues its deletion. Pumping lets it happen now,
        // while the recorders still exist and before the next test opens its own windows.
        if (frame || other) Pump(nullptr, 50);
    }
    // The tests lean on these numbers. The columns span x 0 to 120, 120 to 200 and 200 to 300, so
    // a control 340 px wide has a bare strip to their right. Row i holds "item i", i * 10 and
    // "Film"; the second column of row 2 thus reads "20".
    CTreeListCtrl* Make(wxWindow* parent, wxPoint at, Recorder& rec) {
        auto* ctrl = new CTreeListCtrl(parent, wxID_ANY, 0, at, wxSize(340, 300));
        ctrl->SetListener(&rec);
        CTreeListCore& core = ctrl->Core();
        core.InsertColumn(L"Name", TLF_DEFAULT, 120);
        core.InsertColumn(L"Size", TLF_DEFAULT, 80);
        core.InsertColumn(L"Kind", TLF_DEFAULT, 100);
        for (int i = 0; i < 6; ++i) {
            CTreeListItem* item = core.InsertItem(wxString::Format("item %d", i).wc_str());
            core.SetItemText(item, wxString::Format("%d", i * 10).wc_str(), 1);
            core.SetItemText(item, L"Film", 2);
        }
        return ctrl;
    }
    // The screen point in the middle of (row, column) of a control.
    static wxPoint CellPoint(CTreeListCtrl* ctrl, int row, int column) {
        // The core gives cell rectangles in the control's client coordinates, while the simulator
        // moves the pointer in screen coordinates, hence the conversion.
        TLRect r;
        ctrl->Core().GetCellRect(ctrl->Core().GetItemByIndex(row), column, r);
        return ctrl->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    static wxRect CellScreenRect(CTreeListCtrl* ctrl, int row, int column) {
        TLRect r;
        ctrl->Core().GetCellRect(ctrl->Core().GetItemByIndex(row), column, r);
        return wxRect(ctrl->ClientToScreen(wxPoint(r.left, r.top)), wxSize(r.Width(), r.Height()));
    }
    // The pointer glides to p in small steps, pumping events, as a hand moves it.
    void Glide(wxPoint from, wxPoint to, int steps = 8) {
        // Counting starts at 1, as the pointer is taken to be at the start already. Multiplying
        // before dividing makes the last step land exactly on the target: 40 px in 4 steps gives
        // 10, 20, 30 and 40.
        for (int i = 1; i <= steps; ++i) {
            sim.MouseMove(from + (to - from) * i / steps);
            Pump(nullptr, 20);
        }
    }
    // A loaded machine may lose the last pointer move of a glide: the pointer is nudged away and
    // back until the control has seen it there.
    void Settle(wxPoint at, const std::function<bool()>& arrived) {
        Pump(arrived, 300);
        // At most five nudges are made, each one pixel down and back, because a move to where the
        // pointer already stands may bring no motion event. Nothing is asserted here; if the state
        // never comes, the caller's own expectation fails.
        for (int i = 0; i < 5 && !arrived(); ++i) {
            sim.MouseMove(at + wxPoint(0, 1));
            Pump(nullptr, 30);
            sim.MouseMove(at);
            Pump(arrived, 300);
        }
    }
    // Searches the whole log since it was last cleared. A test that asks about one step has to
    // clear the log just before that step, or an earlier notification will satisfy it.
    static bool Has(const Recorder& rec, int code) {
        for (const Note& n : rec.log)
            if (n.code == code) return true;
        return false;
    }
    wxUIActionSimulator sim;
    Recorder recA, recB, recC;
    wxFrame* frame = nullptr;
    wxFrame* other = nullptr;
    CTreeListCtrl* a = nullptr;
    CTreeListCtrl* b = nullptr;
    CTreeListCtrl* c = nullptr;
};

}  // namespace

TEST_F(TreeListPeriphery, ItemDragsWithinAndIntoAnotherFrame) {
    // The source takes drops from others only: within itself every place is "not a target".
    a->Core().SetStyle(static_cast<std::uint32_t>(TLC_DRAGITEM) | TLC_DROPITEM);
    c->Core().SetStyle(TLC_DROPITEM);
    // The lookup has to find a control in another top-level window as well as a neighbour in the
    // same frame.
    EXPECT_EQ(CTreeListCtrl::FromScreenPoint(CellPoint(c, 1, 1)), c);
    EXPECT_EQ(CTreeListCtrl::FromScreenPoint(CellPoint(b, 1, 1)), b);

    // Within its own control: the arrow and no marker.
    const wxPoint start = CellPoint(a, 1, 1);
    sim.MouseMove(start);
    Pump(nullptr, 50);
    sim.MouseDown();
    // The drag state comes from the press alone, while the pointer rests. The drag window is a
    // later stage, looked for only after the glide. The assertion is fatal because nothing below
    // makes sense without a running drag.
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) != 0; }, 500);
    ASSERT_NE(a->Core().GetControlState(TLS_DRAGITEM), 0u);
    EXPECT_TRUE(Has(recA, TLN_BEGINDRAG));
    Glide(start, CellPoint(a, 3, 1));
    ASSERT_NE(a->GetDragWindow(), nullptr);
    EXPECT_EQ(a->GetDragWindow()->GetName(), "ZurorIRI.TLCDragWnd");
    EXPECT_TRUE(a->GetDragWindow()->IsShown());
    EXPECT_FALSE(a->GetDropMarker()->IsShown());
    // Two negative checks would also pass if the cursor could not be read at all. The width check
    // after them shows that the server did return an image.
    EXPECT_FALSE(ShowsCursor(TLCUR_NO_DROP));
    EXPECT_FALSE(ShowsCursor(TLCUR_DROP_ALLOWED));
    EXPECT_GT(CurrentCursor().width, 0);
    // Not layered: one row, 20 px right of and 4 px below the cursor, the first selected row
    // on colour 0.
    const wxPoint at = CellPoint(a, 3, 1);
    const wxPoint expected = a->ClientToScreen(a->ScreenToClient(at) + wxPoint(20, 4));
    // The position is compared exactly, so a lost last move, which would leave the window a step
    // behind, has to be ruled out first.
    Settle(at, [&] { return a->GetDragWindow()->GetScreenPosition() == expected; });
    const wxRect win = a->GetDragWindow()->GetScreenRect();
    EXPECT_EQ(win.GetTopLeft(), expected);
    EXPECT_EQ(win.height, a->Core().GetItemHeight());
    Pump(nullptr, 100);
    {
        const ScreenShot shot(win);
        auto rgb = [](COLORREF c) { return Rgb{int(TLGetR(c)), int(TLGetG(c)), int(TLGetB(c))}; };
        // Past the columns, colour 0; on the row, the selection colour.
        EXPECT_TRUE(shot.Is(win.GetRight() - 1, win.y + 2, rgb(a->Core().GetColor(0))));
        // A selected row is drawn in colour 9 while the control has the focus and in colour 11
        // otherwise. The index follows the actual state, so the check does not depend on who holds
        // the focus during the drag.
        const int sel = a->Core().GetControlState(TLS_FOCUS) ? 9 : 11;
        EXPECT_TRUE(shot.Is(win.x + 60, win.y + 2, rgb(a->Core().GetColor(sel))));
    }

    // Over the other frame beside its control: no drop there.
    const wxPoint blank = other->ClientToScreen(wxPoint(370, 330));
    Glide(at, blank, 12);
    Pump([&] { return ShowsCursor(TLCUR_NO_DROP); }, 1500);
    // The wait above ends at its time limit as well, so the condition is asked again as an
    // expectation. The same pairing recurs throughout these tests.
    EXPECT_TRUE(ShowsCursor(TLCUR_NO_DROP));
    EXPECT_FALSE(a->GetDropMarker()->IsShown());
    // Into the other frame's control: the drop cursor and the marker at the row.
    Glide(blank, CellPoint(c, 2, 1), 6);
    Pump([&] { return c->Core().GetDropHighlightItem() == c->Core().GetItemByIndex(2); }, 1500);
    Pump(nullptr, 100);
    EXPECT_TRUE(Has(recC, TLN_DRAGENTER));
    EXPECT_TRUE(Has(recC, TLN_DRAGOVER));
    Pump([&] { return ShowsCursor(TLCUR_DROP_ALLOWED); }, 1500);
    EXPECT_TRUE(ShowsCursor(TLCUR_DROP_ALLOWED));
    // The marker belongs to the source of the drag, although it points at a row of the target;
    // that is why it is asked of a and not of c.
    CTLCDropWnd* marker = a->GetDropMarker();
    ASSERT_TRUE(marker && marker->IsShown());
    TLRect row;
    ASSERT_TRUE(c->Core().GetItemRect(c->Core().GetItemByIndex(2), row));
    // The aim is the left client edge at half the row's height. The marker's corner sits 18 px
    // left of it and 9 px above, so the tip is at (18, 9) within the marker.
    const wxPoint aim =
        c->ClientToScreen(wxPoint(c->Core().GetClientRect().left, (row.top + row.bottom) / 2));
    EXPECT_EQ(marker->GetScreenPosition(), aim - wxPoint(18, 9));
    {
        const wxPoint m = marker->GetScreenPosition();
        const ScreenShot shot(wxRect(m, wxSize(20, 20)));
        EXPECT_TRUE(shot.Is(m.x + 3, m.y + 8, {0, 0, 255}));   // the shaft
        EXPECT_TRUE(shot.Is(m.x + 13, m.y + 8, {0, 0, 255}));  // near the tip
        EXPECT_FALSE(shot.Is(m.x + 1, m.y + 1, {0, 0, 255}));  // outside the arrow
    }
    // The drop: items and the source as the target's parent hears them.
    recC.log.clear();
    recC.sources.clear();
    sim.MouseUp();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) == 0; }, 500);
    ASSERT_FALSE(recC.log.empty());
    EXPECT_EQ(recC.log.back(), (Note{TLN_DROP, c->Core().GetItemByIndex(2), 0}));
    EXPECT_EQ(recC.sources.back(), a);
    EXPECT_EQ(a->GetDragWindow(), nullptr);
    Pump(nullptr, 50);
    EXPECT_FALSE(ShowsCursor(TLCUR_DROP_ALLOWED));
}

TEST_F(TreeListPeriphery, ShortReleaseAndModalDialogDuringADrag) {
    // Here the source may also take its own items, unlike in the test before, so that the absent
    // drop below comes from the short distance and not from a refusal.
    a->Core().SetStyle(TLC_DRAGITEM | TLC_DROPITEM | TLC_DROPTHIS);
    c->Core().SetStyle(TLC_DROPITEM);
    // A release short of the drag distance: no window, the drop test runs on the source.
    const wxPoint start = CellPoint(a, 1, 1);
    sim.MouseMove(start);
    Pump(nullptr, 50);
    sim.MouseDown();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) != 0; }, 500);
    sim.MouseMove(start + wxPoint(2, 0));
    Pump(nullptr, 50);
    EXPECT_EQ(a->GetDragWindow(), nullptr);
    // The leave notification looked for below must come from the release, not from the press or
    // the small move.
    recA.log.clear();
    sim.MouseUp();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) == 0; }, 500);
    EXPECT_TRUE(Has(recA, TLN_DRAGLEAVE));
    EXPECT_FALSE(Has(recA, TLN_DROP));

    // A parent that opens a modal dialog while asked: the capture ends, the drag with it.
    bool dialogShown = false;
    // The hook runs inside the notification, in the middle of the drag's own handling. The flag is
    // set before ShowModal because the dialog runs a nested event loop, in which another drag-over
    // would otherwise open a second dialog.
    recC.hook = [&](const NMTREELIST& nm) {
        if (nm.hdr.code != TLN_DRAGOVER || dialogShown) return;
        dialogShown = true;
        wxDialog dlg(other, wxID_ANY, "asking");
        // The timer fires inside the dialog's event loop and ends it after 300 ms. Declared after
        // the dialog, it is destroyed first, so its handler never refers to a dialog that is gone.
        wxTimer close;
        close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg.EndModal(wxID_OK); });
        close.StartOnce(300);
        dlg.ShowModal();
    };
    sim.MouseMove(CellPoint(a, 2, 1));
    Pump(nullptr, 50);
    sim.MouseDown();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) != 0; }, 500);
    Glide(CellPoint(a, 2, 1), CellPoint(c, 1, 1), 12);
    Pump([&] { return dialogShown; }, 1000);
    Pump(nullptr, 100);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(a->Core().GetControlState(TLS_DRAGITEM | TLS_CAPTURE), 0u);
    EXPECT_EQ(a->GetDragWindow(), nullptr);
    EXPECT_TRUE(Has(recC, TLN_DRAGLEAVE));
    // The simulated button is still down although the drag has ended. This late release must not
    // be taken for a drop.
    sim.MouseUp();
    Pump(nullptr, 100);
    EXPECT_FALSE(Has(recC, TLN_DROP));
    // The hook refers to a local variable of this test, while the recorder lives on through
    // TearDown. Left in place, it could be called with a dangling reference.
    recC.hook = nullptr;
}

TEST_F(TreeListPeriphery, EditorsOverTheCellTypedTabbedAndEnded) {
    CTreeListCore& core = a->Core();
    core.SetColumnEditType(0, TLET_EDIT);
    core.SetColumnEditType(1, TLET_EDIT);
    CTreeListItem* item = core.GetItemByIndex(1);
    a->SetFocus();
    Pump(nullptr, 50);
    const wxRect cell = CellScreenRect(a, 1, 0);
    // Has to be taken before BeginEdit, as it is the picture of the bare row that the editor's
    // picture is compared with.
    const ScreenShot before(cell);
    ASSERT_TRUE(core.BeginEdit(item, 0));
    wxWindow* editor = a->GetEditControl(item, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(dynamic_cast<CTreeListEditCtrl*>(editor), nullptr);
    Pump([&] { return editor->IsShownOnScreen() && wxWindow::FindFocus() == editor; }, 1000);
    EXPECT_EQ(wxWindow::FindFocus(), editor);
    EXPECT_EQ(editor->GetScreenRect(), cell);
    Pump(nullptr, 100);
    {
        // The editor's own picture is over the cell: not the row's background any more.
        const ScreenShot after(cell);
        int changed = 0;
        // The 2 px margin leaves out the cell's edges, so that a border drawn around the editor
        // cannot make up the count; the difference has to lie inside.
        for (int y = cell.y + 2; y < cell.GetBottom() - 1; ++y)
            for (int x = cell.x + 2; x < cell.GetRight() - 1; ++x) {
                const Rgb p = before.At(x, y), q = after.At(x, y);
                changed += p.r != q.r || p.g != q.g || p.b != q.b;
            }
        EXPECT_GT(changed, 20);
    }
    // The whole text is selected: typing replaces it; Tab moves on to the next column.
    sim.Text("zed");
    Pump([&] { return static_cast<wxTextCtrl*>(editor)->GetValue() == "zed"; }, 1000);
    sim.Char(WXK_TAB);
    Pump([&] { return core.GetEditColumn() == 1; }, 1000);
    EXPECT_EQ(core.GetEditColumn(), 1);
    EXPECT_STREQ(item->GetText(0), L"zed");
    // Tab keeps the same editor window and moves it to the next column. The second edit further
    // down relies on this when it waits for the focus on the same pointer.
    EXPECT_EQ(wxWindow::FindFocus(), editor);
    sim.Text("77");
    recA.log.clear();
    sim.Char(WXK_RETURN);
    Pump([&] { return core.GetControlState(TLS_EDIT) == 0; }, 1000);
    EXPECT_STREQ(item->GetText(1), L"77");
    ASSERT_FALSE(recA.log.empty());
    // The last field tells how the edit ended: 0 when the text was stored, as here by Return, and
    // 1 when it was thrown away, as by Escape below.
    EXPECT_EQ(recA.log.back(), (Note{TLN_ENDEDIT, item, 0}));
    EXPECT_FALSE(editor->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), a);  // not nowhere

    // Escape puts the text back.
    ASSERT_TRUE(core.BeginEdit(item, 1));
    Pump([&] { return wxWindow::FindFocus() == editor; }, 1000);
    sim.Text("5");
    Pump(nullptr, 50);
    recA.log.clear();
    sim.Char(WXK_ESCAPE);
    Pump([&] { return core.GetControlState(TLS_EDIT) == 0; }, 1000);
    EXPECT_STREQ(item->GetText(1), L"77");
    ASSERT_FALSE(recA.log.empty());
    EXPECT_EQ(recA.log.back(), (Note{TLN_ENDEDIT, item, 1}));
    EXPECT_EQ(wxWindow::FindFocus(), a);

    // The static editor: shown with the cell's text; arrows are swallowed by key code alone.
    core.SetColumnEditType(2, TLET_STATIC);
    ASSERT_TRUE(core.BeginEdit(item, 2));
    auto* label = dynamic_cast<CTreeListStaticCtrl*>(a->GetEditControl(item, 2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetLabel(), "Film");
    Pump([&] { return wxWindow::FindFocus() == label; }, 1000);
    sim.Char(WXK_LEFT);
    Pump(nullptr, 50);
    EXPECT_NE(core.GetControlState(TLS_EDIT), 0u);
    EXPECT_EQ(core.GetEditColumn(), 2);
    // A key release, not a press, is built by hand to show that the type of the event plays no
    // part in the answer.
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = WXK_LEFT;
    EXPECT_TRUE(CTreeListStaticCtrl::IsArrowKeyMessage(up));
    up.m_keyCode = WXK_TAB;
    EXPECT_FALSE(CTreeListStaticCtrl::IsArrowKeyMessage(up));
    sim.Char(WXK_ESCAPE);
    Pump([&] { return core.GetControlState(TLS_EDIT) == 0; }, 1000);
    EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u);
}

TEST_F(TreeListPeriphery, FocusIntoAnotherTopLevelCancelsTheEdit) {
    CTreeListCore& core = a->Core();
    core.SetColumnEditType(1, TLET_EDIT);
    CTreeListItem* item = core.GetItemByIndex(2);
    a->SetFocus();
    ASSERT_TRUE(core.BeginEdit(item, 1));
    // The typed key goes to whichever window has the focus, so the editor must have it before the
    // text is sent.
    Pump([&] { return wxWindow::FindFocus() == a->GetEditControl(item, 1); }, 1000);
    sim.Text("9");
    Pump(nullptr, 50);
    recA.log.clear();
    // Without a window manager a click moves no X focus: the focus is given as a manager would.
    FocusTopLevel(other);
    Pump([&] { return core.GetControlState(TLS_EDIT) == 0; }, 1500);
    EXPECT_EQ(core.GetControlState(TLS_EDIT | TLS_FOCUS), 0u);
    // Row 2 started with 2 * 10 = "20". The typed "9" is dropped, and the 1 in the last
    // notification marks a cancelled edit.
    EXPECT_STREQ(item->GetText(1), L"20");
    ASSERT_FALSE(recA.log.empty());
    EXPECT_EQ(recA.log.back(), (Note{TLN_ENDEDIT, item, 1}));
}

TEST_F(TreeListPeriphery, ComboOpenedByThePointerChoiceTakenByKeys) {
    CTreeListCore& core = a->Core();
    core.SetColumnEditType(2, TLET_COMBO);
    // The bar separates the entries, giving three of them. The editor opens with the one that
    // equals the cell's text, "Film", and the Down key below counts on starting from there.
    core.SetColumnChoices(2, L"Book|Film|Music");
    CTreeListItem* item = core.GetItemByIndex(1);
    a->SetFocus();
    ASSERT_TRUE(core.BeginEdit(item, 2));
    auto* combo = dynamic_cast<CTreeListComboCtrl*>(a->GetEditControl(item, 2));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->GetStringSelection(), "Film");
    Pump([&] { return combo->IsShownOnScreen(); }, 1000);
    const wxRect r = combo->GetScreenRect();
    sim.MouseMove(r.GetLeft() + r.width / 2, r.GetTop() + r.height / 2);
    Pump(nullptr, 50);
    sim.MouseClick();
    Pump([&] { return plat::IsDropDownShown(combo); }, 1500);
    EXPECT_TRUE(plat::IsDropDownShown(combo));
    Pump(nullptr, 200);
    EXPECT_NE(core.GetControlState(TLS_EDIT), 0u);  // its own list is no loss of focus
    sim.Char(WXK_DOWN);
    Pump(nullptr, 100);
    // Two Returns are needed. This one goes to the open list, takes "Music" and closes it while
    // the edit goes on; the second, sent once the combo has the focus again, ends the edit and
    // stores the text.
    sim.Char(WXK_RETURN);
    Pump([&] { return !plat::IsDropDownShown(combo); }, 1500);
    Pump(nullptr, 100);
    EXPECT_EQ(combo->GetStringSelection(), "Music");
    ASSERT_NE(core.GetControlState(TLS_EDIT), 0u);
    Pump([&] { return wxWindow::FindFocus() == combo; }, 1000);
    sim.Char(WXK_RETURN);
    Pump([&] { return core.GetControlState(TLS_EDIT) == 0; }, 1000);
    EXPECT_STREQ(item->GetText(2), L"Music");
}

TEST_F(TreeListPeriphery, ColumnDragInTheHeader) {
    CTreeListCore& core = a->Core();
    CTreeListHeaderCore& hdr = core.GetHeaderCtrl();
    hdr.SetHeaderStyle(TLHS_SHOWHEAD | TLHS_DRAGDROP);
    core.UpdateLayout();
    Pump(nullptr, 100);
    CTreeListHeaderCtrl* header = a->GetHeaderWindow();
    ASSERT_TRUE(header->IsShownOnScreen());
    const int H = hdr.GetHeaderHeight();
    // "Size" starts at 120, after the "Name" column, and is 80 px wide, so the press falls 40 px
    // into it, at its middle. That grip offset returns in the expected positions below.
    const wxPoint press = header->ClientToScreen(wxPoint(120 + 40, H / 2));  // the "Size" title
    sim.MouseMove(press);
    Pump(nullptr, 50);
    sim.MouseDown();
    Pump([&] { return hdr.IsDragging(); }, 500);
    ASSERT_TRUE(hdr.IsDragging());
    const wxPoint boundary = header->ClientToScreen(wxPoint(0, 0));
    Glide(press, boundary + wxPoint(4, H / 2), 10);
    // The dragged column keeps the pointer at the point where it was gripped. With the pointer 4
    // px right of the header's edge and a grip of 40 px, the window's left side lies 36 px left of
    // that edge.
    Settle(boundary + wxPoint(4, H / 2), [&] {
        return header->GetDragWindow() &&
               header->GetDragWindow()->GetScreenPosition().x == boundary.x + 4 - 40;
    });
    Pump(nullptr, 100);
    CTLHDragWnd* drag = header->GetDragWindow();
    CTLHDropWnd* drop = header->GetDropMarker();
    ASSERT_NE(drag, nullptr);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drag->GetName(), "ZurorIRI.TLHDragWnd");
    EXPECT_EQ(drop->GetName(), "ZurorIRI.TLHDropWnd");
    // Over the column's place in the header: same top, same size, moved along with the pointer.
    const wxRect dr = drag->GetScreenRect();
    EXPECT_EQ(dr.y, header->GetScreenPosition().y);
    EXPECT_EQ(dr.GetSize(), wxSize(80, H));
    EXPECT_EQ(dr.x, boundary.x + 4 - 40);
    // The red arrows at the boundary, the face with its raised frame (no compositor here).
    EXPECT_EQ(drop->GetScreenPosition(), boundary - wxPoint(6, 11));
    {
        // The shot reaches 40 px left of and above the boundary and 80 px below the header. It
        // thus holds both arrows and the whole drag window, which starts 36 px to the left.
        const ScreenShot shot(wxRect(boundary - wxPoint(40, 40), wxSize(200, 120 + H)));
        EXPECT_TRUE(shot.Is(boundary.x, boundary.y - 8, {255, 0, 0}));        // down arrow's shaft
        EXPECT_TRUE(shot.Is(boundary.x, boundary.y - 3, {255, 0, 0}));        // its head
        EXPECT_TRUE(shot.Is(boundary.x, boundary.y + H + 6, {255, 0, 0}));    // up arrow's shaft
        EXPECT_FALSE(shot.Is(boundary.x - 6, boundary.y - 10, {255, 0, 0}));  // beside the shaft
        auto rgb = [](COLORREF c) { return Rgb{int(TLGetR(c)), int(TLGetG(c)), int(TLGetB(c))}; };
        EXPECT_TRUE(shot.Is(dr.x + 10, dr.y, rgb(hdr.m_crHighlight)));
        EXPECT_TRUE(shot.Is(dr.GetRight(), dr.y + 5, rgb(hdr.m_crShadow)));
        EXPECT_TRUE(shot.Is(dr.x + 4, dr.y + 3, rgb(hdr.m_crFace)));
    }
    sim.MouseUp();
    Pump([&] { return !hdr.IsDragging(); }, 500);
    // The columns keep their indices and only their display order changes: column 1, "Size", now
    // comes before column 0.
    EXPECT_EQ(core.GetColumnOrder(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(header->GetDragWindow(), nullptr);
    EXPECT_EQ(header->GetDropMarker(), nullptr);
}

// With a compositing manager the floating windows are translucent: 160 of 255 over what is
// below them, and the item drag image fades from the cursor.
TEST_F(TreeListPeriphery, TranslucentUnderACompositor) {
    const pid_t pid = kptest::SpawnWithEnvironment({"/usr/bin/xcompmgr"}, {});
    if (pid <= 0) GTEST_SKIP() << "no xcompmgr";
    Pump([] { return plat::IsCompositing(); }, 5000);
    if (!plat::IsCompositing()) {
        // GTEST_FAIL leaves the test at once, so the child is ended and reaped first; a compositor
        // left running would change what later tests see.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        GTEST_FAIL() << "the compositor did not start";
    }
    // A red window below a blue marker.
    auto* red = new wxFrame(nullptr, wxID_ANY, "red", wxPoint(300, 500), wxSize(200, 150));
    red->SetBackgroundColour(*wxRED);
    red->Show();
    Pump([&] { return red->IsShownOnScreen(); });
    auto* marker = new CTLCDropWnd(a);
    ASSERT_TRUE(marker->IsLayered());
    marker->MoveDropMarker(400, 560);
    Pump(nullptr, 400);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom opacity = XInternAtom(Dpy(), "_NET_WM_WINDOW_OPACITY", False);
    ASSERT_EQ(XGetWindowProperty(Dpy(), XidOf(marker), opacity, 0, 1, False, XA_CARDINAL, &type, &format,
                                 &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    // The opacity is a 32-bit fraction of full: 160 is 0xA0, and repeated in all four bytes it
    // gives 0xA0A0A0A0. Xlib hands 32-bit properties back as unsigned long, which may be 64 bits
    // wide, so the upper half is masked off.
    EXPECT_EQ(*reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFul, 0xA0A0A0A0ul);
    XFree(data);
    {
        const ScreenShot shot(wxRect(382, 551, 20, 20));
        const Rgb p = shot.At(382 + 4, 551 + 8);  // in the arrow's shaft
        // Blue at 160 of 255 over red leaves 255 - 160 = 95 of the red and brings in 160 of blue.
        // The margin of 3 allows for rounding in the blend.
        EXPECT_NEAR(p.r, 95, 3);
        EXPECT_NEAR(p.g, 0, 3);
        EXPECT_NEAR(p.b, 160, 3);
    }
    marker->Destroy();

    // The item drag image: per-pixel alpha, 160 at the press point, nothing 160 px away.
    a->Core().SetStyle(TLC_DRAGITEM);
    const wxPoint start = CellPoint(a, 2, 1);
    sim.MouseMove(start);
    Pump(nullptr, 50);
    sim.MouseDown();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) != 0; }, 500);
    Glide(start, start + wxPoint(0, 40), 4);
    Pump(nullptr, 300);
    CTLCDragWnd* drag = a->GetDragWindow();
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(drag->IsLayered());
    EXPECT_EQ(drag->GetSize(), wxSize(TLDRAG_SIZE, TLDRAG_SIZE));
    const std::vector<std::uint32_t>& px = drag->GetPixels();
    ASSERT_EQ(px.size(), static_cast<size_t>(TLDRAG_SIZE * TLDRAG_SIZE));
    // Pixels lie row by row with alpha in the top byte, so y * TLDRAG_SIZE + x with both at 160 is
    // the press point. The two samples below are 10 and 100 px to its right on the same line:
    // alpha must fall with distance without reaching zero there.
    EXPECT_EQ(px[160 * TLDRAG_SIZE + 160] >> 24, 160u);  // the press point, on the selected row
    EXPECT_EQ(px[0] >> 24, 0u);
    const unsigned nearAlpha = px[160 * TLDRAG_SIZE + 170] >> 24,
                   farAlpha = px[160 * TLDRAG_SIZE + 260] >> 24;
    EXPECT_GT(nearAlpha, farAlpha);
    EXPECT_GT(farAlpha, 0u);
    // On the screen the row shows through the image half-blended near the cursor.
    const wxPoint centre = drag->GetScreenPosition() + wxPoint(160, 160);
    {
        const ScreenShot shot(wxRect(centre - wxPoint(120, 2), wxSize(240, 4)));
        const Rgb nearPx = shot.At(centre.x + 10, centre.y);
        const Rgb farPx = shot.At(centre.x + 110, centre.y);
        const COLORREF row = a->Core().GetColor(9);
        // Compares only the blue channel, as the distance from the row's own colour. The + 1 lets
        // the two distances be equal; the near pixel just may not be further off than the far one.
        const int dn = std::abs(nearPx.b - int(TLGetB(row))), df = std::abs(farPx.b - int(TLGetB(row)));
        EXPECT_NE(nearPx.b, farPx.b);
        EXPECT_LT(dn, df + 1);
    }
    sim.MouseUp();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) == 0; }, 500);
    red->Destroy();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The floating windows' drawing functions paint any DC they are given, and the focus
// bookkeeping tells the control's own windows from others.
TEST_F(TreeListPeriphery, FloatingWindowsDrawIntoAnyDeviceContext) {
    auto picture = [](const std::function<void(wxDC&)>& draw, wxSize size) {
        wxBitmap bmp(size);
        {
            // The inner scope ends the memory DC before the bitmap is converted, since a bitmap
            // should not be read while it is still selected into a DC.
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            draw(dc);
        }
        return bmp.ConvertToImage();
    };
    CTreeListCore& core = a->Core();
    // The drag image shows the first selected row, so something has to be selected before it is
    // drawn. The window is hidden again by then: the drawing function does not need it on the
    // screen.
    core.SelectItem(core.GetItemByIndex(0), 0, true);
    auto* drag = new CTLCDragWnd(a, wxRect(10, 10, 340, 18));
    drag->ShowDragWindow();
    drag->HideDragWindow();
    EXPECT_FALSE(drag->IsShown());
    const wxImage row = picture([&](wxDC& dc) { drag->DrawDragWindow(dc); }, drag->GetClientSize());
    const COLORREF c0 = core.GetColor(0);
    EXPECT_EQ(row.GetRed(320, 9), TLGetR(c0));  // past the columns
    EXPECT_EQ(row.GetBlue(320, 9), TLGetB(c0));
    auto* drop = new CTLCDropWnd(a);
    const wxImage blue = picture([&](wxDC& dc) { drop->DrawDropMarker(dc); }, wxSize(80, 80));
    // The bitmap starts out white, where blue is 255 already. Only together with red at 0 does
    // this show that the marker was painted; the red and green checks further down work the same
    // way.
    EXPECT_EQ(blue.GetBlue(40, 40), 255);
    EXPECT_EQ(blue.GetRed(40, 40), 0);
    CTreeListHeaderCtrl* header = a->GetHeaderWindow();
    auto* column = new CTLHDragWnd(header, wxRect(0, 0, 80, 20), 1);
    EXPECT_EQ(column->GetColumn(), 1);
    const wxImage face = picture([&](wxDC& dc) { column->DrawColumnImage(dc); }, wxSize(80, 20));
    const COLORREF f = core.GetHeaderCtrl().m_crFace;
    EXPECT_EQ(face.GetRed(3, 10), TLGetR(f));
    auto* marker = new CTLHDropWnd(header);
    const wxImage red = picture([&](wxDC& dc) { marker->DrawColumnDropWindow(dc); }, marker->GetClientSize());
    EXPECT_EQ(red.GetRed(6, 2), 255);
    EXPECT_EQ(red.GetGreen(6, 2), 0);
    // These windows were made directly and not by a drag, so no end of a drag removes them and the
    // test has to.
    for (wxWindow* w : std::initializer_list<wxWindow*>{drag, drop, column, marker}) w->Destroy();

    // The control's own header counts as part of it, so a change involving it is no change and
    // returns false. With a foreign window, or none, the flag is taken over as the focus state and
    // the call returns true.
    EXPECT_FALSE(a->OnFocusChange(header, false));
    EXPECT_TRUE(a->OnFocusChange(b, true));
    EXPECT_NE(core.GetControlState(TLS_FOCUS), 0u);
    EXPECT_TRUE(a->OnFocusChange(nullptr, false));
    EXPECT_EQ(core.GetControlState(TLS_FOCUS), 0u);
}

// In a dialog Escape ends the edit and leaves the dialog open; Tab moves within the edit.
TEST_F(TreeListPeriphery, EscapeInADialogReachesTheEditFirst) {
    auto* dlg = new wxDialog(nullptr, wxID_ANY, "dialog", wxPoint(300, 450), wxSize(380, 260));
    Recorder rec;
    CTreeListCtrl* ctrl = Make(dlg, wxPoint(0, 0), rec);
    // Made lower than the usual 300 px so that the button at y 170 is not covered.
    ctrl->SetSize(340, 150);
    // A dialog turns an unhandled Escape into a press of its wxID_CANCEL button, so the counter
    // shows whether the key got past the editor.
    auto* cancel = new wxButton(dlg, wxID_CANCEL, "Cancel", wxPoint(10, 170));
    int cancelled = 0;
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++cancelled; });
    ctrl->Core().SetColumnEditType(0, TLET_EDIT);
    ctrl->Core().SetColumnEditType(2, TLET_EDIT);
    dlg->Show();
    Pump([&] { return ctrl->IsShownOnScreen(); });
    FocusTopLevel(dlg);
    Pump(nullptr, 100);
    CTreeListItem* item = ctrl->Core().GetItemByIndex(0);
    ASSERT_TRUE(ctrl->Core().BeginEdit(item, 0));
    Pump([&] { return wxWindow::FindFocus() == ctrl->GetEditControl(item, 0); }, 1000);
    sim.Char(WXK_TAB);
    Pump([&] { return ctrl->Core().GetEditColumn() == 2; }, 1000);
    EXPECT_EQ(ctrl->Core().GetEditColumn(), 2);  // the zero-type column 1 is passed over
    sim.Char(WXK_ESCAPE);
    Pump([&] { return ctrl->Core().GetControlState(TLS_EDIT) == 0; }, 1000);
    // Gives an Escape that was passed on time to reach the button before the counter is read.
    Pump(nullptr, 100);
    EXPECT_EQ(ctrl->Core().GetControlState(TLS_EDIT), 0u);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(dlg->IsShown());
    // The recorder is a local handed over by address, so the dialog is destroyed and events pumped
    // before the test returns.
    dlg->Destroy();
    Pump(nullptr, 50);
}

// Presses outside the cells (the frame, a scroll bar) cancel an edit and then go on.
TEST_F(TreeListPeriphery, PressesOnTheFrameAndScrollBarsCancelTheEdit) {
    CTreeListCore& core = a->Core();
    core.SetColumnEditType(1, TLET_EDIT);
    // Together with the six from Make this gives 36 rows, too many for the control's height, which
    // brings up the vertical scroll bar.
    for (int i = 0; i < 30; ++i) core.InsertItem(L"more");
    Pump(nullptr, 50);
    wxScrollBar* bar = a->GetScrollBarWindow(SB_VERT);
    ASSERT_TRUE(bar->IsShown());
    CTreeListItem* item = core.GetItemByIndex(1);
    // Hands the event straight to the window's handler, with the position in that window's own
    // coordinates. The call returns when the press has been handled, so the checks follow without
    // pumping.
    auto press = [](wxWindow* w, wxPoint at) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(at);
        down.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(down);
    };
    for (int where = 0; where < 2; ++where) {
        ASSERT_TRUE(core.BeginEdit(item, 1));
        // Changes the text without sending a text event. The cell must still read "10" afterwards,
        // which shows that the edit was cancelled and not stored.
        static_cast<wxTextCtrl*>(a->GetEditControl(item, 1))->ChangeValue("typed");
        if (where == 0)
            press(a, wxPoint(0, 40));  // the one-pixel frame
        else
            press(bar, wxPoint(2, 2));
        EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u) << where;
        EXPECT_STREQ(item->GetText(1), L"10");
    }
}
