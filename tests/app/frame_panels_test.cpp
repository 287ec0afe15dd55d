// The frame with its control panel and title bar in process, with the stand-in player and a
// stand-in play list: what the buttons and sliders do, full screen, the preview, drops.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <cmath>
#include <limits>
#include <thread>

#include "app/FrameDrop.h"
#include "app/KivoMessages.h"
#include "app/KivoSettings.h"
#include "app/panels/ControlPanelDlg.h"
#include "app/panels/SeekPreview.h"
#include "app/panels/TitleDlg.h"
#include "app_support.h"
#include "fake_playlist.h"
#include "common/test_helpers.h"
#include "foundation/gui/zvButton.h"
#include "foundation/zvRegistry.h"

using namespace apptest;

namespace {

// The odd number is both the start value and the default handed to the read, so a setting that was
// never written comes back as -12345 and cannot be mistaken for a stored 0 or 1.
int ReadSetting(const wchar_t* section, const wchar_t* name) {
    int value = -12345;
    zvRegReadInt(L"KivoPlayer", section, name, -12345, value);
    return value;
}

// The stand-in list's state outlives the frame, which releases the list when it goes.
struct ListHolder {
    // ListHolder is the first base of PanelHost, so this member is built before DocHost and
    // destroyed after it. Swapping the two bases would let the frame go after the state its list
    // still uses.
    FakeListState list;
};

// A host whose frame is on the screen with the stand-in play list made.
struct PanelHost : ListHolder, DocHost {
    explicit PanelHost(Values setting = {}, Values control = {}) : DocHost(setting, control) {
        // The state pointer and the factory are global and have to be in place before
        // CreatePlayList, which is where the frame gets its list. The size is fixed before Show so
        // that the layout checks start from a known frame.
        FakePlayList::State() = &list;
        KivoSetPlayListFactory(&FakePlayList::Make);
        frame->CreatePlayList();
        frame->SetSize(50, 60, 1000, 600);
        frame->Show();
        Pump();
        // The two pointers are only borrowed: the panels are reached through the frame and must
        // not be deleted here.
        panel = frame->GetControlPanel();
        title = frame->GetTitleBar();
    }
    ~PanelHost() {
        // This body runs before the base destructors, so both globals are reset while the frame
        // and the list state still exist. Without the reset the next test in the process would
        // find a factory and a pointer that belong to this host.
        KivoSetPlayListFactory(nullptr);
        FakePlayList::State() = nullptr;
    }
    CControlPanelDlg* panel = nullptr;
    CTitleDlg* title = nullptr;
};

TEST(FramePanels, MadeFromTheirTemplates) {
    PanelHost h;
    ASSERT_NE(h.panel, nullptr);
    ASSERT_NE(h.title, nullptr);
    EXPECT_TRUE(h.frame->HasControlPanel());
    // The cast gives null for a missing control as well as for one of another class, so a single
    // check covers both that the id exists and that it became a zvButton.
    for (int id : {1000, 1001, 1002, 1003, 1006, 1008, 1015})
        EXPECT_NE(dynamic_cast<zvButton*>(h.panel->GetControl(id)), nullptr) << id;
    for (int id : {1018, 1019, 1020, 1021}) EXPECT_NE(dynamic_cast<zvButton*>(h.title->GetControl(id)), nullptr) << id;
    EXPECT_FALSE(h.panel->GetControl(1005)->IsShown());
    EXPECT_FALSE(h.panel->IsSliderEnabled(CControlPanelDlg::IDC_SEEK));
    // The image ids tell the state of a button throughout these tests: 339 offers play and 342
    // pause, 360 is sound on and 363 muted, 369 is window mode and 372 full screen.
    EXPECT_EQ(h.panel->GetPlayImage(), 339);
    EXPECT_EQ(h.panel->GetMuteImage(), 360);
    EXPECT_EQ(h.title->GetFullScreenImage(), 369);
    EXPECT_EQ(dynamic_cast<zvButton*>(h.panel->GetControl(1001))->GetImageIds(), (std::array<int, 3>{345, 346, 347}));
    EXPECT_EQ(dynamic_cast<zvButton*>(h.title->GetControl(1021))->GetImageIds(), (std::array<int, 3>{378, 379, 380}));
    EXPECT_EQ(h.panel->GetTimeText(), L"00:00:00 / 00:00:00");

    // The buttons lie where the layout puts them for the panel's width.
    const int pW = h.panel->GetSize().x;
    const wxRect play = h.panel->GetControl(1000)->GetRect();
    // Both halves are rounded down separately, and the check must do the same. A panel of 1000 and
    // a button of 41 give 500 - 20 = 480, while (1000 - 41) / 2 would give 479.
    EXPECT_EQ(play.x, pW / 2 - play.width / 2);
    // GetRight is the last pixel inside a rectangle, so adding 1 gives the first pixel after it.
    // The neighbours on both sides stand 30 pixels away from the play button.
    EXPECT_EQ(h.panel->GetControl(1008)->GetRect().x, play.GetRight() + 1 + 30);
    EXPECT_EQ(h.panel->GetControl(1003)->GetRect().GetRight() + 1, play.x - 30);
    EXPECT_EQ(h.panel->GetTimeTextRect().GetRight() + 1, pW - 30);
    const wxRect close = h.title->GetControl(1018)->GetRect();
    const int menuLeft = h.title->GetControl(1021)->GetRect().x;
    // The title bar is nearly symmetric: the close button ends menuLeft + 2 pixels before the
    // right edge, so its margin follows that of the menu button on the left.
    EXPECT_EQ(close.x, h.title->GetSize().x - menuLeft - (close.width + 2));
    EXPECT_GT(h.panel->GetMinimumWidth(), 500);
    // The frame may not get narrower than its control panel needs, so a change to the panel's
    // controls also moves the frame's size limit.
    EXPECT_EQ(h.frame->GetSizeLimits().minWidth, h.panel->GetMinimumWidth());
}

TEST(FramePanels, StatusBarIsMadeHiddenWithItsPanes) {
    PanelHost h;
    wxStatusBar* bar = h.frame->GetKivoStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsShown());
    // The count is asserted because the loops below index panes up to 7. The first four have fixed
    // widths; a negative width, as in pane 4, makes wxWidgets give the pane a share of the space
    // left over.
    ASSERT_EQ(bar->GetFieldsCount(), 8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->GetStatusWidth(i), kStatusPaneWidths[i]);
    EXPECT_EQ(bar->GetStatusWidth(4), -1);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(bar->GetStatusText(i).empty());
    EXPECT_EQ(KivoLoadString(101), L"Current Video Play Time");
    EXPECT_EQ(KivoLoadString(102), L"Video Play Running Time");
    EXPECT_EQ(KivoLoadString(103), L"Volume");
    EXPECT_EQ(KivoLoadString(104), L"Video Resolution");
    // Hidden, it takes nothing from the client area: the panel reaches the inset.
    EXPECT_EQ(h.panel->GetRect().GetBottom() + 1, h.frame->GetClientSize().y - CMainFrame::kInsetBottom);
}

