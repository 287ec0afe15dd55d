// The skinned buttons: what DrawItem draws, and how they answer real pointer and key events
// under an X server, read back from the screen.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "common/test_support.h"
#include "foundation/gui/zvButton.h"
#include "platform/resource.h"
#include "platform/resource_compiler.h"
#include "res/kp_resources.h"
#include "resource_toolkit.h"
#include "skin_test_support.h"

namespace {

const wxColour kFace(60, 60, 60);

TEST(zvButtonPlan, ChoosesTheImageTheFillAndTheShift) {
    using P = zvButtonDrawPlan;
    struct Case {
        bool pressed, hover, hasHover, hasPressed;
        P plan;
    } cases[] = {
        {false, false, true, true, {zvButton::kNormal, false, 0}},
        {false, false, false, false, {zvButton::kNormal, false, 0}},
        {false, true, true, true, {zvButton::kHover, false, 0}},
        {false, true, false, true, {zvButton::kNormal, true, 0}},  // hover without its image: shadow
        {true, false, true, true, {zvButton::kPressed, false, 0}},
        {true, true, true, true, {zvButton::kPressed, false, 0}},  // pressed wins over hover
        {true, false, true, false, {zvButton::kNormal, true, 2}},  // pressed without its image
        {true, true, false, false, {zvButton::kNormal, true, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zvButtonPlan(c.pressed, c.hover, c.hasHover, c.hasPressed), c.plan)
            << c.pressed << c.hover << c.hasHover << c.hasPressed;
}

TEST(CImageButtonPlan, IconAndOffsetByStateSelectionAndCheck) {
    using B = CImageButton;
    struct Case {
        int state;
        bool selected, checked;
        CImageButtonDrawPlan plan;
    } cases[] = {
        {B::kStateNormal, false, false, {B::kIconNormal, 3}},
        {B::kStateNormal, false, true, {B::kIconCheckedNormal, 0}},
        {B::kStateHover, false, false, {B::kIconHover, 3}},
        {B::kStateHover, true, true, {B::kIconCheckedHover, 0}},
        {B::kStatePressed, false, false, {B::kIconHover, 3}},  // pressed look only while selected
        {B::kStatePressed, true, false, {B::kIconHover, 4}},
        {B::kStatePressed, true, true, {B::kIconCheckedHover, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CImageButtonPlan(c.state, c.selected, c.checked), c.plan)
            << c.state << c.selected << c.checked;
}

class SkinButton : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kptest::ToolkitUp()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(kpres::InstallOwnResources());
        plat::SetResourceModule(nullptr);
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(40, 40), wxSize(640, 240),
                            wxBORDER_NONE | wxFRAME_NO_TASKBAR);
        frame->SetBackgroundColour(kFace);
        // A second child, so that the frame never stretches a lone button over its client area.
        new wxWindow(frame, wxID_ANY, wxPoint(0, 230), wxSize(4, 4));
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { frameMenuEvents.push_back(e.GetId()); });
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        plat::SetResourceModule(nullptr);
        if (wxTheApp) kptest::PumpFor(20);
    }
    // A button the size of the control panel's (24 x 24 dialog units at 7 x 13 base units).
    zvButton* PanelButton(int id, int x, int normal = 339) {
        auto* b = new zvButton(frame, id, "Play", wxPoint(x, 20), wxSize(42, 39));
        b->SetFaceColor(60, 60, 60);
        b->SetImages(normal, normal + 1, normal + 2);
        return b;
    }
    // The image `id` stretched to the button and composed over the face, as it should show.
    static wxImage Expected(int id, const wxSize& size) {
        wxImage png;
        EXPECT_TRUE(zvButton::LoadPngResource(id, png));
        return kptest::ComposeOver(png.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH), kFace);
    }
    // Which of the button's three images the screen shows (-1: none of them).
    static int Showing(zvButton* b) {
        const wxImage shot = kptest::WindowImage(b);
        int best = -1;
        double bestDiff = 1e9;
        for (int k = 0; k < 3; ++k) {
            const double d = kptest::MeanDifference(shot, Expected(b->GetImageIds()[k], b->GetSize()));
            if (d < bestDiff) bestDiff = d, best = k;
        }
        return bestDiff < 6 ? best : -1;
    }
    wxImage Draw(zvButton* b, unsigned state) {
        wxBitmap bmp(b->GetSize(), 24);
        {
            wxMemoryDC dc(bmp);
            b->DrawItem(dc, wxRect(b->GetSize()), state);
        }
        return bmp.ConvertToImage();
    }
    void MoveTo(const wxPoint& p) {
        sim.MouseMove(p);
        kptest::PumpFor(60);
    }

