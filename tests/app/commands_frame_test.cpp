// The frame's menu pieces and commands, the view's commands and the File Open seam, on the
// document host with the stand-in player.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "app/KivoMessages.h"
#include "app/KivoSettings.h"
#include "app/MainFrmMenus.h"
#include "app/commands/KivoCommandsWx.h"
#include "app/dialogs/KivoDialogs.h"
#include "foundation/gui/zvButton.h"
#include "app_support.h"
#include "foundation/zvLanguageManager.h"
#include "foundation/zvSqliteDB.h"
#include "platform/gui/menu_hint.h"
#include "platform/resource_compiler.h"
#include "platform/text.h"

namespace {

using apptest::DocHost;

KivoMenu* At(CMainFrame* f, std::initializer_list<int> path) {
    return KivoMenuAt(f->GetKivoMenu(), path);
}

TEST(FrameMenus, CreationPrunesByPositionAndTheAddressedPopupsStay) {
    DocHost host;
    CMainFrame* f = host.frame;
    ASSERT_NE(f, nullptr);
    ASSERT_NE(At(f, {0, 1}), nullptr);
    EXPECT_EQ(At(f, {0, 1})->GetMenuItemCount(), 5);
    EXPECT_EQ(At(f, {0, 1})->FindPosition(33079), -1);
    EXPECT_EQ(At(f, {0, 6, 0})->GetMenuItemCount(), 2);
    EXPECT_EQ(At(f, {0, 5})->GetMenuItemCount(), 5);
    EXPECT_EQ(At(f, {0, 7, 1})->GetMenuItemCount(), 4);
    EXPECT_EQ(At(f, {0, 1, 2})->GetMenuString(0), L"&File Open...\tCtrl+O");
    // The creation builds Bookmarks and Section from the (empty) database.
    EXPECT_EQ(At(f, {0, 1, 3})->GetMenuItemCount(), 0);
    EXPECT_EQ(At(f, {0, 1, 4})->GetMenuItemCount(), 0);
    EXPECT_EQ(At(f, {0, 6, 1})->GetMenuString(0), L"FirstAudioDevice");
    EXPECT_FALSE(f->IsMenuBarShown());
    EXPECT_EQ(f->GetMenuBar(), nullptr);
}

TEST(FrameMenus, VideoSizeArithmetic) {
    struct Row {
        int w, h, k;
        wxSize view;
    };
    // The rows fit a scale in tenths that is k or the whole-number quotient 5000 / w, whichever is
    // larger: 1920 at 5 keeps 5 and is halved, while 320 at 10 gets 5000 / 320 = 15 and becomes
    // 480. A width of 0 cannot be divided by and gives an empty size.
    for (const Row& r : std::vector<Row>{{1920, 1080, 5, {960, 540}},
                                         {640, 360, 5, {448, 252}},  // 5000 / 640 = 7
                                         {320, 240, 10, {480, 360}},
                                         {1280, 720, 15, {1920, 1080}},
                                         {1000, 500, 20, {2000, 1000}},
                                         {0, 500, 10, {0, 0}}}) {
        EXPECT_EQ(KivoScaledViewSize(r.w, r.h, r.k), r.view) << r.w << "x" << r.h << " at " << r.k;
    }
    // The picture is 5:4. In 800 x 800 the width is the limit and the height becomes 800 * 576 /
    // 720 = 640; in 800 x 500 the height is the limit and the width becomes 500 * 720 / 576 = 625.
    EXPECT_EQ(KivoKeepAspectViewSize(800, 800, 720, 576), wxSize(800, 640));
    EXPECT_EQ(KivoKeepAspectViewSize(800, 500, 720, 576), wxSize(625, 500));
}

TEST(FrameMenus, VideoSizeCommandsResizeOnlyWithAPictureOutsideFullScreen) {
    DocHost host;
    CMainFrame* f = host.frame;
    const wxSize before = f->GetSize();
    f->GetCommandRouter().Execute(32999);  // no engine: nothing
    EXPECT_EQ(f->GetSize(), before);

    host.fake->width = 320;
    host.fake->height = 240;
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("clip.mkv")));
    // The command sizes the view, and the frame is larger by what lies around it. This difference
    // is taken before the command runs, and the expected frame is the scaled picture plus the
    // difference.
    const wxSize extra = f->GetSize() - host.view->GetViewWindow()->GetSize();
    // Setting the member is enough for the command to be refused; the window does not really go to
    // full screen, so its size can still be compared.
    host.view->m_nFullScreen = 1;
    EXPECT_FALSE(f->GetCommandRouter().Execute(32999));  // disabled in full screen
    EXPECT_EQ(f->GetSize(), before);
    host.view->m_nFullScreen = 0;
    EXPECT_TRUE(f->GetCommandRouter().Execute(32999));
    EXPECT_EQ(f->GetSize(), wxSize(480, 360) + extra);

    // Keep Aspect toggles and stores the setting, then fits the window to the picture.
    EXPECT_EQ(f->GetAspectResizing(), 0);
    f->GetCommandRouter().Execute(33005);
    EXPECT_EQ(f->GetAspectResizing(), 1);
    EXPECT_EQ(KivoRead(kpset::AspectResizing), 1);
    KivoMenu* size = At(f, {0, 3});
    f->GetCommandRouter().UpdatePopupLevel(*size);
    EXPECT_TRUE(size->GetEntry(size->FindPosition(33005))->IsChecked());
}