TEST(FramePanels, PlayPauseStopAndTheTimeText) {
    PanelHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    EXPECT_EQ(h.panel->GetPlayImage(), 342);
    EXPECT_EQ(h.panel->GetPlayText(), L"Pause");
    EXPECT_TRUE(h.panel->IsSliderEnabled(CControlPanelDlg::IDC_SEEK));

    // Durations and seek positions are in microseconds, the clock in seconds. 3725000000 is 3725
    // s, shown as 01:02:05, and 61.5 s loses its fraction to become 00:01:01. The slider runs to
    // 10000: 61.5 / 3725 * 10000 is 165.1, so 165.
    h.fake->duration = 3725000000LL;
    h.fake->clock = 61.5;
    h.panel->UpdatePosition(-1);
    EXPECT_EQ(h.panel->GetTimeText(), L"00:01:01 / 01:02:05");
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_SEEK), 165);
    // A stale clock shows where the pending seek goes.
    h.fake->clock = std::numeric_limits<double>::quiet_NaN();
    // Half of 3725 s is 1862.5 s, hence 5000 on the slider. The clock is not a number here, so
    // using it would give no valid position.
    h.fake->seekPosition = 1862500000LL;
    h.panel->UpdatePosition(-1);
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_SEEK), 5000);
    // The view's status tick does the same.
    h.fake->clock = 3725.0;
    h.view->OnTimer(ID_TIMER_PLAY_STATUS);
    EXPECT_EQ(h.panel->GetTimeText(), L"01:02:05 / 01:02:05");

    // With a file open the button toggles the pause of the running player and opens nothing. Image
    // and text change together with each press.
    h.panel->OnPlay();
    EXPECT_EQ(h.fake->toggles, 1);
    EXPECT_EQ(h.panel->GetPlayImage(), 339);
    EXPECT_EQ(h.panel->GetPlayText(), L"Play");
    h.panel->OnPlay();
    EXPECT_EQ(h.panel->GetPlayImage(), 342);

    // Stop closes the file and does not merely pause it: the engine is gone, and the panel returns
    // to the zero time and disabled seek slider it had before the open.
    h.panel->OnStop();
    EXPECT_EQ(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.panel->GetPlayImage(), 339);
    EXPECT_EQ(h.panel->GetTimeText(), L"00:00:00 / 00:00:00");
    EXPECT_FALSE(h.panel->IsSliderEnabled(CControlPanelDlg::IDC_SEEK));
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_SEEK), 0);
}