    wxFrame* frame = nullptr;
    std::vector<int> clicks, frameMenuEvents;
    wxUIActionSimulator sim;
};

TEST_F(SkinButton, DrawItemFillsTheFaceAndShiftsTheNormalImageWhenPressedWithoutItsOwn) {
    auto* b = new zvButton(frame, 1000, "", wxPoint(0, 0), wxSize(42, 39));
    // SetFaceColor takes its arguments.
    b->SetFaceColor(10, 200, 30);
    EXPECT_EQ(b->GetFaceColor(), wxColour(10, 200, 30));
    b->SetFaceColor(60, 60, 60);
    // The red glyph as the only image: it stands out from the system's shadow colour too.
    b->SetImages(341, 0, 0);
    ASSERT_TRUE(b->HasImage(zvButton::kNormal));
    EXPECT_FALSE(b->HasImage(zvButton::kHover));

    const wxImage normal = Draw(b, 0);
    EXPECT_LT(kptest::MeanDifference(normal, Expected(341, b->GetSize())), 6);
    // Pressed with only a normal image: shadow fill, the image 2 pixels right and down.
    const wxImage pressed = Draw(b, zvOwnerDrawButton::ODS_SELECTED);
    EXPECT_TRUE(kptest::IsColour(pressed, 0, 0, b->GetShadowColor()));
    EXPECT_TRUE(kptest::IsColour(pressed, 41, 38, b->GetShadowColor()));
    // The red glyph's first column and row, 2 further right and down when pressed.
    auto firstLit = [](const wxImage& img, bool column) {
        for (int i = 0; i < (column ? img.GetWidth() : img.GetHeight()); ++i)
            for (int j = 0; j < (column ? img.GetHeight() : img.GetWidth()); ++j) {
                const int x = column ? i : j, y = column ? j : i;
                if (img.GetGreen(x, y) < img.GetGreen(0, 0) / 2) return i;  // over half covered
            }
        return -1;
    };
    ASSERT_GT(firstLit(normal, true), 0);
    EXPECT_EQ(firstLit(pressed, true), firstLit(normal, true) + 2);
    EXPECT_EQ(firstLit(pressed, false), firstLit(normal, false) + 2);
    // With check style, a checked button draws as pressed.
    b->SetCheckStyle(true);
    b->SetChecked(true);
    EXPECT_EQ(kptest::MeanDifference(Draw(b, 0), pressed), 0);

    // One image stretched into a rectangle; a state without an image, or none at all, draws nothing.
    b->SetImages(339, 340, 341);
    wxBitmap half(wxSize(84, 39), 24);
    {
        wxMemoryDC dc(half);
        dc.SetBackground(wxBrush(kFace));
        dc.Clear();
        b->DrawImageState(dc, wxRect(42, 0, 42, 39), zvButton::kHover);
        b->DrawImageState(dc, wxRect(0, 0, 42, 39), 3);
        b->DrawImageState(dc, wxRect(0, 0, 42, 39), -1);
    }
    const wxImage halves = half.ConvertToImage();
    EXPECT_LT(
        kptest::MeanDifference(halves.GetSubImage(wxRect(42, 0, 42, 39)), Expected(340, wxSize(42, 39))), 6);
    for (int y = 0; y < 39; y += 2)
        for (int x = 0; x < 42; x += 2)
            ASSERT_TRUE(kptest::IsColour(halves, x, y, kFace, 0)) << x << "," << y;

    // The erase handler fills the face.
    wxBitmap bmp(b->GetSize(), 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        wxEraseEvent e(b->GetId(), &dc);
        b->OnEraseBkgnd(e);
    }
    EXPECT_TRUE(kptest::IsColour(bmp.ConvertToImage(), 20, 20, kFace));
}