TEST(FrameMenus, DeviceMenuBlocksAndRebuilds) {
    KivoMenu device;
    for (int i = 0; i < 10; ++i) device.AppendMenu(32874 + i, L"placeholder");
    std::wstring texts[2][32];
    std::vector<std::string> names = {"Built-in & Co", "USB\tHeadset", "HDMI"};
    // Past the end the name is null, which the builder has to take as a device that is gone.
    auto name = [&](int j) -> const char* {
        return j < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(j)].c_str() : nullptr;
    };
    // Each device appears twice, once in the ALSA block and once in the PulseAudio block. The
    // blocks start at 32874 and 32906, 32 apart, whatever the number of devices. Three devices
    // give 6 entries in place of the ten placeholders, and the last device has 32876 and 32908.
    KivoBuildDeviceMenu(&device, 3, name, texts);
    ASSERT_EQ(device.GetMenuItemCount(), 6);
    EXPECT_EQ(device.GetMenuItemID(0), 32874u);
    EXPECT_EQ(device.GetMenuItemID(2), 32876u);
    EXPECT_EQ(device.GetMenuItemID(3), 32906u);
    EXPECT_EQ(device.GetMenuItemID(5), 32908u);
    EXPECT_EQ(device.GetMenuString(0), L"ALSA : Built-in && Co");
    EXPECT_EQ(device.GetMenuString(4), L"PulseAudio : USB Headset");
    EXPECT_EQ(texts[1][1], L"PulseAudio : USB\tHeadset");  // kept whole for the check marks

    // Forty devices: 32 a block; then a device gone after the count is skipped.
    names.assign(40, "dev");
    KivoBuildDeviceMenu(&device, 40, name, texts);
    ASSERT_EQ(device.GetMenuItemCount(), 64);
    EXPECT_EQ(device.GetMenuItemID(31), 32905u);
    EXPECT_EQ(device.GetMenuItemID(32), 32906u);
    EXPECT_EQ(device.GetMenuItemID(63), 32937u);
    names.resize(2);
    KivoBuildDeviceMenu(&device, 3, name, texts);
    EXPECT_EQ(device.GetMenuItemCount(), 4);
    // Both slots held a name from the forty devices before, so a build also has to clear the slots
    // it does not fill.
    EXPECT_TRUE(texts[0][2].empty());
    EXPECT_TRUE(texts[0][5].empty());
}

TEST(FrameMenus, AltARebuildsDeviceThenRunsSelectInTurnOnce) {
    DocHost host;
    CMainFrame* f = host.frame;
    f->SetAudioDeviceSource([] { return 2; }, [](int j) { return j == 0 ? "Speakers" : "Headphones"; });
    int runs = 0;
    // A spy ahead of the document's own Select In Turn (the view routes first).
    host.view->GetCommandMap().OnCommand(32871, [&] {
        ++runs;
        // The menu is rebuilt before the command runs.
        EXPECT_EQ(At(host.frame, {0, 6, 1})->GetMenuString(0), L"ALSA : Speakers");
    });
    EXPECT_TRUE(f->TranslateAccelerator(KivoKeyRecord{'A', 0, false, true, false}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(At(f, {0, 6, 1})->GetMenuItemCount(), 4);
    EXPECT_EQ(f->GetDeviceMenuText(1, 1), L"PulseAudio : Headphones");
    EXPECT_FALSE(f->TranslateAccelerator(KivoKeyRecord{'Q', 0, false, false, false}));
}

// Two fixed entries stay in front and at most five tracks follow, so six tracks give 7 entries and
// the track named 6 is left out.
TEST(FrameMenus, AudioSelectListsAtMostFiveTracks) {
    DocHost host;
    host.fake->audioTracks = {L"eng", L"deu & fra", L"3", L"4", L"5", L"6"};
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("clip.mkv")));
    host.frame->UpdateAudioSelectMenu(host.doc->GetEngine());
    KivoMenu* select = At(host.frame, {0, 6, 0});
    ASSERT_EQ(select->GetMenuItemCount(), 7);
    EXPECT_EQ(select->GetMenuItemID(2), 32858u);
    EXPECT_EQ(select->GetMenuString(3), L"deu && fra");
    // The track IDs are no unbroken run: position 2 has 32858 but position 6 has 32870, not 32862,
    // so an ID cannot be worked out from the position.
    EXPECT_EQ(select->GetMenuItemID(6), 32870u);
    host.frame->UpdateAudioSelectMenu(host.doc->GetEngine());  // rebuilt, not appended
    EXPECT_EQ(select->GetMenuItemCount(), 7);
}

