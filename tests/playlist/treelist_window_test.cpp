// The toolkit binding of the tree-list control, under a real X server (Xvfb in the test run).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>

#include "common/x11_probe.h"
#include "playlist/treelist/TreeListCtrl.h"
#include "treelist_fakes.h"
#include "treelist_wx.h"

using namespace tltest;

namespace {

class TreeListWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!StartToolkit()) GTEST_SKIP() << "no X display";
        frame = new wxFrame(nullptr, wxID_ANY, "tree list", wxPoint(50, 50), wxSize(420, 320));
        ctrl = new CTreeListCtrl(frame, wxID_ANY, TLC_TREELIST | TLC_TREELINE | TLC_ROOTLINE | TLC_BUTTON,
                                 wxPoint(0, 0), frame->GetClientSize());
        ctrl->SetListener(&rec);
        frame->Show();
        Pump([&] { return ctrl->IsShownOnScreen(); });
        Pump(nullptr, 100);
    }
    void TearDown() override {
        if (frame) {
            ctrl->Core().InsertItem(L"left over");
            rec.log.clear();
            frame->Destroy();
            Pump(nullptr, 50);
            EXPECT_TRUE(rec.log.empty());  // nothing is sent while the control is destroyed
        }
    }
    wxImage Picture() {
        const wxSize sz = ctrl->GetClientSize();
        wxBitmap bmp(sz);
        {
            wxMemoryDC dc(bmp);
            ctrl->PaintTo(dc, wxRect(sz));
        }
        return bmp.ConvertToImage();
    }
    static bool Is(const wxImage& img, int x, int y, COLORREF c) {
        return img.GetRed(x, y) == TLGetR(c) && img.GetGreen(x, y) == TLGetG(c) &&
               img.GetBlue(x, y) == TLGetB(c);
    }
    Recorder rec;
    wxFrame* frame = nullptr;
    CTreeListCtrl* ctrl = nullptr;
};

}  // namespace

TEST_F(TreeListWindow, ShowsTenThousandRowsAndScrolls) {
    CTreeListCore& core = ctrl->Core();
    EXPECT_EQ(ctrl->GetName(), "VIZizuVAV.TreeListCtrl");
    core.InsertColumn(L"Name", TLF_DEFAULT, 200);
    for (int i = 0; i < 10000; ++i) core.InsertItem(wxString::Format("row %d", i).wc_str());
    Pump(nullptr, 50);
    wxScrollBar* vs = ctrl->GetScrollBarWindow(SB_VERT);
    ASSERT_TRUE(vs->IsShown());
    EXPECT_EQ(vs->GetRange(), 10000);
    EXPECT_EQ(vs->GetThumbSize(), core.GetScrollInfo(SB_VERT).nPage);
    EXPECT_FALSE(ctrl->GetScrollBarWindow(SB_HORZ)->IsShown());
    EXPECT_EQ(core.GetClientRect().right, vs->GetPosition().x);

    wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, vs->GetId(), 5000, wxVERTICAL);
    track.SetEventObject(vs);
    vs->GetEventHandler()->ProcessEvent(track);
    EXPECT_EQ(core.GetTopIndex(), 5000);
    core.OnVScroll(SB_BOTTOM);
    EXPECT_EQ(core.GetTopIndex(), 10000 - core.GetScrollInfo(SB_VERT).nPage);
    EXPECT_EQ(vs->GetThumbPosition(), core.GetTopIndex());
    ctrl->Refresh();
    ctrl->Update();
    core.DeleteAllItems();
    Pump(nullptr, 30);
    EXPECT_FALSE(vs->IsShown());
}

