// The command layer without windows: the menu model of menu 135 by position, the update rules,
// routing and the accelerator table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/KivoAccelerators.h"
#include "app/commands/KivoCommands.h"
#include "app/commands/KivoMenu.h"

namespace {

// Each test loads a model of its own, because the tests remove and replace entries in it. The root
// is the menu bar with the single entry Main, which is why the paths start with 0.
std::shared_ptr<KivoMenu> MainMenu() {
    auto root = KivoMenu::Load(135);
    EXPECT_EQ(root->GetMenuItemCount(), 1);
    EXPECT_EQ(root->GetMenuString(0), L"Main");
    return root;
}

// The texts of a popup's entries ("-" for separators, "[text]" for popups).
std::vector<std::wstring> Texts(const KivoMenu* m) {
    std::vector<std::wstring> out;
    for (int i = 0; m && i < m->GetMenuItemCount(); ++i) {
        const KivoMenu::Entry* e = m->GetEntry(i);
        out.push_back(e->IsSeparator() ? L"-" : e->IsPopup() ? L"[" + e->text + L"]" : e->text);
    }
    return out;
}

// Checks the position paths twice, on the loaded menu and after the removals. The paths survive
// because the removed entries lie behind the addressed ones: in {0, 1} the addressed popups are at
// 2, 3 and 4, and only 5 and 6 go.
TEST(CommandMenuModel, EveryAddressedPositionResolvesBeforeAndAfterPruning) {
    auto root = MainMenu();
    KivoMenu* r = root.get();
    struct Place {
        // Positions from the root down, one for each level, with separators counted: {0, 1, 2} is
        // Main, then the popup at position 1 in it, then the popup at position 2 in that.
        std::vector<int> path;
        const wchar_t* firstText;
    };
    // History, bookmarks, sections; Audio > Select and Device; Subtitle > Select; Setting.
    const std::vector<Place> kept = {
        {{0, 1, 2}, L"&File Open...\tCtrl+O"}, {{0, 1, 3}, L"RememberedFilePos01"},
        {{0, 1, 4}, L"Section1"},              {{0, 6, 0}, L"Select In Turn\tAlt+A"},
        {{0, 6, 1}, L"FirstAudioDevice"},      {{0, 7, 1}, L"Select In Turn\tAlt+L"},
        {{0, 8}, L"Language"},                 {{0, 4, 7}, L"Set Start\t["},
        {{0, 3}, L"&Full Screen\tEnter"},      {{0, 9}, L"&About KivoPlayer..."},
    };
    for (const Place& p : kept) {
        ASSERT_NE(KivoMenuAt(r, p.path), nullptr) << p.firstText;
        EXPECT_EQ(KivoMenuAt(r, p.path)->GetMenuString(0), p.firstText);
    }
    // The entries the creation removes are where it removes them.
    EXPECT_EQ(KivoMenuAt(r, {0, 1})->GetMenuString(6), L"Capture Devices");
    EXPECT_TRUE(KivoMenuAt(r, {0, 1})->GetEntry(5)->IsSeparator());
    EXPECT_EQ(KivoMenuAt(r, {0, 6, 0})->GetMenuString(2), L"First Audio");
    EXPECT_EQ(KivoMenuAt(r, {0, 5})->GetMenuString(6), L"Dome");
    EXPECT_EQ(KivoMenuAt(r, {0, 7, 1})->GetMenuString(5), L"First Subtitle");
    EXPECT_EQ(KivoMenuAt(r, {0})->GetMenuItemID(11), 57665u);
    EXPECT_EQ(KivoMenuAt(r, {0})->GetMenuItemID(1), KivoMenu::kNoId);

    // The same edits as the creation's, then the same places again.
    for (int pos : {6, 5}) KivoMenuAt(r, {0, 1})->RemoveMenu(pos);
    // The position stays the same through the loop because each removal moves the rest up by one.
    // Five removals at 2 take what stood at 2 to 6, from First Audio on.
    for (int i = 0; i < 5; ++i) KivoMenuAt(r, {0, 6, 0})->RemoveMenu(2);
    for (int i = 0; i < 2; ++i) KivoMenuAt(r, {0, 5})->RemoveMenu(5);
    for (int i = 0; i < 6; ++i) KivoMenuAt(r, {0, 7, 1})->RemoveMenu(4);
    for (const Place& p : kept) {
        ASSERT_NE(KivoMenuAt(r, p.path), nullptr) << p.firstText;
        EXPECT_EQ(KivoMenuAt(r, p.path)->GetMenuString(0), p.firstText);
    }
    EXPECT_EQ(Texts(KivoMenuAt(r, {0, 7, 1})),
              (std::vector<std::wstring>{L"Select In Turn\tAlt+L", L"-", L"Show Subtitle in Movie File\tAlt+I",
                                         L"Show External Subtitle\tAlt+E"}));
    EXPECT_EQ(KivoMenuAt(r, {0, 5})->GetMenuItemCount(), 5);
}

TEST(CommandMenuModel, EditsOnMissingLevelsDoNothing) {
    auto root = MainMenu();
    EXPECT_EQ(KivoMenuAt(root.get(), {0, 40, 1}), nullptr);
    EXPECT_EQ(KivoMenuAt(root.get(), {0, 0, 0}), nullptr);  // an item has no popup
    KivoMenu* open = KivoMenuAt(root.get(), {0, 1});
    EXPECT_FALSE(open->RemoveMenu(7));
    EXPECT_FALSE(open->RemoveMenu(-1));
    EXPECT_FALSE(open->SetMenuString(1, L"x"));  // a separator keeps no text
    EXPECT_FALSE(open->CheckMenuItem(99, true));
    EXPECT_EQ(open->GetMenuItemCount(), 7);
    EXPECT_EQ(open->GetMenuItemID(99), KivoMenu::kNoId);
}

TEST(CommandMenuModel, TextsAsTheResourceHasThem) {
    auto root = MainMenu();
    KivoMenu* r = root.get();
    EXPECT_EQ(KivoMenuAt(r, {0, 4, 7})->GetMenuString(4), L"Disable Section\t\\");
    EXPECT_EQ(KivoMenuAt(r, {0, 4})->GetMenuString(9), L"Image Capture\tCtr+C");
    EXPECT_EQ(KivoMenuAt(r, {0, 8, 2})->GetMenuString(2), L"Similiar Name Files");
    EXPECT_EQ(KivoMenuAt(r, {0, 5, 6})->GetMenuString(4), L"Direct Left\tCtrl+Num 4");
    EXPECT_EQ(KivoMenuAt(r, {0, 6})->GetMenuString(5), L"Normalize");
    EXPECT_EQ(KivoMenuAt(r, {0, 4})->GetMenuString(13), L"Repeat");
    EXPECT_EQ(KivoMenuAt(r, {0, 7})->GetMenuString(2), L"Sync");
    EXPECT_EQ(Texts(KivoMenuAt(r, {0, 8})),
              (std::vector<std::wstring>{L"Language", L"[Save]", L"[Add To Play List]",
                                         L"Window Resizing w/ Image Ratio", L"[Mouse Thumb Button]",
                                         L"Capture Setting", L"[Playback Control]"}));
}

// The toolkit reads a single & as the mark of a mnemonic and a tab as the start of the key hint.
// KivoMenuLabel therefore doubles the & and puts a space for the tab, so that text from outside
// shows as it is.
TEST(CommandMenuLabel, OutsideTextsMakeNoMnemonicOrHint) {
    EXPECT_EQ(KivoMenuLabel(L"Tom & Jerry"), L"Tom && Jerry");
    EXPECT_EQ(KivoMenuLabel(L"a\tCtrl+O"), L"a Ctrl+O");
    // Each control character becomes one space, the line feed as well as 0x7f and 0x85, and the
    // result is not trimmed: the last one leaves the space at the end.
    EXPECT_EQ(KivoMenuLabel(std::wstring(L"x\ny\x7f" L"z\x85")), L"x y z ");
    EXPECT_EQ(KivoMenuLabel(L"Ünïcode – ok"), L"Ünïcode – ok");
    EXPECT_EQ(KivoSplitMenuText(L"Zoom In\tNum +").hint, L"Num +");
    EXPECT_EQ(KivoSplitMenuText(L"Zoom In\tNum +").label, L"Zoom In");
    EXPECT_EQ(KivoSplitMenuText(L"Normalize").hint, L"");
}

// A route of four maps with a record of what ran.
struct Route {
    KivoCommandMap view, doc, frame, app;
    KivoCommandRouter router;
    std::vector<std::string> ran;
    Route() {
        router.SetRoute(KivoRoute::View, &view);
        router.SetRoute(KivoRoute::Document, &doc);
        router.SetRoute(KivoRoute::Frame, &frame);
        router.SetRoute(KivoRoute::App, &app);
    }
    std::function<void()> Record(const std::string& what) {
        return [this, what] { ran.push_back(what); };
    }
};

// A command is enabled when some level handles it and its update handler, if there is one, does
// not turn it off. Positions 0 to 4 have no handler and go gray, 5 and 6 have a command, 7 is
// turned off by its update handler, 8 has an update handler but no command, 9 has both, and 10 is
// a popup.
TEST(CommandRouting, UpdateRulesOnAMenu) {
    Route r;
    r.frame.OnEmpty(33076);
    r.doc.OnCommand(32790, r.Record("doc 32790"));
    r.view.OnCommand(32790, r.Record("view 32790"));
    r.view.OnCommand(32815, r.Record("view 32815"));
    r.view.OnUpdate(32815, [](KivoCmdUI& ui) { ui.Enable(false); });
    r.view.OnUpdate(32987, [](KivoCmdUI& ui) { ui.SetCheck(1); });  // no Enable, no command
    r.frame.OnCommand(32812, r.Record("frame 32812"));
    r.frame.OnUpdate(32812, [](KivoCmdUI& ui) { ui.SetText(L"Window Mode\tESC"); });

    KivoMenu menu;
    for (uint32_t id : {33075u, 32833u, 33053u, 33054u, 32984u, 33076u, 32790u, 32815u, 32987u, 32812u})
        menu.AppendMenu(id, L"item");
    auto disabledPopup = std::make_shared<KivoMenu>();
    disabledPopup->AppendMenu(33053, L"no handler");
    menu.AppendPopup(L"Sync", disabledPopup);

    r.router.UpdatePopupLevel(menu);
    struct Row {
        int pos;
        bool enabled;
    };
    for (const Row& row : std::vector<Row>{{0, false}, {1, false}, {2, false}, {3, false}, {4, false},
                                           {5, true}, {6, true}, {7, false}, {8, false}, {9, true},
                                           {10, true}}) {
        EXPECT_EQ(!menu.GetEntry(row.pos)->IsGrayed(), row.enabled) << "position " << row.pos;
    }
    EXPECT_TRUE(menu.GetEntry(8)->IsChecked());
    EXPECT_EQ(menu.GetMenuString(9), L"Window Mode\tESC");
    EXPECT_TRUE(r.ran.empty());  // updating runs no command

    // The empty handler is enabled and does nothing; the view shadows the document.
    EXPECT_TRUE(r.router.Execute(33076));
    EXPECT_TRUE(r.router.Execute(32790));
    EXPECT_EQ(r.ran, std::vector<std::string>{"view 32790"});
    // Disabled by its update handler: dropped, whether from a menu, a key or a post.
    EXPECT_FALSE(r.router.Execute(32815));
    r.router.PostCommand(32815);
    EXPECT_EQ(r.ran.size(), 1u);
    // No handler anywhere: nothing runs.
    EXPECT_FALSE(r.router.Execute(33075));
}

// The poster takes the place of the event loop: PostCommand hands it a task, and the command runs
// only when the test calls that task.
TEST(CommandRouting, PostedCommandsRunLaterAndOnce) {
    Route r;
    std::vector<std::function<void()>> queue;
    r.router.SetPoster([&](std::function<void()> task) { queue.push_back(std::move(task)); });
    int updates = 0;
    // The update handler sits in the frame's map and the command in the application's, so the two
    // have to be found separately along the route. The handler leaves the state alone, which keeps
    // the command enabled.
    r.frame.OnUpdate(57601, [&](KivoCmdUI&) { ++updates; });
    r.app.OnCommand(57601, r.Record("app 57601"));
    r.router.PostCommand(57601);
    EXPECT_TRUE(r.ran.empty());
    ASSERT_EQ(queue.size(), 1u);
    queue[0]();
    EXPECT_EQ(r.ran, std::vector<std::string>{"app 57601"});
    EXPECT_EQ(updates, 1);  // the update test ran before the command, with no menu
}

// Both ends of a range belong to it: 28416 and 28671 reach the handler, and 28672 is the first ID
// outside. The handler is passed the ID, since it serves 256 commands.
TEST(CommandRouting, RangesAndTheFirstEntryWins) {
    Route r;
    std::vector<uint32_t> got;
    r.frame.OnCommandRange(28416, 28671, [&](uint32_t id) { got.push_back(id); });
    r.frame.OnCommand(28416, r.Record("later entry"));
    EXPECT_TRUE(r.router.Execute(28416));
    EXPECT_TRUE(r.router.Execute(28671));
    EXPECT_FALSE(r.router.Execute(28672));
    EXPECT_EQ(got, (std::vector<uint32_t>{28416, 28671}));
    EXPECT_TRUE(r.ran.empty());
    // A level may be absent (no view yet) without breaking the route.
    r.router.SetRoute(KivoRoute::View, static_cast<KivoCommandMap*>(nullptr));
    EXPECT_TRUE(r.router.HasHandler(28500));
}

// The menu is 57601 at position 0, Open with the history popup at 1, Setting at 2 and Sync at 3.
// Update handlers change the menu while it is being updated, and what they put in has to be
// updated in the same pass.
TEST(CommandRouting, PopupsAreNeverAutoDisabledAndRebuiltPopupsShowUpdated) {
    Route r;
    auto main = std::make_shared<KivoMenu>();
    main->AppendMenu(57601, L"&File Open...");
    KivoMenu* open = main->AppendPopup(L"&Open");
    KivoMenu* history = open->AppendPopup(L"Open from History");
    history->AppendMenu(57601, L"placeholder");
    KivoMenu* setting = main->AppendPopup(L"Setting");
    setting->AppendMenu(32994, L"Language");
    KivoMenu* noHandler = main->AppendPopup(L"Sync");
    noHandler->AppendMenu(33053, L"0.5 sec Faster\t<");

    int popupUpdates = 0;
    // 57601's update rebuilds the history popup with entries that have handlers.
    r.doc.OnUpdate(57601, [&](KivoCmdUI& ui) {
        // GetSubMenu is set when the call is about a popup and not about the item with this ID;
        // only the call for the item rebuilds the history.
        if (ui.GetSubMenu()) {
            ++popupUpdates;
            return;
        }
        KivoMenu* h = KivoMenuAt(main.get(), {1, 0});
        if (!h) return;
        h->RemoveAll();
        KivoMenu* row = h->AppendPopup(KivoMenuLabel(L"clip & co.mkv"));
        row->AppendMenu(12224, L"Play");
        row->AppendMenu(12245, L"Delete");
    });
    r.app.OnCommand(57601, [] {});
    // The range ends at 12244, one short of Delete's 12245, so that the rebuilt row has an enabled
    // and a grayed entry to compare.
    r.doc.OnCommandRange(12224, 12244, [](uint32_t) {});
    // 32994's update turns its item into a popup.
    r.frame.OnUpdate(32994, [&](KivoCmdUI& ui) {
        if (ui.GetSubMenu()) return;  // reported for Setting itself: not the item
        auto languages = std::make_shared<KivoMenu>();
        languages->AppendMenu(28416, L"English");
        ui.GetMenu()->ReplaceWithPopup(ui.GetIndex(), languages);
    });
    r.frame.OnCommandRange(28416, 28671, [](uint32_t) {});

    r.router.UpdatePopup(main);
    EXPECT_FALSE(main->GetEntry(3)->IsGrayed());  // a popup whose item has no handler
    EXPECT_TRUE(KivoMenuAt(main.get(), {3})->GetEntry(0)->IsGrayed());
    KivoMenu* row = KivoMenuAt(main.get(), {1, 0, 0});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(KivoMenuAt(main.get(), {1, 0})->GetMenuString(0), L"clip && co.mkv");
    EXPECT_FALSE(row->GetEntry(0)->IsGrayed());
    EXPECT_TRUE(row->GetEntry(1)->IsGrayed());  // 12245 has no handler here
    ASSERT_NE(KivoMenuAt(main.get(), {2, 0}), nullptr);
    EXPECT_EQ(KivoMenuAt(main.get(), {2})->GetMenuString(0), L"Language");
    EXPECT_FALSE(KivoMenuAt(main.get(), {2, 0})->GetEntry(0)->IsGrayed());
    EXPECT_EQ(popupUpdates, 0);  // &Open's first entry is a popup: nothing to report
}

TEST(CommandAccelerators, KeysMatchTheirEntriesExactly) {
    const KivoAcceleratorMatcher m = KivoAcceleratorMatcher::Load(135);
    // The table below has rows that expect 0, which an empty matcher would satisfy as well, so
    // loading is checked first.
    ASSERT_FALSE(m.Empty());
    struct Row {
        KivoKeyRecord key;
        uint16_t cmd;
        const char* what;
    };
    // There are two kinds of record: vk gives a key code and no character, while ch gives a
    // character and, where needed, the code of the key that typed it.
    auto vk = [](uint16_t code, bool ctrl = false, bool alt = false, bool shift = false) {
        return KivoKeyRecord{code, 0, ctrl, alt, shift};
    };
    auto ch = [](char32_t c, uint16_t code = 0, bool shift = false) {
        return KivoKeyRecord{code, c, false, false, shift};
    };
    // Modifiers have to agree exactly: Ctrl+Num 8 gives 33081 and Num 8 alone gives 0. Entries for
    // characters compare the typed character, so [ and { on the same key give 33063 and 33064, and
    // r has an entry where R has none. The codes of the keypad digits and the function keys run
    // on, so Numpad0 + 8 is Num 8 and F1 + 2 is F3.
    const std::vector<Row> rows = {
        {ch(U'r', 'R'), 33013, "R"},
        {ch(U'R', 'R', true), 0, "Shift+R is not Add Bookmark"},
        {vk('R', true), 32987, "Ctrl+R"},
        {vk('R', true, false, true), 32988, "Ctrl+Shift+R"},
        {vk(kpvk::Return), 32777, "Enter (main or keypad)"},
        {vk(kpvk::Return, true), 32974, "Ctrl+Enter"},
        {vk(kpvk::Return, true, true), 32975, "Ctrl+Alt+Enter"},
        {vk(kpvk::Escape), 32812, "Esc"},
        {vk(kpvk::OemPlus), 33058, "the = key"},
        {vk(kpvk::Add), 33058, "Num +"},
        {vk(kpvk::OemMinus), 33059, "the - key"},
        {vk(kpvk::Multiply), 33060, "Num *"},
        {vk(kpvk::OemComma), 33036, "comma"},
        {vk(kpvk::OemPeriod), 33038, "full stop"},
        {ch(U'[', kpvk::Oem4), 33063, "["},
        {ch(U'{', kpvk::Oem4, true), 33064, "Shift+[ gives {"},
        {ch(U'}', kpvk::Oem6, true), 33066, "Shift+] gives }"},
        {ch(U'\\', kpvk::Oem5), 33070, "backslash"},
        {KivoKeyRecord{kpvk::Oem4, U'[', true, false, false}, 0, "Ctrl+[ is no character"},
        {vk(kpvk::Numpad0 + 8, true), 33081, "Ctrl+Num 8"},
        {vk(kpvk::Numpad0 + 8), 0, "Num 8 alone"},
        {vk('1'), 32997, "1"},
        {vk('1', true), 32986, "Ctrl+1"},
        {vk('A', false, true), 32871, "Alt+A"},
        {vk('C', false, true), 33076, "Alt+C"},
        {vk('C', true), 0, "Ctrl+C has no entry"},
        {vk(kpvk::Prior, false, true), 32835, "Alt+PgUp"},
        {vk(kpvk::Right, true, false, true), 32799, "Ctrl+Shift+Right"},
        {vk(kpvk::Space), 32790, "Space"},
        {vk(kpvk::F1 + 2), 57601, "F3"},
        {vk('O', true), 57601, "Ctrl+O"},
        {vk(kpvk::Home, false, true), 0, "Alt+Home has no entry"},
    };
    for (const Row& row : rows) EXPECT_EQ(m.Match(row.key), row.cmd) << row.what;
}

}  // namespace