TEST(FrameMenus, LanguagePopupFromTheManagersEntries) {
    DocHost host;
    kptest::TempDir folder;
    std::vector<std::uint8_t> pack;
    std::wstring error;
    // The pack's file name starts with the prefix that is set on the manager, and its only string
    // is the one set as the message, 105. That string is what the notice has to show after the
    // language is chosen.
    ASSERT_TRUE(plat::CompileResources(
        {{R"({"language": "0x0407", "strings": {"105": "Neustart noetig."}})", L"pack.json", L""}}, {}, pack,
        error))
        << plat::WideToUtf8(error);
    folder.Write("KPLanDEU.kpl", std::string(pack.begin(), pack.end()));
    zvLanguageManager manager;
    manager.SetPrefix(L"KPLan");
    manager.SetMessageStringId(105);
    manager.SetProgramFolder(folder.wpath());
    std::vector<std::wstring> notices;
    manager.SetNoticeHandler([&](const std::wstring& t) { notices.push_back(t); });
    // The manager has to be set before the popup is built, as the build updates the model and
    // turns the Language item into a popup of the manager's entries.
    host.frame->SetLanguageManager(&manager);

    auto popup = host.frame->BuildMainPopup();
    KivoMenu* languages = At(host.frame, {0, 8, 0});
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(At(host.frame, {0, 8})->GetMenuString(0), L"Language");
    const int n = languages->GetMenuItemCount();
    ASSERT_GE(n, 1);
    // The position depends on which entries the manager lists, so the pack is found by its text;
    // the position then gives the command, counted from kLanguageCommandFirst.
    int deutsch = -1;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(languages->GetMenuItemID(i), kLanguageCommandFirst + static_cast<unsigned>(i));
        EXPECT_FALSE(languages->GetEntry(i)->IsGrayed());
        if (languages->GetMenuString(i) == L"Deutsch") deutsch = i;
    }
    ASSERT_GE(deutsch, 0);
    EXPECT_TRUE(host.frame->GetCommandRouter().Execute(kLanguageCommandFirst + static_cast<unsigned>(deutsch)));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], L"Neustart noetig.");
}

// The toolkit menu has item IDs of its own, from kFirstToolkitId on, and CommandOfMenuId leads
// from such an ID back to the command; an ID that belongs to no item gives 0. The label and the
// key hint, one text with a tab in the model, are kept apart here.
TEST(FrameMenus, MainPopupShowsTheEntriesOfMainWithHintsAndMappedIds) {
    DocHost host;
    std::unique_ptr<wxMenu> menu = host.frame->BuildMainPopup();
    ASSERT_EQ(menu->GetMenuItemCount(), 12u);
    wxMenuItem* open = menu->FindItemByPosition(0);
    EXPECT_EQ(open->GetItemLabel(), wxString(L"&File Open..."));
    EXPECT_EQ(plat::gui::GetMenuItemHint(open), wxString(L"Ctrl+O"));
    EXPECT_EQ(host.frame->CommandOfMenuId(open->GetId()), 57601u);
    EXPECT_GE(open->GetId(), KivoToolkitMenu::kFirstToolkitId);
    EXPECT_TRUE(menu->FindItemByPosition(1)->IsSubMenu());
    EXPECT_EQ(host.frame->CommandOfMenuId(menu->FindItemByPosition(11)->GetId()), 57665u);
    EXPECT_EQ(host.frame->CommandOfMenuId(1), 0u);
    // Items without a handler show disabled: Image Capture, Select In Turn (subtitles), the Sync
    // items and Window Resizing.
    wxMenu* control = menu->FindItemByPosition(4)->GetSubMenu();
    EXPECT_FALSE(control->FindItemByPosition(9)->IsEnabled());
    EXPECT_TRUE(control->FindItemByPosition(10)->IsEnabled());  // the empty handler
    wxMenu* zoom = menu->FindItemByPosition(5)->GetSubMenu()->FindItemByPosition(4)->GetSubMenu();
    EXPECT_EQ(plat::gui::GetMenuItemHint(zoom->FindItemByPosition(0)), wxString(L"Num +"));
    wxMenu* sync = menu->FindItemByPosition(7)->GetSubMenu()->FindItemByPosition(2)->GetSubMenu();
    EXPECT_FALSE(sync->FindItemByPosition(0)->IsEnabled());
    EXPECT_FALSE(menu->FindItemByPosition(8)->GetSubMenu()->FindItemByPosition(3)->IsEnabled());
    EXPECT_FALSE(menu->FindItemByPosition(7)->GetSubMenu()->FindItemByPosition(1)->GetSubMenu()
                     ->FindItemByPosition(0)->IsEnabled());
}