TEST_F(TreeListWindow, PictureShowsLinesButtonsAndSelection) {
    CTreeListCore& core = ctrl->Core();
    core.InsertColumn(L"Name", TLF_DEFAULT, 150);
    CTreeListItem* a = core.InsertItem(L"Alpha");
    CTreeListItem* a1 = core.InsertItem(L"a1", a);
    core.InsertItem(L"a2", a);
    core.InsertItem(L"Beta");
    core.Expand(a, TLE_EXPAND, 0);
    core.SetControlState(TLS_FOCUS, 0);
    core.SelectItem(a1, 0, true);
    const wxImage img = Picture();
    img.SaveFile(wxString::FromUTF8(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/treelist.png",
                 wxBITMAP_TYPE_PNG);
    const int rh = core.GetItemHeight();
    const int cx = 1 + 2 + 7, cy0 = 1 + rh / 2 - 1;
    // Row 0: the minus button of an expanded item, the right stub of its connector.
    EXPECT_TRUE(Is(img, cx - 4, cy0, core.GetColor(19)));     // frame
    EXPECT_TRUE(Is(img, cx - 2, cy0, 0));                     // minus stroke
    EXPECT_TRUE(Is(img, cx, cy0 - 2, TLRGB(255, 255, 255)));  // no vertical stroke
    EXPECT_TRUE(Is(img, cx + 6, cy0, core.GetColor(19)));     // dotted line to the right
    EXPECT_FALSE(Is(img, cx + 7, cy0, core.GetColor(19)));
    // Row 1: the parent's line passes down through the indentation column.
    EXPECT_TRUE(Is(img, cx, 1 + rh + rh / 2 - 1, core.GetColor(19)));
    // The selected row's text area in the selection colour, the next row in the background.
    EXPECT_TRUE(Is(img, 140, 1 + rh + 2, core.GetColor(9)));
    EXPECT_TRUE(Is(img, 140, 1 + 2 * rh + 2, core.GetColor(1)));
    // The frame: dark top-left corner.
    EXPECT_TRUE(Is(img, 0, 0, TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW))));
}

// The pointer is shared by every test on the display, so all pointer-driven checks run in this
// one test, one after the other.
TEST_F(TreeListWindow, PointerInputReachesTheControl) {
    CTreeListCore& core = ctrl->Core();
    core.SetStyle(TLC_TREELIST | TLC_CHECKBOX);
    core.InsertColumn(L"Name", TLF_DEFAULT, 80);
    CTreeListItem* boxed = core.InsertItem(L"boxed");
    CTreeListItem* longItem = core.InsertItem(L"a text far too long for its eighty pixel cell");
    core.SetControlState(TLS_FOCUS, 0);
    wxUIActionSimulator sim;

    // Other tests' windows may cover ours for a moment: raise it and try again when nothing
    // arrived at all (a gesture that did arrive is judged as it is).
    auto attempt = [&](const std::function<bool()>& gesture) {
        for (int i = 0; i < 5; ++i) {
            frame->Raise();
            Pump(nullptr, 30);
            if (gesture()) return true;
        }
        return false;
    };

    // A double click on a check box: the press, then the double click as a second press.
    TLRect row;
    ASSERT_TRUE(core.GetItemRect(boxed, row));
    int clicks = 0;
    ASSERT_TRUE(attempt([&] {
        sim.MouseMove(ctrl->ClientToScreen(wxPoint(row.left + 2 + 8, row.top + row.Height() / 2)));
        Pump(nullptr, 50);
        sim.MouseDblClick();
        Pump([&] { return rec.log.size() >= 2; }, 500);
        Pump(nullptr, 100);
        clicks = 0;
        for (const Note& n : rec.log) clicks += n.code == TLN_CHECKCLICK;
        return clicks > 0;
    }));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(boxed->GetCheck(), 0);

    // The tip over a clipped cell lets a click through to the control.
    core.SetControlState(TLS_FOCUS, 0);
    TLRect cell;
    ASSERT_TRUE(core.GetCellRect(longItem, 0, cell));
    const wxPoint at = ctrl->ClientToScreen(wxPoint(cell.left + 10, cell.top + cell.Height() / 2));
    ASSERT_TRUE(attempt([&] {
        sim.MouseMove(at + wxPoint(1, 0));
        sim.MouseMove(at);
        Pump([&] { return ctrl->GetTipWindow()->IsShown(); }, 500);
        return ctrl->GetTipWindow()->IsShown();
    }));
    EXPECT_TRUE(ctrl->GetTipWindow()->GetScreenRect().Contains(at));
    // Its X window takes no input at all.
    GtkWidget* w = static_cast<GtkWidget*>(ctrl->GetTipWindow()->GetHandle());
    ASSERT_TRUE(w && gtk_widget_get_window(w));
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int count = -1, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, gdk_x11_window_get_xid(gtk_widget_get_window(w)), ShapeInput,
                                            &count, &ordering);
    if (rects) XFree(rects);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(attempt([&] {
        sim.MouseMove(at);
        sim.MouseClick();
        Pump([&] { return core.GetFirstSelectedItem() == longItem; }, 500);
        return core.GetFirstSelectedItem() == longItem;
    }));
}