TEST_F(SkinButton, MissingOrDamagedImagesLeaveTheFillOnly) {
    // A language pack whose image 339 has a PNG signature and nothing decodable after it.
    kptest::TempDir dir;
    dir.Write("bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + "no image data here");
    std::vector<std::uint8_t> bytes;
    std::wstring error;
    ASSERT_TRUE(plat::CompileResources(
        {{R"({"language": "0x0407", "images": [{"id": 339, "type": "PNG", "file": "bad.png"}]})", L"p.json",
          dir.wpath()}},
        {}, bytes, error));
    plat::SetResourceModule(plat::ResourceModule::Load(bytes));

    wxImage image;
    EXPECT_FALSE(zvButton::LoadPngResource(339, image));
    EXPECT_FALSE(image.IsOk());
    EXPECT_FALSE(zvButton::LoadPngResource(65000, image));
    EXPECT_FALSE(zvButton::LoadPngResource(0, image));

    auto* b = new zvButton(frame, 1000, "", wxPoint(0, 0), wxSize(42, 39));
    b->SetFaceColor(60, 60, 60);
    b->SetImages(339, 65000, 0);
    EXPECT_FALSE(b->HasImage(zvButton::kNormal));
    EXPECT_FALSE(b->HasImage(zvButton::kHover));
    const wxImage pressed = Draw(b, zvOwnerDrawButton::ODS_SELECTED);
    const wxImage normal = Draw(b, 0);
    for (int y = 0; y < 39; y += 3)
        for (int x = 0; x < 42; x += 3) {
            ASSERT_TRUE(kptest::IsColour(normal, x, y, kFace, 0)) << x << "," << y;
            ASSERT_TRUE(kptest::IsColour(pressed, x, y, b->GetShadowColor(), 0)) << x << "," << y;
        }

    // Replacing and freeing the images drops them (and, under the sanitizer, leaks nothing).
    plat::SetResourceModule(nullptr);
    b->SetImages(342, 343, 344);
    EXPECT_TRUE(b->HasImage(zvButton::kPressed));
    b->SetImages(339, 340, 341);
    EXPECT_EQ(b->GetImageIds(), (std::array<int, 3>{339, 340, 341}));
    b->FreeImages();
    EXPECT_EQ(b->GetImageIds(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_FALSE(b->HasImage(zvButton::kNormal));
}

TEST_F(SkinButton, ToolTipsComeFromTheStringTable) {
    auto* b = new zvButton(frame, 1010, "Add");
    kptest::TempDir dir;
    std::vector<std::uint8_t> bytes;
    std::wstring error;
    ASSERT_TRUE(plat::CompileResources(
        {{R"({"language": "0x0407", "strings": {"394": "Add Files"}})", L"p.json", dir.wpath()}}, {}, bytes,
        error));
    plat::SetResourceModule(plat::ResourceModule::Load(bytes));

    EXPECT_TRUE(zvButton::AddToolTip(1010, frame, 394));
    ASSERT_TRUE(b->GetToolTip());
    EXPECT_EQ(b->GetToolTipText(), wxString(L"Add Files"));
    EXPECT_FALSE(zvButton::AddToolTip(1011, frame, 394));  // no such control
    EXPECT_FALSE(zvButton::AddToolTip(1010, nullptr, 394));

    EXPECT_TRUE(zvButton::AddToolTipText(1010, frame, L"Other"));
    EXPECT_EQ(b->GetToolTipText(), wxString(L"Other"));
    EXPECT_FALSE(zvButton::AddToolTipText(0, frame, L"x"));
    EXPECT_FALSE(zvButton::AddToolTipText(1010, nullptr, L"x"));
    EXPECT_FALSE(zvButton::AddToolTipText(1010, frame, nullptr));
    EXPECT_FALSE(zvButton::AddToolTipText(1099, frame, L"x"));
}

// Every pointer check runs in this one test, one after the other, on seven buttons of the
// panel's size.
TEST_F(SkinButton, PointerShowsHoverAndPressedAndClicksOnReleaseOverIt) {
    auto* focus = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(400, 120), wxSize(120, 30));
    const int ids[7] = {1002, 1003, 1000, 1008, 1001, 1015, 1006};
    const int images[7] = {354, 351, 339, 348, 345, 357, 360};
    std::vector<zvButton*> buttons;
    for (int i = 0; i < 7; ++i) buttons.push_back(PanelButton(ids[i], 10 + 60 * i, images[i]));
    zvButton* play = buttons[2];
    ASSERT_TRUE(kptest::ShowAndWait(frame, play));
    // Without a window manager the toolkit hands the frame the X input focus itself.
    GtkWidget* top = static_cast<GtkWidget*>(frame->GetHandle());
    gtk_window_present(GTK_WINDOW(top));
    focus->SetFocus();
    kptest::PumpFor(500, [&] { return wxWindow::FindFocus() == focus; });
    ASSERT_EQ(wxWindow::FindFocus(), focus);

    const wxPoint centre = play->GetScreenRect().GetPosition() + wxPoint(21, 19);
    const wxPoint away = frame->GetScreenPosition() + wxPoint(320, 200);
    MoveTo(away);
    for (zvButton* b : buttons) EXPECT_EQ(Showing(b), zvButton::kNormal) << b->GetId();

    // Hover under the pointer, normal again when it leaves.
    MoveTo(centre);
    kptest::PumpFor(500, [&] { return play->IsHover(); });
    EXPECT_EQ(Showing(play), zvButton::kHover);
    EXPECT_EQ(Showing(buttons[3]), zvButton::kNormal);
    MoveTo(away);
    EXPECT_FALSE(play->IsHover());
    EXPECT_EQ(Showing(play), zvButton::kNormal);

    // Pressed while held; moving off while held unpresses, moving back presses again.
    MoveTo(centre);
    sim.MouseDown();
    kptest::PumpFor(100);
    EXPECT_EQ(Showing(play), zvButton::kPressed);
    MoveTo(away);
    EXPECT_EQ(Showing(play), zvButton::kNormal);
    MoveTo(centre);
    EXPECT_EQ(Showing(play), zvButton::kPressed);
    // ... and released off it: no click.
    MoveTo(away);
    sim.MouseUp();
    kptest::PumpFor(100);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(Showing(play), zvButton::kNormal);

    // A click: one, with the button's id; the keyboard focus stays where it was.
    MoveTo(centre);
    sim.MouseClick();
    kptest::PumpFor(300, [&] { return !clicks.empty(); });
    kptest::PumpFor(50);
    EXPECT_EQ(clicks, std::vector<int>{1000});
    EXPECT_EQ(Showing(play), zvButton::kHover);
    EXPECT_EQ(wxWindow::FindFocus(), focus);
    // A double click is two clicks, as on a native button.
    clicks.clear();
    sim.MouseDblClick();
    kptest::PumpFor(300, [&] { return clicks.size() >= 2; });
    EXPECT_EQ(clicks.size(), 2u);

    // Disabled: no hover, no press, no click, the normal image.
    clicks.clear();
    play->Disable();
    kptest::PumpFor(50);
    EXPECT_FALSE(play->IsHover());
    EXPECT_EQ(Showing(play), zvButton::kNormal);
    MoveTo(away);
    MoveTo(centre);
    sim.MouseDown();
    kptest::PumpFor(80);
    EXPECT_EQ(Showing(play), zvButton::kNormal);
    sim.MouseUp();
    kptest::PumpFor(100);
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(play->IsHover());
    play->Enable();
}

// A leave the toolkit does not pass on (it drops those that come with the end of a capture) does
// not leave the hover look showing once the pointer has gone.
TEST_F(SkinButton, HoverGoesWhenThePointerHasLeftThoughNoLeaveCame) {
    zvButton* play = PanelButton(1000, 10);
    ASSERT_TRUE(kptest::ShowAndWait(frame, play));
    const wxPoint away = frame->GetScreenPosition() + wxPoint(320, 200);
    MoveTo(away);
    MoveTo(play->GetScreenRect().GetPosition() + wxPoint(21, 19));
    kptest::PumpFor(500, [&] { return play->IsHover(); });
    ASSERT_TRUE(play->IsHover());
    // Bound last, so it is asked first: the leave goes no further.
    play->Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent&) {});
    MoveTo(away);
    kptest::PumpFor(1500, [&] { return !play->IsHover(); });
    EXPECT_FALSE(play->IsHover());
    kptest::PumpFor(50);
    EXPECT_EQ(Showing(play), zvButton::kNormal);
}