TEST(ViewCommands, TableWithAndWithoutAnEngine) {
    DocHost host({{"ThumbMouse", "30"}}, {{"Volume", "127"}, {"Repeat", "0"}});
    KivoCommandRouter& r = host.frame->GetCommandRouter();
    CKivoPlayerView* v = host.view;

    // Without an engine: seeks, stop and next are disabled; volume and repeat still work.
    for (uint32_t id : {32794u, 32803u, 32815u, 32793u}) EXPECT_FALSE(r.Execute(id)) << id;
    // The volume starts at 127, one below the upper limit, so the first command reaches 128 and
    // the second shows that it stops there.
    EXPECT_TRUE(r.Execute(32782));
    EXPECT_EQ(host.doc->GetVolume(), 128);
    EXPECT_TRUE(r.Execute(32782));
    EXPECT_EQ(host.doc->GetVolume(), 128);
    EXPECT_EQ(v->GetOsdLine(0), L"The current volume is 128.");
    EXPECT_TRUE(r.Execute(32987));
    EXPECT_EQ(v->m_nRepeatMode, 1);
    EXPECT_EQ(KivoRead(kpset::Repeat), 1);
    // Execute still answers true, because the command is enabled; the volume text in the line
    // shows that the handler left the display alone.
    EXPECT_TRUE(r.Execute(33036));  // subtitle timing without an engine: nothing
    EXPECT_EQ(v->GetOsdLine(0), L"The current volume is 128.");

    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("clip.mkv")));
    struct Seek {
        uint32_t id;
        double seconds;
    };
    for (const Seek& s : std::vector<Seek>{{32794, 5}, {32795, 30}, {32798, 60}, {32799, 300},
                                           {32800, -300}, {32801, -60}, {32802, -30}, {32803, -5}}) {
        // Cleared before each command, so the comparison proves that exactly one seek was made,
        // with the right sign.
        host.fake->relativeSeeks.clear();
        EXPECT_TRUE(r.Execute(s.id));
        EXPECT_EQ(host.fake->relativeSeeks, std::vector<double>{s.seconds}) << s.id;
    }
    // Repeat: the engine's flag follows only File.
    for (auto [id, mode, flag] : std::vector<std::tuple<uint32_t, int, int>>{{32988, 2, 0}, {32987, 1, 1}, {32986, 0, 0}}) {
        // -1 is neither of the values expected below, so a command that left the flag alone would
        // be noticed.
        host.fake->repeat = -1;
        r.Execute(id);
        EXPECT_EQ(v->m_nRepeatMode, mode);
        EXPECT_EQ(host.fake->repeat, flag);
    }
    // Thumb step: stored, checked, and used by the extra mouse buttons.
    EXPECT_EQ(v->m_nThumbStep, 30);
    host.fake->relativeSeeks.clear();
    // The first extra button goes forward by the step and the second goes back; the step of 30
    // comes from the stored ThumbMouse value.
    v->OnXButtonDown(1);
    v->OnXButtonDown(2);
    EXPECT_EQ(host.fake->relativeSeeks, (std::vector<double>{30, -30}));
    r.Execute(33011);
    EXPECT_EQ(KivoRead(kpset::ThumbMouse), 300);
    KivoMenu* thumb = At(host.frame, {0, 8, 4});
    r.UpdatePopupLevel(*thumb);
    EXPECT_TRUE(thumb->GetEntry(3)->IsChecked());
    EXPECT_FALSE(thumb->GetEntry(0)->IsChecked());

    // Subtitle delay: three commas, then three full stops.
    for (int i = 0; i < 3; ++i) r.Execute(33036);
    EXPECT_EQ(v->GetOsdLine(0), L"Subtitle will be displayed faster as 1.5 sec.");
    EXPECT_TRUE(v->IsTimerRunning(ID_TIMER_OSD_CLEAR));
    for (int i = 0; i < 2; ++i) r.Execute(33038);
    EXPECT_EQ(v->GetOsdLine(0), L"Subtitle will be displayed faster as 0.5 sec.");
    r.Execute(33038);
    EXPECT_EQ(v->GetOsdLine(0), L"Subtitle will be displayed at the original position.");
    r.Execute(33038);
    EXPECT_EQ(v->GetOsdLine(0), L"Subtitle will be displayed slower as -0.5 sec.");

    // Dome angle and direction.
    r.Execute(33081);
    EXPECT_EQ(host.fake->domeFov, 181.0f);
    EXPECT_EQ(v->GetOsdLine(0), L"The current fov of dome is 181.000000.");
    r.Execute(33084);
    EXPECT_EQ(v->GetOsdLine(0), L"The current direction of dome is -1.000000.");

    // Wheel: two steps each way; sideways and empty steps do nothing.
    const int volume = host.doc->GetVolume();
    // One notch of 120 moves the volume by 2. Going down first leaves room below the limit of 128
    // for the way up, so the last check can expect the starting value.
    v->OnMouseWheel(-120, true);
    EXPECT_EQ(host.doc->GetVolume(), volume - 2);
    v->OnMouseWheel(120, false);
    EXPECT_EQ(host.doc->GetVolume(), volume - 2);
    v->OnMouseWheel(0, true);
    EXPECT_EQ(host.doc->GetVolume(), volume - 2);
    v->OnMouseWheel(120, true);
    EXPECT_EQ(host.doc->GetVolume(), volume);

    // Stop closes the player.
    EXPECT_TRUE(r.Execute(32815));
    EXPECT_EQ(host.doc->GetEngine(), nullptr);
}