TEST(FramePanels, PlayWithoutAFileOpensTheLastOneOnlyWhenItIsKept) {
    for (const char* keep : {"1", "0"}) {
        PanelHost h({{"SaveLastFile", keep}});
        const std::wstring last = h.File("last.mp4");
        // The last file is put straight into the document, so nothing is open when play is
        // pressed. With the setting at 0 the press must neither open the file nor toggle a player.
        h.doc->m_strLastFile = last;
        h.panel->OnPlay();
        EXPECT_EQ(h.fake->opens, keep[0] == '1' ? 1 : 0) << keep;
        EXPECT_EQ(h.fake->toggles, 0);
        if (keep[0] == '1') EXPECT_EQ(h.fake->openedPath, last);
    }
}

TEST(FramePanels, VolumeSliderAndMute) {
    PanelHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    // Opening the file may already have set a volume, so the test counts from here and not from
    // zero.
    const std::size_t before = h.fake->volumes.size();
    // The press and the release's codes carry one value: one change.
    h.panel->OnHScroll(5, 32, CControlPanelDlg::IDC_VOLUME);
    h.panel->OnHScroll(4, 32, CControlPanelDlg::IDC_VOLUME);
    h.panel->OnHScroll(8, 32, CControlPanelDlg::IDC_VOLUME);
    EXPECT_EQ(h.fake->volumes.size(), before + 1);
    EXPECT_EQ(h.doc->GetVolume(), 32);
    EXPECT_EQ(ReadSetting(L"Control", L"Volume"), 32);
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_VOLUME), 32);
    // Page down near the top: the document clamps, the slider shows its maximum.
    h.doc->SetVolume(125);
    h.panel->OnHScroll(3, 0, CControlPanelDlg::IDC_VOLUME);
    // A page step is 10 and starts from the current volume; the position 0 passed with the code is
    // not used. 125 + 10 = 135 is cut to 128, and the page up that follows gives 128 - 10 = 118.
    EXPECT_EQ(h.doc->GetVolume(), 128);
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_VOLUME), 128);
    h.panel->OnHScroll(2, 0, CControlPanelDlg::IDC_VOLUME);
    EXPECT_EQ(h.doc->GetVolume(), 118);
    // The document's own changes reach the slider.
    h.doc->SetVolume(7);
    // The slider is moved by SetVolume itself, with no call to the panel in between.
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_VOLUME), 7);

    // One press has to reach three places: the player, the stored setting and the button image.
    // The second press must undo all three.
    h.panel->OnMute();
    EXPECT_EQ(h.fake->mute, 1);
    EXPECT_EQ(ReadSetting(L"Control", L"Mute"), 1);
    EXPECT_EQ(h.panel->GetMuteImage(), 363);
    h.panel->OnMute();
    EXPECT_EQ(h.fake->mute, 0);
    EXPECT_EQ(ReadSetting(L"Control", L"Mute"), 0);
    EXPECT_EQ(h.panel->GetMuteImage(), 360);
}