// The drop-down menu: asked for at the click, shown with its top-left at the button's
// bottom-left, the chosen item's command handed to the sink once, nothing on Escape.
class TestMenuSource : public zvMenuSource {
  public:
    // A menu that lets the source know when it goes, so the test never looks at a dead one.
    class Menu : public wxMenu {
      public:
        explicit Menu(TestMenuSource* s) : source_(s) {}
        ~Menu() override {
            if (source_->last == this) source_->last = nullptr;
        }

      private:
        TestMenuSource* source_;
    };
    std::unique_ptr<wxMenu> CreatePopupMenu() override {
        ++made;
        auto m = std::make_unique<Menu>(this);
        m->Append(101, "First");
        m->Append(102, "Second");
        last = m.get();
        return m;
    }
    int CommandFromItem(int itemId) override { return itemId + 32000; }
    int made = 0;
    wxMenu* last = nullptr;  // the menu while it is up
};

TEST_F(SkinButton, PopupMenuDropsDownAndHandsTheChoiceToTheSinkOnce) {
    auto* menuButton = new zvButton(frame, 1021, "Menu", wxPoint(12, 2), wxSize(131, 24));
    menuButton->SetImages(378, 379, 380);
    TestMenuSource source;
    std::vector<int> commands;
    menuButton->SetPopupMenu(&source, [&](int c) { commands.push_back(c); });
    ASSERT_TRUE(kptest::ShowAndWait(frame, menuButton));

    // While the menu is open (the toolkit runs its own loop), a timer looks at the menu window and
    // answers with keys.
    wxPoint menuAt(-1, -1);
    std::vector<int> keys;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!source.last) return;
        GtkWidget* top = gtk_widget_get_toplevel(source.last->m_menu);
        GdkWindow* w = top ? gtk_widget_get_window(top) : nullptr;
        if (!w || !gdk_window_is_visible(w)) return;
        timer.Stop();
        gdk_window_get_origin(w, &menuAt.x, &menuAt.y);
        for (int k : keys) sim.Char(k);
    });
    const wxPoint at = menuButton->GetScreenRect().GetPosition() + wxPoint(30, 12);
    auto open = [&](std::vector<int> answer) {
        keys = std::move(answer);
        menuAt = wxPoint(-1, -1);
        source.last = nullptr;  // the menu of the last click went when its popup closed
        timer.Start(50);
        MoveTo(at);
        sim.MouseClick();
        kptest::PumpFor(3000, [&] { return !timer.IsRunning() && source.made > 0; });
        timer.Stop();
        kptest::PumpFor(200);
    };

    open({WXK_DOWN, WXK_RETURN});
    EXPECT_EQ(source.made, 1);
    EXPECT_EQ(menuAt, menuButton->GetScreenRect().GetBottomLeft() + wxPoint(0, 1));
    EXPECT_EQ(commands, std::vector<int>{32101});
    EXPECT_EQ(clicks, std::vector<int>{1021});
    EXPECT_TRUE(frameMenuEvents.empty());  // the choice reaches the sink only

    commands.clear();
    open({WXK_ESCAPE});
    EXPECT_EQ(source.made, 2);
    EXPECT_NE(menuAt, wxPoint(-1, -1));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(frameMenuEvents.empty());

    // Without a source a click is a plain click.
    menuButton->SetPopupMenu(nullptr, nullptr);
    clicks.clear();
    MoveTo(at);
    sim.MouseClick();
    kptest::PumpFor(300, [&] { return !clicks.empty(); });
    EXPECT_EQ(clicks, std::vector<int>{1021});
    EXPECT_EQ(source.made, 2);
}