TEST(ViewCommands, SwitchesTakeEffectForTheNextFileAndOpenGLNeedsTheContext) {
    DocHost host({}, {{"HardwareDecoder", "1"}, {"OpenGLDraw", "0"}});
    KivoCommandRouter& r = host.frame->GetCommandRouter();
    // Both commands flip the stored value, 1 to 0 for the decoder and 0 to 1 for OpenGL drawing.
    // The player gets the values when a file is opened, so the open has to come after the
    // switches.
    r.Execute(33092);
    r.Execute(33093);
    EXPECT_EQ(KivoRead(kpset::HardwareDecoder), 0);
    EXPECT_EQ(KivoRead(kpset::OpenGLDraw), 1);
    KivoMenu* playback = At(host.frame, {0, 8, 6});
    r.UpdatePopupLevel(*playback);
    EXPECT_FALSE(playback->GetEntry(0)->IsChecked());
    EXPECT_TRUE(playback->GetEntry(1)->IsChecked());
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("clip.mkv")));
    EXPECT_EQ(host.fake->setup.hw_decode, 0);
    // The view makes its OpenGL context for the next file (the test's X server has GLX).
    EXPECT_TRUE(host.view->HasGLContext());
    EXPECT_EQ(host.fake->setup.gl_render, 1);
    EXPECT_EQ(host.fake->setup.sdl_present, 0);
}

TEST(ViewCommands, DragMovesOnlyWithTheButtonDownAndTheBlackFrame) {
    DocHost host;
    CKivoPlayerView* v = host.view;
    host.frame->Move(100, 100);
    const wxPoint start = host.frame->GetPosition();
    v->OnLButtonDown(10, 10);
    // The frame moves by the distance from the point of the press: (30, 25) less (10, 10) is (20,
    // 15).
    v->OnMouseMove(30, 25, true);
    EXPECT_EQ(host.frame->GetPosition(), start + wxPoint(20, 15));
    v->OnMouseMove(50, 50, false);  // released outside the view
    EXPECT_EQ(host.frame->GetPosition(), start + wxPoint(20, 15));
    // The button is down again but no new press was seen, so the drag that the move without a
    // button ended does not come back.
    v->OnMouseMove(60, 60, true);
    EXPECT_EQ(host.frame->GetPosition(), start + wxPoint(20, 15));

    // The bitmap starts out white, so a black pixel must come from OnNcPaint. The frame is one
    // pixel wide: (0, 3) and (7, 2) lie on it, (1, 1) no longer does.
    wxBitmap bitmap(8, 6);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    v->OnNcPaint(dc, 8, 6);
    wxColour c;
    for (auto [x, y, black] : std::vector<std::tuple<int, int, bool>>{{0, 0, true}, {7, 5, true}, {0, 3, true},
                                                                       {7, 2, true}, {3, 5, true}, {1, 1, false},
                                                                       {4, 3, false}}) {
        dc.GetPixel(x, y, &c);
        EXPECT_EQ(c == *wxBLACK, black) << x << "," << y;
    }
}