TEST(FramePanels, SeekSliderSeeksOncePerValueAndReachesTheReleasedValue) {
    PanelHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    const int64_t D = h.fake->duration;
    // Seeks recorded up to this point are dropped, so the comparisons below see just those the
    // slider caused.
    h.fake->seeks.clear();
    h.panel->OnHScroll(5, 5000, CControlPanelDlg::IDC_SEEK);
    h.panel->OnHScroll(4, 5000, CControlPanelDlg::IDC_SEEK);
    h.panel->OnHScroll(8, 5000, CControlPanelDlg::IDC_SEEK);
    // 5000 of 10000 is half the duration. Three events with the same value make one seek; a repeat
    // would show as a second element.
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{D / 2}));
    EXPECT_TRUE(h.view->m_bTimersRunning);
    // A drag whose values arrive while the engine still serves a seek: the release is reached.
    h.fake->seeks.clear();
    // From here the engine reports a seek in progress, so the panel has to hold new values back
    // and not pass them on.
    h.fake->seekPending = true;
    h.panel->OnHScroll(5, 6000, CControlPanelDlg::IDC_SEEK);
    h.panel->OnHScroll(5, 8000, CControlPanelDlg::IDC_SEEK);
    h.panel->OnHScroll(4, 8000, CControlPanelDlg::IDC_SEEK);
    h.panel->OnHScroll(8, 8000, CControlPanelDlg::IDC_SEEK);
    EXPECT_TRUE(h.fake->seeks.empty());
    EXPECT_TRUE(h.panel->IsSeekWaiting());
    // The slider is not pulled back by the clock meanwhile.
    h.panel->UpdatePosition(-1);
    // The clock still stands at the old place. If the update wrote it to the slider, the thumb
    // would jump away from the released value of 8000 until the seek is served.
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_SEEK), 8000);
    EXPECT_TRUE(h.panel->IsSeekRetryRunning());
    // The timer handler is called directly, so the test does not depend on real time. While the
    // engine is busy a tick sends nothing, and the value keeps waiting.
    h.panel->OnTimer(CControlPanelDlg::kSeekRetryTimer);
    EXPECT_TRUE(h.fake->seeks.empty());
    h.fake->seekPending = false;
    h.panel->OnTimer(CControlPanelDlg::kSeekRetryTimer);
    EXPECT_FALSE(h.panel->IsSeekRetryRunning());
    // Only the latest value is kept: 8000 gives eight tenths of the duration, and the 6000 passed
    // on the way is never sought.
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{D * 8 / 10}));
    EXPECT_FALSE(h.panel->IsSeekWaiting());
}

TEST(FramePanels, OpenGoesToTheCommandEntryAndNextAndPrevToThePlayList) {
    PanelHost h;
    std::vector<int> ran;
    // The handler only records its id, so the test sees the command arrive without anything being
    // opened.
    h.view->GetCommandMap().OnCommand(57601, [&] { ran.push_back(57601); });
    h.panel->OnOpen();
    EXPECT_EQ(ran, (std::vector<int>{57601}));
    // OnOpen runs its command at once, whereas a posted one waits in the event queue: the count
    // stays at 1 until Pump handles it and makes it 2.
    h.frame->PostCommand(57601);
    EXPECT_EQ(ran.size(), 1u);
    Pump();
    EXPECT_EQ(ran.size(), 2u);
    // An id nobody handles goes nowhere.
    h.frame->OnCommand(31999);
    EXPECT_EQ(ran.size(), 2u);
}

TEST(FramePanels, PlayListButtonTogglesTheWindowAndItsSetting) {
    PanelHost h;
    h.panel->OnPlayList();
    EXPECT_TRUE(h.list.shown);
    // The window and its stored setting must change in the same call, or the two would disagree at
    // the next start.
    EXPECT_EQ(ReadSetting(L"Setting", L"PlayList"), 1);
    h.panel->OnPlayList();
    EXPECT_FALSE(h.list.shown);
    EXPECT_EQ(ReadSetting(L"Setting", L"PlayList"), 0);
    // Before the window exists the toggle does nothing.
    DocHost bare;
    bare.frame->TogglePlayList();
    // The sentinel means that nothing was written. The first host stored 0 just above, so this
    // also relies on the new host starting with settings of its own.
    EXPECT_EQ(ReadSetting(L"Setting", L"PlayList"), -12345);
}