TEST_F(SkinButton, ImageButtonFollowsThePointerAndDrawsItsIcons) {
    auto* b = new CImageButton(frame, 1030, wxPoint(100, 50), wxSize(52, 60));
    b->SetIcons(366, 367, 369, 370);
    EXPECT_TRUE(b->HasIcon(CImageButton::kIconCheckedHover));
    b->SetIcons(366, 367, 0, 999);
    EXPECT_FALSE(b->HasIcon(CImageButton::kIconCheckedNormal));
    EXPECT_FALSE(b->HasIcon(CImageButton::kIconCheckedHover));
    b->SetIcons(366, 367, 369, 370);
    ASSERT_TRUE(kptest::ShowAndWait(frame, b));
    EXPECT_EQ(b->GetState(), CImageButton::kStateNormal);

    const wxPoint centre = b->GetScreenRect().GetPosition() + wxPoint(26, 30);
    const wxPoint away = frame->GetScreenPosition() + wxPoint(400, 200);
    MoveTo(away);
    MoveTo(centre);
    EXPECT_EQ(b->GetState(), CImageButton::kStateHover);
    sim.MouseDown();
    kptest::PumpFor(80);
    EXPECT_EQ(b->GetState(), CImageButton::kStatePressed);
    sim.MouseUp();
    kptest::PumpFor(80);
    EXPECT_EQ(b->GetState(), CImageButton::kStateHover);
    EXPECT_EQ(clicks, std::vector<int>{1030});
    MoveTo(away);
    EXPECT_EQ(b->GetState(), CImageButton::kStateNormal);

    // Drawn on a transparent ground: the normal icon 3 pixels down, the checked one at the top.
    auto draw = [&] {
        wxBitmap bmp(wxSize(52, 60), 24);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            b->DrawItem(dc, wxRect(0, 0, 52, 60), 0);
        }
        return bmp.ConvertToImage();
    };
    auto firstLitRow = [](const wxImage& img) {
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) > 100) return y;
        return -1;
    };
    wxImage icon;
    ASSERT_TRUE(zvButton::LoadPngResource(366, icon));
    const int iconTop = firstLitRow(kptest::ComposeOver(icon, *wxBLACK));
    ASSERT_GT(iconTop, 0);
    EXPECT_EQ(firstLitRow(draw()), iconTop + 3);
    b->SetCheck(true);
    EXPECT_TRUE(b->GetCheck());
    EXPECT_NE(firstLitRow(draw()), iconTop + 3);

    // The parent's pixels under the button, for a see-through background.
    frame->SetBackgroundColour(wxColour(0, 0, 200));
    frame->Refresh();
    kptest::PumpFor(150);
    wxBitmap copy(wxSize(52, 60), 24);
    bool copied = false;
    {
        wxMemoryDC dc(copy);
        copied = b->CopyParentBackground(dc);
    }
    ASSERT_TRUE(copied);
    EXPECT_TRUE(kptest::IsColour(copy.ConvertToImage(), 2, 2, wxColour(0, 0, 200), 8));

    // A button that goes while it is held gives the pointer back first.
    MoveTo(centre);
    sim.MouseDown();
    kptest::PumpFor(80);
    ASSERT_TRUE(b->HasCapture());
    delete b;
    EXPECT_FALSE(wxWindow::GetCapture());
    sim.MouseUp();
    kptest::PumpFor(50);
}

}  // namespace