TEST(ViewCommands, UncalledHelpers) {
    DocHost host;
    host.view->SetThumbStep(60);
    EXPECT_EQ(KivoRead(kpset::ThumbMouse), 60);
    KivoMenu menu;
    menu.AppendMenu(33010, L"1 min");
    // The update object is made by hand for the entry at position 0. The entry is checked when the
    // given step equals the current one, 60, and the mark is taken off again for 5.
    KivoCmdUI ui(33010, &menu, 0);
    host.view->UpdateThumbCheck(ui, 60);
    EXPECT_TRUE(menu.GetEntry(0)->IsChecked());
    host.view->UpdateThumbCheck(ui, 5);
    EXPECT_FALSE(menu.GetEntry(0)->IsChecked());

    std::vector<zvSqliteField> row;
    const int64_t n = 42;
    row.emplace_back();
    row.back().Set(L"idx", 1, sizeof(n), &n);
    row.emplace_back();
    row.back().Set(L"none", 5, -1, nullptr);
    EXPECT_EQ(KivoRowFieldsToText(row), 1);

    host.doc->m_strLastFolder = L"/media";
    EXPECT_EQ(host.doc->GetLastFolder(), L"/media");
    host.doc->m_bFileDialogOpen = 1;
    EXPECT_EQ(host.doc->IsFileDialogOpen(), 1);
    host.doc->m_bFileDialogOpen = 0;

    host.frame->ShowMenuBar();
    ASSERT_NE(host.frame->GetMenuBar(), nullptr);
    EXPECT_EQ(host.frame->GetMenuBar()->GetMenuLabelText(0), wxString(L"Main"));
    host.frame->HideMenuBar();
    EXPECT_EQ(host.frame->GetMenuBar(), nullptr);
}

TEST(FileOpenSeam, FilterFolderFlagAndTheChosenFile) {
    DocHost host({{"SaveLastFolder", "1"}});
    std::vector<KivoFileDialogRequest> asked;
    std::optional<std::wstring> answer;
    int flagDuring = -1;
    // The seam takes the place of the file dialog: it records the request, notes the flag while
    // the dialog would be open, and returns answer. It captures answer by reference, so the test
    // picks the next result by assigning to it; an empty one stands for Cancel.
    KivoSetFileDialogSeam([&](const KivoFileDialogRequest& r, wxWindow*) {
        asked.push_back(r);
        flagDuring = host.doc->m_bFileDialogOpen;
        return answer;
    });
    host.doc->m_strLastFolder = host.home.dir().wpath();

    KivoCommandRouter& r = host.frame->GetCommandRouter();
    EXPECT_TRUE(r.Execute(57601));  // Cancel
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, L"Open");
    EXPECT_EQ(asked[0].folder, host.home.dir().wpath());
    EXPECT_EQ(flagDuring, 1);
    EXPECT_EQ(host.doc->m_bFileDialogOpen, 0);
    EXPECT_EQ(host.fake->opens, 0);
    const std::wstring& w = asked[0].wildcard;
    EXPECT_EQ(w.substr(0, 43), L"KivoPlayer Media File(*.mkv;*.avi;*.mp4;*.m");
    // Each letter stands in both cases and digits stay as they are, so files with upper-case
    // extensions match where the file filter tells cases apart.
    EXPECT_NE(w.find(L")|*.[mM][kK][vV];*.[aA][vV][iI];*.[mM][pP]4;"), std::wstring::npos);
    EXPECT_NE(w.find(L";*.3[gG][pP];"), std::wstring::npos);
    EXPECT_EQ(w.substr(w.size() - 18), L"|All Files (*.*)|*");
    EXPECT_EQ(w.find(L"[cC][uU][eE]"), std::wstring::npos);  // CUE sheets only under All Files
    EXPECT_EQ(asked[0].filterIndex, 0);

    // A media file opens, also when it is the open one; one no table knows says so.
    answer = host.File("CLIP.MP4");
    EXPECT_TRUE(r.Execute(57601));
    EXPECT_EQ(host.fake->opens, 1);
    EXPECT_TRUE(r.Execute(57601));
    EXPECT_EQ(host.fake->opens, 2);
    answer = host.File("tune.mid");
    host.doc->CloseFFPlay();
    // The filter offers mid files, yet this one is refused before the player opens it: the count
    // stays at 2, and the view shows the message.
    r.Execute(57601);
    EXPECT_EQ(host.fake->opens, 2);
    EXPECT_EQ(host.view->GetOsdLine(0), L"Cannot play the file.");
    // The seam is global and its function refers to locals of this test, so it must be taken away
    // before they are gone.
    KivoSetFileDialogSeam(nullptr);
}