TEST(FramePanels, FullScreenCoversTheNearestMonitorAndComesBackExactly) {
    PanelHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    const std::vector<wxRect> monitors{wxRect(0, 0, 1920, 1080), wxRect(1920, 0, 1280, 1024)};
    // The frame is given two made-up monitors, so the result does not depend on the real screen.
    h.frame->SetDisplayList([&] { return monitors; });
    // The frame covers x from 1950 to 2949. The first monitor ends at 1919 and the second spans
    // 1920 to 3199, so the second must be chosen.
    const wxRect before(1950, 40, 1000, 600);
    h.frame->SetSize(before);
    Pump();
    // The fill mode and the message are set to values other than their defaults, so that their
    // reset on leaving full screen can be seen below.
    h.fake->fillMode = 2;
    h.view->SetOsdLine(0, L"message");

    h.view->OnFullScreen();
    // Size changes arrive as events, so the queue is emptied before any rectangle is read.
    Pump();
    EXPECT_EQ(h.view->m_nFullScreen, 1);
    EXPECT_EQ(h.frame->GetRect(), monitors[1]);
    EXPECT_EQ(h.frame->GetSavedWindowRect(), before);
    EXPECT_EQ(h.title->GetFullScreenImage(), 372);
    EXPECT_EQ(h.view->GetViewWindow()->GetRect(), wxRect(wxPoint(0, 0), h.frame->GetClientSize()));
    // Hidden bars are not closed but parked outside the client area: the title bar ends above its
    // top edge and the panel starts at or below its bottom edge.
    EXPECT_LT(h.title->GetRect().GetBottom(), 0);
    EXPECT_GE(h.panel->GetRect().y, h.frame->GetClientSize().y);

    // The panel slides in at the bottom, the title bar at the top, and out again.
    const wxPoint origin = h.frame->GetClientAreaOrigin() + h.frame->GetPosition();
    // AutoShowPanels takes screen coordinates, hence the origin added to each point. The point
    // lies 2 pixels above the lower edge, inside the panel's zone.
    h.frame->AutoShowPanels(origin.x + 100, origin.y + h.frame->GetClientSize().y - 2);
    EXPECT_EQ(h.frame->IsPanelShown(), 1);
    EXPECT_EQ(h.panel->GetRect().GetBottom() + 1, h.frame->GetClientSize().y);
    h.frame->AutoShowPanels(origin.x + 100, origin.y + 2);
    // One move does both: entering the top zone sends the panel away and brings the title bar in,
    // so the two are not out together.
    EXPECT_EQ(h.frame->IsPanelShown(), 0);
    EXPECT_EQ(h.frame->IsTitleShown(), 1);
    EXPECT_EQ(h.title->GetRect().y, 5);

    h.view->OnFullScreen();
    Pump();
    EXPECT_EQ(h.view->m_nFullScreen, 0);
    EXPECT_EQ(h.frame->GetRect(), before);
    EXPECT_EQ(h.fake->fillMode, 0);
    EXPECT_EQ(h.view->GetOsdLine(0), L"");
    EXPECT_EQ(h.title->GetFullScreenImage(), 369);
    // Both flags start from 0 again: the first move into a zone shows.
    EXPECT_EQ(h.frame->IsPanelShown(), 0);
    EXPECT_EQ(h.frame->IsTitleShown(), 0);
    EXPECT_GT(h.title->GetRect().y, 0);
    // Outside full screen moves do not slide anything.
    h.frame->AutoShowPanels(origin.x + 100, origin.y + 2);
    EXPECT_EQ(h.frame->IsTitleShown(), 0);

    // The title bar's button works without a file too.
    h.doc->CloseFFPlay();
    // With no engine there is no playing file to ask about, yet both the way in and the way back
    // must work and restore the same rectangle.
    h.title->OnFullscreen();
    EXPECT_EQ(h.view->m_nFullScreen, 1);
    h.title->OnFullscreen();
    EXPECT_EQ(h.frame->GetRect(), before);
}