TEST_F(TreeListWindow, ImagesAndCursorsLoad) {
    CTreeListImages& images = CTreeListImages::Get();
    EXPECT_EQ(images.Image(TLIMG_CHECKBOX, 2).GetWidth(), 16);
    EXPECT_FALSE(images.Image(TLIMG_CHECKBOX, 3).IsOk());
    EXPECT_EQ(images.Image(TLIMG_LOCKBOX, 1).GetWidth(), 8);
    EXPECT_EQ(images.Image(TLIMG_SORT, 4).GetWidth(), 8);
    EXPECT_EQ(images.Image(TLIMG_HEADER, 3).GetHeight(), 16);
    EXPECT_TRUE(images.Image(TLIMG_ITEM, 0).GetMask() != nullptr);
    EXPECT_EQ(images.Bitmap(TLIMG_BACKGROUND).GetWidth(), 32);
    // Blended for a drag target: the magenta background stays masked, the picture changes.
    const wxImage plain = images.Image(TLIMG_CHECKBOX, 1).ConvertToImage();
    const wxImage blended = images.BlendedImage(TLIMG_CHECKBOX, 1).ConvertToImage();
    EXPECT_TRUE(blended.HasMask());
    EXPECT_NE(plain.GetRed(8, 8) * 65536 + plain.GetGreen(8, 8) * 256 + plain.GetBlue(8, 8),
              blended.GetRed(8, 8) * 65536 + blended.GetGreen(8, 8) * 256 + blended.GetBlue(8, 8));
    EXPECT_EQ(blended.GetRed(0, 0), blended.GetMaskRed());
    EXPECT_EQ(blended.GetGreen(0, 0), blended.GetMaskGreen());
    for (int id : {TLCUR_HEADER_RESIZE, TLCUR_HEADER_ZEROWIDTH, TLCUR_EXPAND, TLCUR_CHECK, TLCUR_LOCK,
                   TLCUR_DROP_ALLOWED, TLCUR_NO_DROP})
        EXPECT_TRUE(images.Cursor(id).IsOk()) << id;

    // A checked box is painted from the strip: its tick is black on the white box.
    CTreeListCore& core = ctrl->Core();
    core.SetStyle(TLC_CHECKBOX);
    core.InsertColumn(L"Name", TLF_DEFAULT, 100);
    CTreeListItem* item = core.InsertItem(L"x");
    core.SetCheck(item, true);
    const wxImage img = Picture();
    int black = 0;
    const int top = 1 + (core.GetItemHeight() - 16) / 2;
    for (int y = top; y < top + 16; ++y)
        for (int x = 3; x < 19; ++x) black += Is(img, x, y, 0);
    EXPECT_GE(black, 8);
}