TEST(FileOpenSeam, AppendFilterSuffixAndAMissingTitle) {
    std::wstring filter, ext;
    int count = 3, index = 0;
    // The fourth field of the template text is the filter's name and the fifth its extensions, of
    // which .B1 becomes *.[bB]1. The count goes from 3 to 4, and index gets 3, the place of this
    // filter counted from 0. ext gets the first extension without its dot.
    CKivoDocManager::AppendFilterSuffix(filter, count, index, L"T\n\nN\nMedia (*.a;*.B1)\n.a;.B1\nid\nname", &ext);
    EXPECT_EQ(filter, L"Media (*.a;*.B1)|*.[aA];*.[bB]1|");
    EXPECT_EQ(count, 4);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(ext, L"a");
    CKivoDocManager::AppendFilterSuffix(filter, count, index, L"T\n\nN\n\n.a", &ext);  // no name: nothing
    EXPECT_EQ(count, 4);

    DocHost host;
    int shown = 0;
    KivoSetFileDialogSeam([&](const KivoFileDialogRequest&, wxWindow*) {
        ++shown;
        return std::optional<std::wstring>();
    });
    std::wstring name;
    EXPECT_FALSE(host.manager->DoPromptFileName(name, 64999, 0, true, nullptr));
    EXPECT_EQ(shown, 0);
    KivoSetFileDialogSeam(nullptr);
}

}  // namespace

namespace {

TEST(ViewCommands, FullScreenPlayAndHideThroughTheRoute) {
    DocHost host;
    KivoCommandRouter& r = host.frame->GetCommandRouter();
    CKivoPlayerView* v = host.view;
    // Nothing plays: Space, Enter and the filled modes are disabled; Previous File too.
    for (uint32_t id : {32790u, 32777u, 32974u, 32975u, 32792u}) EXPECT_FALSE(r.Execute(id)) << id;
    EXPECT_EQ(host.fake->toggles, 0);
    EXPECT_EQ(v->m_nFullScreen, 0);
    // Mute works without a file.
    const int mute = host.doc->GetMute();
    EXPECT_TRUE(r.Execute(32787));
    EXPECT_EQ(host.doc->GetMute(), !mute);

    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("clip.mkv")));
    EXPECT_TRUE(r.Execute(32790));
    EXPECT_EQ(host.fake->toggles, 1);
    v->OnLButtonDblClk();
    EXPECT_EQ(host.fake->toggles, 2);

    // Ctrl+Enter: full screen with cropping; again (or any mode's key) leaves, fill mode back to 0.
    EXPECT_TRUE(r.Execute(32974));
    EXPECT_EQ(v->m_nFullScreen, 3);
    EXPECT_EQ(host.fake->fillMode, 1);
    KivoMenu* size = At(host.frame, {0, 3});
    r.UpdatePopupLevel(*size);
    EXPECT_TRUE(size->GetEntry(1)->IsChecked());
    EXPECT_FALSE(size->GetEntry(0)->IsChecked());
    // The text of this entry is set by an update handler too, so it follows the state: Window Mode
    // in full screen and Hide outside.
    EXPECT_EQ(size->GetMenuString(3), L"Window Mode\tESC");
    EXPECT_TRUE(r.Execute(32975));  // leaves: no fill mode is set
    EXPECT_EQ(v->m_nFullScreen, 0);
    EXPECT_EQ(host.fake->fillMode, 0);
    EXPECT_TRUE(r.Execute(32975));
    EXPECT_EQ(v->m_nFullScreen, 2);
    EXPECT_EQ(host.fake->fillMode, 2);
    // Esc leaves full screen; outside it hides the window.
    EXPECT_TRUE(r.Execute(32812));
    EXPECT_EQ(v->m_nFullScreen, 0);
    r.UpdatePopupLevel(*size);
    EXPECT_EQ(size->GetMenuString(3), L"Hide\tESC");
    EXPECT_TRUE(r.Execute(32777));
    EXPECT_EQ(v->m_nFullScreen, 1);
    EXPECT_EQ(host.fake->fillMode, 0);
    EXPECT_TRUE(r.Execute(32777));
    EXPECT_EQ(v->m_nFullScreen, 0);
}

TEST(FrameMenus, TheMenuButtonHasTheMainMenuSource) {
    DocHost host;
    zvMenuSource* source = host.frame->GetMenuSource();
    ASSERT_NE(source, nullptr);
    std::unique_ptr<wxMenu> menu = source->CreatePopupMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 12u);
    EXPECT_EQ(source->CommandFromItem(menu->FindItemByPosition(0)->GetId()), 57601);
    EXPECT_EQ(source->CommandFromItem(menu->FindItemByPosition(11)->GetId()), 57665);
}

}  // namespace