TEST(FramePanels, SeekPreviewPlacedShownAndHidden) {
    PanelHost h;
    // The picture size is set before the open. Its 4:3 shape decides the preview's height: 240 *
    // 480 / 640 = 180.
    h.fake->width = 640;
    h.fake->height = 480;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    const int64_t D = h.fake->duration;
    h.frame->ShowSeekPreview(700, 900, 2500);
    EXPECT_TRUE(h.frame->IsPreviewShown());
    // The third argument is a slider position out of 10000, so 2500 asks the player for the
    // picture at a quarter of the duration.
    EXPECT_EQ(h.fake->previews, (std::vector<int64_t>{D / 4}));
    CKivoSeekPreview* preview = h.frame->GetSeekPreview();
    EXPECT_TRUE(preview->IsShown());
    // The preview is centred on the given x, half of 240 being 120. Its top is 230 above the given
    // y, so with a height of 180 it ends 50 pixels above the point.
    EXPECT_EQ(preview->GetPosition(), wxPoint(700 - 120, 900 - 230));
    EXPECT_EQ(preview->GetSize(), wxSize(240, 180));
    EXPECT_EQ(preview->GetShownTime(), D / 4);
    // A position of -1 means hide. The flag and the window are checked separately because both
    // have to follow.
    h.frame->ShowSeekPreview(0, 0, -1);
    EXPECT_FALSE(h.frame->IsPreviewShown());
    EXPECT_FALSE(preview->IsShown());
    // Closing the file hides it and clears its flag.
    h.frame->ShowSeekPreview(700, 900, 5000);
    EXPECT_TRUE(preview->IsShown());
    h.doc->CloseFFPlay();
    EXPECT_FALSE(h.frame->IsPreviewShown());
    EXPECT_FALSE(preview->IsShown());
    // A player whose preview is off shows none.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    h.fake->previewEnabled = false;
    h.frame->ShowSeekPreview(700, 900, 5000);
    EXPECT_FALSE(h.frame->IsPreviewShown());
}

TEST(FramePanels, TitleCaptionIsOneLiteralLine) {
    PanelHost h;
    h.frame->SetTitleText(L"Tom & Jerry\n\tpart 2.mkv");
    // The line feed and the tab each become one space, which makes two in a row. The ampersand
    // stays, where a label would take it as a shortcut mark.
    EXPECT_EQ(h.frame->GetTitleText(), L"Tom & Jerry  part 2.mkv");
    h.title->SetTitleText(std::wstring(2000, L'x').c_str());
    // An overlong caption is cut to the limit, and a null pointer counts as an empty caption.
    EXPECT_EQ(h.title->GetTitleText().size(), CTitleDlg::kCaptionChars);
    h.title->SetTitleText(nullptr);
    EXPECT_EQ(h.title->GetTitleText(), L"");
    // The document's open names the file in the title bar.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("named.mp4")));
    EXPECT_EQ(h.title->GetTitleText(), L"named.mp4");
}