TEST_F(TreeListWindow, HeaderCaptureLossEndsSizingAndFocusFlag) {
    CTreeListCore& core = ctrl->Core();
    core.InsertColumn(L"Name", TLF_DEFAULT, 100);
    core.GetHeaderCtrl().SetHeaderStyle(TLHS_SHOWHEAD);
    core.UpdateLayout();
    CTreeListHeaderCtrl* hdr = ctrl->GetHeaderWindow();
    ASSERT_TRUE(hdr->IsShown());
    EXPECT_EQ(hdr->GetName(), "ZurorIRI.TreeListHeaderCtrl");
    EXPECT_EQ(hdr->GetSize().y, core.GetHeaderCtrl().GetHeaderHeight());
    core.GetHeaderCtrl().OnLButtonDown(MK_LBUTTON, 99, 5);
    ASSERT_TRUE(core.GetHeaderCtrl().IsSizing());
    EXPECT_TRUE(hdr->HasCapture());
    wxMouseCaptureLostEvent lost(hdr->GetId());
    lost.SetEventObject(hdr);
    hdr->ReleaseMouse();
    hdr->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(core.GetHeaderCtrl().IsSizing());

    // Focus from outside marks the control focused; focus to its own child does not clear it.
    wxFocusEvent in(wxEVT_SET_FOCUS, ctrl->GetId());
    in.SetWindow(frame);
    ctrl->GetEventHandler()->ProcessEvent(in);
    EXPECT_NE(core.GetControlState(TLS_FOCUS), 0u);
    wxFocusEvent toChild(wxEVT_KILL_FOCUS, ctrl->GetId());
    toChild.SetWindow(hdr);
    ctrl->GetEventHandler()->ProcessEvent(toChild);
    EXPECT_NE(core.GetControlState(TLS_FOCUS), 0u);
    wxFocusEvent out(wxEVT_KILL_FOCUS, ctrl->GetId());
    out.SetWindow(frame);
    ctrl->GetEventHandler()->ProcessEvent(out);
    EXPECT_EQ(core.GetControlState(TLS_FOCUS), 0u);
}

// The tip as the X server shows it: dark text and frame on the ivory fill, whatever the theme's
// tip colours are (the default theme's tip text is white).
TEST_F(TreeListWindow, TipIsReadableOnScreen) {
    CTreeListCore& core = ctrl->Core();
    core.InsertColumn(L"Name", TLF_DEFAULT, 80);
    CTreeListItem* item = core.InsertItem(L"WWWWWWWWWWWWWWWWWWWWWWWW");
    core.SetControlState(TLS_FOCUS, 0);
    TLRect cell;
    ASSERT_TRUE(core.GetCellRect(item, 0, cell));
    CTreeListTipCtrl* tip = ctrl->GetTipWindow();
    ASSERT_TRUE(core.GetTipCtrl().ShowTip(item->GetText(0), DT_LEFT, cell));
    Pump([&] { return tip->IsShownOnScreen(); });
    Pump(nullptr, 200);
    const wxRect r = tip->GetScreenRect();
    ASSERT_GT(r.width, 80);
    kptest::X11Probe probe;
    ASSERT_TRUE(probe.ok());
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const std::vector<uint8_t> px = probe.Capture(DefaultRootWindow(dpy), r.x, r.y, r.width, r.height);
    ASSERT_EQ(px.size(), static_cast<size_t>(r.width * r.height * 3));
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * r.width + x) * 3]; };
    auto dark = [&](int x, int y) { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2] < 3 * 96; };
    // The fill beside the text's start, the frame all round.
    const uint8_t* fill = at(1, 1);
    EXPECT_EQ(fill[0], 255);
    EXPECT_EQ(fill[1], 255);
    EXPECT_EQ(fill[2], 240);
    EXPECT_TRUE(dark(0, r.height / 2));
    EXPECT_TRUE(dark(r.width - 1, r.height / 2));
    EXPECT_TRUE(dark(r.width / 2, 0));
    EXPECT_TRUE(dark(r.width / 2, r.height - 1));
    int ink = 0;
    for (int y = 2; y < r.height - 2; ++y)
        for (int x = 3; x < r.width - 4; ++x) ink += dark(x, y);
    EXPECT_GE(ink, 50);
}