namespace {

TEST(FileOpenSeam, TheExactWildcardAndTheFolderByCase) {
    std::wstring media;
    for (const wchar_t* e : {L"mkv", L"avi", L"mp4", L"mov", L"flv", L"wmv", L"webm", L"asf", L"3gp", L"mpg",
                             L"mpeg", L"dat", L"ogm", L"vob", L"rm", L"rmvb", L"ts", L"tp", L"ifo", L"nsv",
                             L"m2ts", L"mp3", L"aac", L"wav", L"cda", L"flac", L"m5a", L"mid", L"mka", L"mp2",
                             L"mpa", L"mpc", L"ape", L"ofr", L"ogg", L"ra", L"tta", L"ac3", L"dts"}) {
        std::wstring any = L"*.";
        // Builds the expected pattern from the plain extension: mp4 becomes *.[mM][pP]4. The
        // joined list has to equal the program's character for character, so the order of the
        // extensions above counts too.
        for (const wchar_t* c = e; *c; ++c) {
            if (*c >= L'a' && *c <= L'z') {
                any += L'[';
                any += *c;
                any += static_cast<wchar_t>(*c - L'a' + L'A');
                any += L']';
            } else {
                any += *c;
            }
        }
        media += (media.empty() ? L"" : L";") + any;
    }
    const std::wstring name = KivoDocTemplateStrings::Parse(KivoLoadString(135)).filterName;
    ASSERT_EQ(name.substr(0, 22), L"KivoPlayer Media File(");
    const std::wstring expected = name + L"|" + media + L"|All Files (*.*)|*";

    struct Case {
        const char* stored;  // LastFolder in the registry; null: none stored
        std::wstring folder;
    };
    for (const Case& c : std::vector<Case>{{"/srv/films", L"/srv/films"},
                                           {"/", L"/"},      // written while Last Folder is off
                                           {nullptr, L""}}) {  // a new user: the toolkit chooses
        std::unique_ptr<DocHost> made =
            c.stored ? std::make_unique<DocHost>(apptest::Values{{"LastFolder", c.stored}}) : std::make_unique<DocHost>();
        DocHost& host = *made;
        std::vector<KivoFileDialogRequest> asked;
        KivoSetFileDialogSeam([&](const KivoFileDialogRequest& r, wxWindow*) {
            asked.push_back(r);
            return std::optional<std::wstring>();
        });
        host.frame->GetCommandRouter().Execute(57601);
        // Taken away before the assertions: a failed ASSERT leaves the test at once, and the seam
        // would go on referring to a list that is gone.
        KivoSetFileDialogSeam(nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].wildcard, expected);
        EXPECT_EQ(asked[0].folder, c.folder);
    }
}

TEST(ViewCommands, PlayPauseWithoutAFileOpensTheLastOneOnlyWhenSaved) {
    for (const char* save : {"0", "1"}) {
        DocHost host({{"SaveLastFile", save}});
        host.doc->m_strLastFile = host.File("last.mkv");
        // The direct call goes past the update test that Execute makes, so OnPlayPause has to look
        // at the setting itself.
        host.view->OnPlayPause();  // the panel's Play button and the double click
        EXPECT_EQ(host.fake->opens, save[0] == '1' ? 1 : 0) << "SaveLastFile " << save;
        if (save[0] == '0') EXPECT_FALSE(host.frame->GetCommandRouter().Execute(32790));  // Space: disabled
    }
}

TEST(ViewCommands, APacksTextWithTheWrongInsertShowsTheMarker) {
    std::vector<std::uint8_t> pack;
    std::wstring error;
    // The pack's texts ask for a string where the program passes a number. The program cannot know
    // what a pack holds, so the mismatch has to end as a marker in the shown text and not in a
    // number read as a pointer.
    ASSERT_TRUE(plat::CompileResources(
        {{R"({"language": "0x0407", "strings": {"123": "schneller um %s s", "420": "%s %s"}})", L"p.json", L""}}, {},
        pack, error));
    auto module = plat::ResourceModule::Load(pack);
    ASSERT_NE(module, nullptr);
    DocHost host;
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("clip.mkv")));
    // The module is global, so it is put in only after the file is open and taken out before the
    // checks; both texts are copied while it is in place.
    plat::SetResourceModule(module);
    host.frame->GetCommandRouter().Execute(33036);
    const std::wstring delay = host.view->GetOsdLine(0);
    host.frame->GetCommandRouter().Execute(33081);
    const std::wstring dome = host.view->GetOsdLine(0);
    plat::SetResourceModule(nullptr);
    EXPECT_NE(delay.find(L"<format error"), std::wstring::npos) << delay;
    EXPECT_NE(dome.find(L"<format error"), std::wstring::npos) << dome;
}

}  // namespace
