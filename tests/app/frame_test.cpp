// The main frame: placement, layout inside its border, registry values, minimise pause.
#include <gtest/gtest.h>

#include "app_support.h"
#include "app/panels/ControlPanelDlg.h"
#include "app/panels/TitleDlg.h"
#include "foundation/zvRegistry.h"

using namespace apptest;

namespace {

// A saved rectangle is kept only if enough of it lies on one of the displays given. Otherwise the
// whole fallback is used, size included: the last case asks for 800x600 on an empty display list
// and gets 950x650 at 300,200.
TEST(FramePlacement, SavedRectangleMustOverlapADisplay) {
    const std::vector<wxRect> one{wxRect(0, 0, 1920, 1080)};
    const std::vector<wxRect> two{wxRect(0, 0, 1920, 1080), wxRect(1920, 0, 1280, 1024)};
    const wxRect fallback(300, 200, 950, 650);
    EXPECT_EQ(KivoPlaceMainWindow(wxRect(5000, 100, 950, 650), one), fallback);
    // x = 2500 lies past the first display but inside the second, which covers 1920 to 3199, so
    // the second display alone keeps this rectangle.
    EXPECT_EQ(KivoPlaceMainWindow(wxRect(2500, 100, 950, 650), two), wxRect(2500, 100, 950, 650));
    EXPECT_EQ(KivoPlaceMainWindow(wxRect(100, 100, 800, 600), one), wxRect(100, 100, 800, 600));
    // 100 pixels of overlap are not enough, 101 are.
    EXPECT_EQ(KivoPlaceMainWindow(wxRect(1820, 100, 950, 650), one), fallback);
    // 1920 - 1819 leaves 101 columns on the screen, against 1920 - 1820 = 100 in the case above.
    EXPECT_EQ(KivoPlaceMainWindow(wxRect(1819, 100, 950, 650), one), wxRect(1819, 100, 950, 650));
    EXPECT_EQ(KivoPlaceMainWindow(wxRect(100, 100, 800, 600), {}), fallback);
}

TEST(FramePlacement, AudioDeviceChoice) {
    const std::vector<std::wstring> devices{L"Built-in Audio", L"USB Headset"};
    auto c = KivoChooseAudioDevice(L"PulseAudio", L"USB Headset", devices, L"Built-in Audio");
    EXPECT_EQ(c.driver, 1);
    EXPECT_EQ(c.device, L"USB Headset");
    c = KivoChooseAudioDevice(L"ALSA", L"Gone", devices, L"Built-in Audio");
    EXPECT_EQ(c.driver, 0);
    EXPECT_EQ(c.device, L"Built-in Audio");
    // An unknown driver name gives index 0, as ALSA does. The device is empty because neither the
    // saved name nor the default is in the list.
    c = KivoChooseAudioDevice(L"WASAPI", L"", devices, L"Nothing like it");
    EXPECT_EQ(c.driver, 0);
    EXPECT_EQ(c.device, L"");
}

TEST(FrameWindow, TitleBarViewAndPanelLieInsideTheBorderAndSizesAreKept) {
    DocHost h;
    h.frame->Show();
    h.frame->SetSize(100, 100, 1000, 600);
    Pump();
    h.frame->LayoutView();
    const wxRect view = h.view->GetViewWindow()->GetRect();
    const wxRect title = h.frame->GetTitleBar()->GetRect();
    const wxRect panel = h.frame->GetControlPanel()->GetRect();
    const wxSize client = h.frame->GetClientSize();
    const int innerW = client.x - CMainFrame::kInsetLeft - CMainFrame::kInsetRight;
    const int innerBottom = client.y - CMainFrame::kInsetBottom;
    EXPECT_EQ(title, wxRect(CMainFrame::kInsetLeft, CMainFrame::kInsetTop, innerW, TemplatePixelSize(338).y));
    // GetBottom is the last row inside a wxRect, so one is added to get the first row below it.
    EXPECT_EQ(panel.GetBottom() + 1, innerBottom);
    EXPECT_EQ(panel.height, TemplatePixelSize(310).y);
    // The view takes just the rows between title bar and panel: with a title ending at row 30 and
    // a panel starting at 500, it covers 31 to 499, a height of 469.
    EXPECT_EQ(view, wxRect(CMainFrame::kInsetLeft, title.GetBottom() + 1, innerW, panel.y - title.GetBottom() - 1));
    int width = 0, height = 0;
    // Both reads default to 0, so a size that was not saved cannot match the frame's.
    zvRegReadInt(L"KivoPlayer", L"Setting", L"WinWidth", 0, width);
    zvRegReadInt(L"KivoPlayer", L"Setting", L"WinHeight", 0, height);
    EXPECT_EQ(width, h.frame->GetSize().x);
    EXPECT_EQ(height, h.frame->GetSize().y);
}

TEST(FrameWindow, MinimisePausesAndRestoreResumes) {
    DocHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    h.frame->OnMinimize();
    EXPECT_EQ(h.fake->paused, 1);
    EXPECT_TRUE(h.frame->IsMinimized());
    h.frame->OnRestore();
    EXPECT_EQ(h.fake->paused, 0);
    EXPECT_FALSE(h.frame->IsMinimized());
    // A restore without a minimise resumes nothing.
    h.fake->paused = 1;
    // This pause was set on the fake player and not by OnMinimize, so OnRestore has to leave it in
    // place.
    h.frame->OnRestore();
    EXPECT_EQ(h.fake->paused, 1);
}

TEST(FrameWindow, NoPlayListMeansNoNextItem) {
    DocHost h;
    EXPECT_EQ(h.frame->PlayNextItem(false), nullptr);
    EXPECT_EQ(h.frame->PlayNextItem(true), nullptr);
    EXPECT_EQ(h.frame->PlayPreviousItem(true), nullptr);
}

}  // namespace