TEST(FramePanels, DropsByCase) {
    PanelHost h({}, {});
    // The space, the hash, the percent sequence and the accented letter must come through
    // untouched; a path treated as a URL would be changed. The b file is named first so that
    // sorting shows.
    const std::wstring b = h.File("b clip #1 %20 é.mp4"), a = h.File("a clip.mkv");
    const std::wstring subtitle = h.File("a clip.ass"), text = h.File("notes.txt");
    const std::wstring folder = h.home.dir().wpath() + L"/media";

    struct Case {
        const char* name;
        std::vector<std::wstring> drop;
        bool playing;
        int replaces;  // list replacements after the drop
        std::wstring opened;
        int subtitles;
    };
    // Nothing usable: nothing at all.
    h.frame->DropFiles({text, L"relative.mp4", h.home.dir().wpath() + L"/missing.mp4"});
    // Each of the three paths fails for its own reason: no media type, not absolute, not on disk.
    // The old list stays, because replacing it with an empty one would lose the user's rows.
    EXPECT_EQ(h.list.replaces, 0);
    EXPECT_EQ(h.fake->opens, 0);
    EXPECT_FALSE(h.frame->IsTimerRunning(ID_TIMER_FOREGROUND));

    // Two files: the list becomes both, sorted; the first plays without a list update.
    h.frame->DropFiles({b, a, subtitle});
    EXPECT_EQ(h.list.replaces, 1);
    // The subtitle was dropped too but is no row of the list; it goes to the player along with the
    // first file.
    EXPECT_EQ(h.list.replacedWith, (std::vector<std::wstring>{a, b}));
    EXPECT_EQ(h.fake->openedPath, a);
    EXPECT_EQ(h.fake->subtitles, (std::vector<std::wstring>{subtitle}));
    EXPECT_EQ(h.frame->GetTitleText(), L"a clip.mkv");
    EXPECT_TRUE(h.frame->IsTimerRunning(ID_TIMER_FOREGROUND));
    ASSERT_NE(h.frame->GetCurrentItem(), nullptr);
    EXPECT_EQ(h.frame->GetCurrentItem()->path, a);
    EXPECT_EQ(h.list.selected.back(), h.frame->GetCurrentItemId());

    // A subtitle alone while a file plays: the playing file takes it; list and playback stay.
    const int opens = h.fake->opens;
    h.frame->DropFiles({subtitle});
    EXPECT_EQ(h.list.replaces, 1);
    EXPECT_EQ(h.fake->opens, opens);
    // The record of subtitles adds up over the whole test: one from the first drop, two here and
    // three after the reopening below.
    EXPECT_EQ(h.fake->subtitles.size(), 2u);

    // Nothing plays: the list's first item opens, with the subtitle.
    h.doc->CloseFFPlay();
    h.frame->DropFiles({subtitle});
    EXPECT_EQ(h.fake->opens, opens + 1);
    EXPECT_EQ(h.fake->openedPath, a);
    EXPECT_EQ(h.fake->subtitles.size(), 3u);

    // A folder: every media file below it, not the subtitle or the text; a sub-folder too.
    h.home.dir().Write("media/sub/c.mp3", "media");
    h.frame->DropFiles({folder});
    // Files made by the host lie in this same folder, which is why a and b appear again before the
    // file of the sub-folder.
    EXPECT_EQ(h.list.replacedWith, (std::vector<std::wstring>{a, b, folder + L"/sub/c.mp3"}));
}

TEST(FramePanels, OneDroppedFileOpensWithTheListUpdateAndTheCaptionSurvivesTheListChange) {
    PanelHost h;
    const std::wstring one = h.File("one.mp4");
    h.frame->DropFiles({one});
    EXPECT_EQ(h.list.replaces, 1);
    EXPECT_EQ(h.fake->openedPath, one);
    // The open itself gives the caption; the current record may be gone after the list update.
    EXPECT_EQ(h.frame->GetTitleText(), L"one.mp4");
    h.list.rows.clear();
    // The current item is looked up in the list each time, so it is null once the rows are gone.
    // The caption update must cope with that and keep the name it has.
    EXPECT_EQ(h.frame->GetCurrentItem(), nullptr);
    h.frame->UpdateTitleText();
    EXPECT_EQ(h.frame->GetTitleText(), L"one.mp4");
}

TEST(FramePanels, CueSheetDropPlaysTrackOneWithItsCaption) {
    PanelHost h;
    h.list.cueTracks = 3;
    const std::wstring cue = h.File("album.cue", "REM");
    h.File("album.flac");
    h.frame->DropFiles({cue});
    EXPECT_EQ(h.fake->openedPath, h.home.dir().wpath() + L"/media/album.flac");
    // Track one ends at 10000000 microseconds, which is 10 s. The player gets the audio file and
    // not the sheet, so this end is what bounds the track.
    EXPECT_EQ(h.doc->m_nSectionEnd, 10000000LL);
    // The track's performer repeats the sheet's: left out.
    EXPECT_EQ(h.frame->GetTitleText(), L"Track 1  - Song 1 from Band - Album");
}

