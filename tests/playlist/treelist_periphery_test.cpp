// In-place editors, item drags and column drags of the tree-list control on a real X server:
// real pointer and key events, pixels and cursors read back from the server. Two controls share
// one frame, a third sits in a frame of its own.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/mstream.h>
#include <wx/frame.h>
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

Display* Dpy() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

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
    explicit ScreenShot(const wxRect& r) : rect_(r) {
        kptest::X11Probe probe;
        px_ = probe.Capture(DefaultRootWindow(Dpy()), r.x, r.y, r.width, r.height);
    }
    Rgb At(int sx, int sy) const {
        const int x = sx - rect_.x, y = sy - rect_.y;
        if (x < 0 || y < 0 || x >= rect_.width || y >= rect_.height || px_.empty()) return {-1, -1, -1};
        const uint8_t* p = &px_[(static_cast<size_t>(y) * rect_.width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool Is(int sx, int sy, Rgb c, int tolerance = 2) const {
        const Rgb p = At(sx, sy);
        return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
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
struct XFixesImage {
    short x, y;
    unsigned short width, height;
    unsigned short xhot, yhot;
    unsigned long cursor_serial;
    unsigned long* pixels;
};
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
    const CursorImage c = CurrentCursor();
    if (!png.IsOk() || c.width != png.GetWidth() || c.height != png.GetHeight()) return false;
    if (c.xhot != bytes.hotX || c.yhot != bytes.hotY) return false;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const bool opaque = png.HasAlpha() ? png.GetAlpha(x, y) > 127 : !(png.HasMask() && png.IsTransparent(x, y));
            if (opaque != ((c.argb[static_cast<size_t>(y) * c.width + x] >> 24) > 127)) return false;
        }
    return true;
}

void FocusTopLevel(wxWindow* top) {
    XSetInputFocus(Dpy(), XidOf(top), RevertToParent, CurrentTime);
    XFlush(Dpy());
}

class TreeListPeriphery : public ::testing::Test {
  protected:
    void SetUp() override {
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
        if (frame || other) Pump(nullptr, 50);
    }
    CTreeListCtrl* Make(wxFrame* parent, wxPoint at, Recorder& rec) {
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
        for (int i = 1; i <= steps; ++i) {
            sim.MouseMove(from + (to - from) * i / steps);
            Pump(nullptr, 20);
        }
    }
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
    a->Core().SetStyle(TLC_DRAGITEM);
    c->Core().SetStyle(TLC_DROPITEM);
    EXPECT_EQ(CTreeListCtrl::FromScreenPoint(CellPoint(c, 1, 1)), c);
    EXPECT_EQ(CTreeListCtrl::FromScreenPoint(CellPoint(b, 1, 1)), b);

    // Within its own control, which takes no drops: the no-drop cursor and no marker.
    const wxPoint start = CellPoint(a, 1, 1);
    sim.MouseMove(start);
    Pump(nullptr, 50);
    sim.MouseDown();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) != 0; }, 500);
    ASSERT_NE(a->Core().GetControlState(TLS_DRAGITEM), 0u);
    EXPECT_TRUE(Has(recA, TLN_BEGINDRAG));
    Glide(start, CellPoint(a, 3, 1));
    ASSERT_NE(a->GetDragWindow(), nullptr);
    EXPECT_EQ(a->GetDragWindow()->GetName(), "ZurorIRI.TLCDragWnd");
    EXPECT_TRUE(a->GetDragWindow()->IsShown());
    EXPECT_FALSE(a->GetDropMarker()->IsShown());
    EXPECT_TRUE(ShowsCursor(TLCUR_NO_DROP));
    // Not layered: one row, 20 px right of and 4 px below the cursor, the first selected row
    // on colour 0.
    const wxRect win = a->GetDragWindow()->GetScreenRect();
    const wxPoint at = CellPoint(a, 3, 1);
    EXPECT_EQ(win.GetTopLeft(), a->ClientToScreen(a->ScreenToClient(at) + wxPoint(20, 4)));
    EXPECT_EQ(win.height, a->Core().GetItemHeight());
    Pump(nullptr, 100);
    {
        const ScreenShot shot(win);
        auto rgb = [](COLORREF c) { return Rgb{int(TLGetR(c)), int(TLGetG(c)), int(TLGetB(c))}; };
        // Past the columns, colour 0; on the row, the selection colour.
        EXPECT_TRUE(shot.Is(win.GetRight() - 1, win.y + 2, rgb(a->Core().GetColor(0))));
        const int sel = a->Core().GetControlState(TLS_FOCUS) ? 9 : 11;
        EXPECT_TRUE(shot.Is(win.x + 60, win.y + 2, rgb(a->Core().GetColor(sel))));
    }

    // Into the other frame's control: the drop cursor and the marker at the row.
    Glide(at, CellPoint(c, 2, 1), 12);
    Pump(nullptr, 100);
    EXPECT_TRUE(Has(recC, TLN_DRAGENTER));
    EXPECT_TRUE(Has(recC, TLN_DRAGOVER));
    EXPECT_TRUE(ShowsCursor(TLCUR_DROP_ALLOWED));
    CTLCDropWnd* marker = a->GetDropMarker();
    ASSERT_TRUE(marker && marker->IsShown());
    TLRect row;
    ASSERT_TRUE(c->Core().GetItemRect(c->Core().GetItemByIndex(2), row));
    const wxPoint aim = c->ClientToScreen(wxPoint(c->Core().GetClientRect().left, (row.top + row.bottom) / 2));
    EXPECT_EQ(marker->GetScreenPosition(), aim - wxPoint(18, 9));
    {
        const wxPoint m = marker->GetScreenPosition();
        const ScreenShot shot(wxRect(m, wxSize(20, 20)));
        EXPECT_TRUE(shot.Is(m.x + 3, m.y + 8, {0, 0, 255}));    // the shaft
        EXPECT_TRUE(shot.Is(m.x + 13, m.y + 8, {0, 0, 255}));   // near the tip
        EXPECT_FALSE(shot.Is(m.x + 1, m.y + 1, {0, 0, 255}));   // outside the arrow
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
    recA.log.clear();
    sim.MouseUp();
    Pump([&] { return a->Core().GetControlState(TLS_DRAGITEM) == 0; }, 500);
    EXPECT_TRUE(Has(recA, TLN_DRAGLEAVE));
    EXPECT_FALSE(Has(recA, TLN_DROP));

    // A parent that opens a modal dialog while asked: the capture ends, the drag with it.
    bool dialogShown = false;
    recC.hook = [&](const NMTREELIST& nm) {
        if (nm.hdr.code != TLN_DRAGOVER || dialogShown) return;
        dialogShown = true;
        wxDialog dlg(other, wxID_ANY, "asking");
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
    sim.MouseUp();
    Pump(nullptr, 100);
    EXPECT_FALSE(Has(recC, TLN_DROP));
    recC.hook = nullptr;
}