TEST(FramePanels, DropActionTable) {
    using A = KivoDropAction;
    // The arguments are whether media files were dropped, whether a subtitle was, whether a file
    // plays, and how many rows the list has. Media files win whatever the others say.
    EXPECT_EQ(KivoChooseDropAction(true, false, false, 0), A::ReplaceList);
    EXPECT_EQ(KivoChooseDropAction(true, true, true, 5), A::ReplaceList);
    // While something plays the row count does not matter. Without playback a lone subtitle needs
    // at least one row to open, and a drop holding neither kind does nothing even with a full
    // list.
    EXPECT_EQ(KivoChooseDropAction(false, true, true, 5), A::SubtitleToPlaying);
    EXPECT_EQ(KivoChooseDropAction(false, true, true, 0), A::SubtitleToPlaying);
    EXPECT_EQ(KivoChooseDropAction(false, true, false, 5), A::ReopenFirstRow);
    EXPECT_EQ(KivoChooseDropAction(false, true, false, 0), A::Nothing);
    EXPECT_EQ(KivoChooseDropAction(false, false, true, 5), A::Nothing);
}

TEST(FramePanels, DropsBeforeThePlayListExistDoNothing) {
    DocHost h;
    // DocHost alone never calls CreatePlayList. The drop must not go round the missing list and
    // open the file directly.
    h.frame->DropFiles({h.File("clip.mp4")});
    EXPECT_EQ(h.fake->opens, 0);
}

TEST(FramePanels, PiecesNothingCalls) {
    PanelHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    // The frame's.
    h.doc->SetVolume(99);
    h.panel->OnHScroll(5, 10, CControlPanelDlg::IDC_VOLUME);
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_VOLUME), 10);
    h.doc->m_nSectionEnd = -1;
    // The slider is read afresh from the document, so the two must agree after the call whatever
    // was shown before.
    h.frame->UpdateVolumeControls();
    EXPECT_EQ(h.panel->GetSliderPosition(CControlPanelDlg::IDC_VOLUME), h.doc->GetVolume());
    h.frame->SetAudioDeviceName(L"USB Headset");
    EXPECT_EQ(h.frame->GetAudioDeviceName(), L"USB Headset");
    KivoCmdUI ui(32777);
    h.frame->OnUpdateWindowModeOnly(ui);
    EXPECT_TRUE(ui.IsEnabled());
    // Only the flag is set, without entering full screen, since the update handler looks at
    // nothing else. It is put back afterwards so that the later checks run in window mode.
    h.view->m_nFullScreen = 1;
    h.frame->OnUpdateWindowModeOnly(ui);
    EXPECT_FALSE(ui.IsEnabled());
    h.view->m_nFullScreen = 0;
    wchar_t buffer[8];
    h.frame->CopyMediaPath(buffer, 8);
    // A buffer of 8 holds 7 characters and the closing zero, so a longer path is cut and still
    // ends properly.
    EXPECT_EQ(std::wstring(buffer), h.doc->GetMediaPath().substr(0, 7));
    EXPECT_EQ(h.frame->GetEngine(), h.doc->GetEngine());
    EXPECT_EQ(h.frame->GetActiveKivoView(), h.view);
    EXPECT_EQ(h.frame->GetKivoDocument(), h.doc);
    // The panel's.
    h.panel->SetTimeText(L"12:34:56 / 99:99:99");
    // The text is shown as given; 99:99:99 is no valid time, which proves that nothing parses or
    // corrects it.
    EXPECT_EQ(h.panel->GetTimeText(), L"12:34:56 / 99:99:99");
    EXPECT_EQ(h.panel->GetDocVolume(), h.doc->GetVolume());
    h.doc->SetMute(1);
    EXPECT_EQ(h.panel->GetDocMute(), 1);
    // The title bar's.
    h.title->SetFullScreenImages(true);
    EXPECT_EQ(h.title->GetFullScreenImage(), 372);
    h.title->SetFullScreenImages(false);
    EXPECT_EQ(h.title->GetFullScreenImage(), 369);
    struct Source : zvMenuSource {
        // Returning no menu is enough, because the test compares only the pointer to the source
        // and opens nothing.
        std::unique_ptr<wxMenu> CreatePopupMenu() override { return nullptr; }
    } source;
    h.title->SetMenuButtonMenu(&source);
    EXPECT_EQ(h.title->GetMenuButtonMenu(), &source);
}

}  // namespace
