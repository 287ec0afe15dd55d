// Open from History, Bookmarks and the saved sections, on a real database in a private home with
// the stand-in player: what the menus list, what Play opens and seeks, what Delete removes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/KivoHistoryMenus.h"
#include "app/KivoMessages.h"
#include "platform/paths.h"
#include "dochist_support.h"
#include "history_query.h"

using apptest::DocHost;
using apptest::QueryInt;
using dochist::Exec;

namespace {

// One second in the player's position units: 12 * S + 900000 is 12.9 s. Bookmark marks and lastpos
// are stored in whole seconds, section limits in these units.
constexpr int64_t S = 1000000;

// Follows item positions down from the frame's menu. {0, 1, 2} is the history list, {0, 1, 3} the
// bookmarks and {0, 1, 4} the saved sections; one more number picks the popup of a row.
KivoMenu* At(DocHost& h, std::initializer_list<int> path) {
    return KivoMenuAt(h.frame->GetKivoMenu(), path);
}

// The menu as the Menu button shows it: the whole update pass over "Main".
void ShowMenu(DocHost& h) {
    // This pass rebuilds the record lists, and the command ids refer to the rows of the last pass.
    // A test therefore changes the tables first, shows the menu next and runs a command last.
    h.frame->GetCommandRouter().UpdatePopup(h.frame->GetKivoMenu()->GetSubMenuShared(0));
}

// A null popup gives an empty list, so a wrong path shows up as a failed comparison and not as a
// crash.
std::vector<std::wstring> Labels(KivoMenu* popup) {
    std::vector<std::wstring> labels;
    for (int i = 0; popup && i < popup->GetMenuItemCount(); ++i) labels.push_back(popup->GetMenuString(i));
    return labels;
}

// The folder comes without its trailing slash, so a file at the root gives an empty string;
// KivoRecordPath puts the slash back.
std::wstring Folder(const std::wstring& path) {
    return path.substr(0, path.rfind(L'/'));
}

std::wstring Name(const std::wstring& path) {
    return path.substr(path.rfind(L'/') + 1);
}

// Name and folder go into separate columns, and seconds is the mark. Returns the largest idx,
// which is the new row's as long as idx grows with each insert.
int AddBookmark(DocHost& h, const std::wstring& name, const std::wstring& path, int seconds) {
    h.store.Execute(kphist::kInsertBookmark, {name, Name(path), Folder(path), seconds});
    return QueryInt(h.store, L"select max(idx) from bookmark;");
}

TEST(HistoryMenu, ListsTheNewestTwentyExistingFilesOnce) {
    DocHost h;
    std::vector<std::wstring> existing;
    // Makes 25 files that exist and 25 rows whose files do not, in turn, so a limit of twenty
    // applied before the existence check would list only about half of them.
    for (int i = 0; i < 25; ++i) {
        const std::wstring path = h.File("clip" + std::to_string(i) + ".mkv");
        existing.push_back(path);
        h.store.AddPlayHistory(path, 60 * S);
        // Rows of deleted files between them take no place.
        h.store.AddPlayHistory(h.home.dir().wpath() + L"/gone/missing" + std::to_wstring(i) + L".mkv", 60 * S);
    }
    h.store.AddPlayHistory(existing[3], 60 * S);  // opened twice: one row, now the newest
    EXPECT_EQ(At(h, {0, 1, 2})->GetMenuItemID(0), 57601u);  // the placeholder until the first show

    ShowMenu(h);
    // clip3 comes first because it was opened last, then clip24 down to clip6 make up the other
    // 19.
    std::vector<std::wstring> expected = {L"clip3.mkv"};
    for (int i = 24; expected.size() < 20; --i)
        if (i != 3) expected.push_back(L"clip" + std::to_wstring(i) + L".mkv");
    EXPECT_EQ(Labels(At(h, {0, 1, 2})), expected);
    ASSERT_EQ(h.doc->GetHistoryRecords().size(), 20u);
    // Each row is a popup with Play and Delete at its place.
    KivoMenu* row = At(h, {0, 1, 2, 19});
    ASSERT_NE(row, nullptr);
    // Play ids start at 12224 and Delete ids at 12245, each plus the row number, so row 19 has
    // 12243 and 12264.
    EXPECT_EQ(row->GetMenuItemID(0), 12224u + 19);
    EXPECT_EQ(row->GetMenuString(0), L"Play");
    EXPECT_EQ(row->GetMenuItemID(1), 12245u + 19);
    EXPECT_EQ(row->GetMenuString(1), L"Delete");

    // Delete, and the next show no longer lists it.
    ASSERT_TRUE(Exec(h, 12245));
    // Row 0 was clip3.mkv, which had been added twice; no row of it may be left.
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from playHistory where filename = 'clip3.mkv';"), 0);
    ShowMenu(h);
    EXPECT_EQ(At(h, {0, 1, 2})->GetMenuString(0), L"clip24.mkv");
    // An id past the records does nothing.
    EXPECT_TRUE(Exec(h, 12244));
    // 12244 would be row 20, while the rows end at 19. The command still counts as handled, but
    // nothing is opened.
    EXPECT_EQ(h.fake->opens, 0);
}

// A remembered position is used only when it is positive and the file was not played to its end.
// The fake player records each seek, so the lists compare both the number of seeks and their
// targets.
TEST(HistoryMenu, PlayOpensAtTheRowsPositionWithOneSeek) {
    struct Row {
        const char* name;
        int lastpos, finish;
        std::vector<int64_t> seeks;
    } rows[] = {
        {"remembered position", 40, 0, {40 * S}},
        {"played to the end", 40, 1, {}},
        {"from the start", 0, 0, {}},
        {"negative", -5, 0, {}},
    };
    for (const Row& r : rows) {
        // A new host for each row, so seeks and history of one case cannot reach the next.
        DocHost h({{"SavePlayPosition", "1"}});
        const std::wstring clip = h.File("clip.mkv");
        const int row = h.store.AddPlayHistory(clip, 100 * S);
        // Written before ShowMenu, so the row is in its final state when the menu reads it.
        h.store.Execute(L"update playHistory set lastpos = ?, finish = ? where idx = ?;", {r.lastpos, r.finish, row});
        ShowMenu(h);
        ASSERT_TRUE(Exec(h, 12224)) << r.name;
        EXPECT_EQ(h.fake->openedPath, clip) << r.name;
        EXPECT_EQ(h.fake->seeks, r.seeks) << r.name;
        EXPECT_EQ(h.doc->GetPathName(), clip) << r.name;
    }
}

TEST(HistoryMenu, PlayOfAFileThatIsGoneLeavesThePlayingFileAlone) {
    DocHost h;
    const std::wstring clip = h.File("clip.mkv");
    const std::wstring playing = h.File("playing.mkv");
    h.store.AddPlayHistory(clip, 100 * S);
    // The menu is built while the clip still exists. Built after the removal below it would leave
    // the file out, and there would be no row to play.
    ShowMenu(h);
    ASSERT_TRUE(h.doc->OnOpenDocumentW(playing));
    // The generation is compared after the failed Play: an unchanged value shows that the engine
    // was not restarted for the missing file.
    const uint32_t generation = h.doc->GetEngine()->GetGeneration();
    std::filesystem::remove(std::filesystem::path(plat::ToFsPath(clip)));
    // Drops seeks made by opening the other file, so only those of the failed Play would be found.
    h.fake->seeks.clear();
    ASSERT_TRUE(Exec(h, 12224));
    EXPECT_EQ(h.view->GetOsdLine(0), L"Cannot play the file.");
    ASSERT_NE(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.doc->GetEngine()->GetGeneration(), generation);
    EXPECT_TRUE(h.fake->seeks.empty());
}

TEST(BookmarkMenu, ListsTheNewestTwentyWithEscapedAndShortenedLabels) {
    DocHost h;
    const std::wstring clip = h.File("clip.mkv");
    // 19 marks and the two below make 21, one more than the menu lists.
    for (int i = 0; i < 19; ++i) AddBookmark(h, L"mark " + std::to_wstring(i), clip, i);
    const std::wstring tricky = L"it's \"a\" & b; -- 100% \t x";
    const std::wstring huge(2000, L'n');
    AddBookmark(h, tricky, clip, 19);
    AddBookmark(h, huge + L"end", clip, 20);
    ShowMenu(h);
    std::vector<std::wstring> labels = Labels(At(h, {0, 1, 3}));
    ASSERT_EQ(labels.size(), 20u);
    // Longer than 80 characters: shortened in the middle.
    EXPECT_EQ(labels[0], std::wstring(39, L'n') + L"\u2026" + std::wstring(37, L'n') + L"end");
    // A single & would mark a shortcut letter in a menu, so it is doubled. A tab would start the
    // accelerator text, so it becomes a space, which gives three in a row here.
    EXPECT_EQ(labels[1], L"it's \"a\" && b; -- 100%   x");
    EXPECT_EQ(labels[19], L"mark 1");  // "mark 0" is the 21st
    ASSERT_EQ(h.frame->GetBookmarkRecords().size(), 20u);
    // Only the label is shortened or escaped; the record keeps the stored name, which later
    // commands can rely on.
    EXPECT_EQ(h.frame->GetBookmarkRecords()[0].name, huge + L"end");  // whole
    EXPECT_EQ(h.frame->GetBookmarkRecords()[1].name, tricky);
    EXPECT_EQ(At(h, {0, 1, 3, 0})->GetMenuItemID(0), 12024u);
    EXPECT_EQ(At(h, {0, 1, 3, 0})->GetMenuItemID(1), 12124u);
    // The tables are untouched by the names.
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from bookmark;"), 21);
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from playHistory;"), 0);

    // Bookmarks use 12024 for Play and 12124 for Delete, plus the row. Row 1 is the name with
    // quotes and a semicolon, and only that row may go.
    ASSERT_TRUE(Exec(h, 12124 + 1));
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from bookmark where bookmarkName = ?;", {tricky}), 0);
    ShowMenu(h);
    // With row 1 deleted, the long name stays at 0 and "mark 18" moves up to 1.
    EXPECT_EQ(Labels(At(h, {0, 1, 3}))[1], L"mark 18");
}

TEST(BookmarkMenu, AddAsksStoresAndTellsTheResult) {
    DocHost h;
    dochist::ScriptedText prompt(dochist::Accept);
    ASSERT_TRUE(Exec(h, 33013));  // nothing plays: nothing asked
    EXPECT_TRUE(prompt.presets.empty());

    const std::wstring clip = h.File("it's a clip.mkv");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    h.fake->position = 12 * S + 900000;  // 12.9 s is mark 12
    ASSERT_TRUE(Exec(h, 33013));
    ASSERT_EQ(prompt.presets.size(), 1u);
    EXPECT_EQ(prompt.titles[0], L"Input the name of bookmark");
    // The suggested name is the file name and the mark in whole seconds, cut off and not rounded:
    // 12.9 s gives 12.
    EXPECT_EQ(prompt.presets[0], L"it's a clip.mkv - 12");
    EXPECT_EQ(QueryInt(h.store,
                       L"select markpos from bookmark where bookmarkName = ? and filename = ? and path = ?;",
                       {L"it's a clip.mkv - 12", L"it's a clip.mkv", Folder(clip)}),
              12);
    EXPECT_EQ(h.view->GetOsdLine(0), L"Saved the file name and the current play time");

    // Cancel stores nothing; an empty name is stored as it is.
    {
        dochist::ScriptedText cancel(dochist::Cancel);
        ASSERT_TRUE(Exec(h, 33013));
    }
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from bookmark;"), 1);
    {
        // An optional that holds an empty string is an answer, unlike a cancelled dialog.
        dochist::ScriptedText empty([](const std::wstring&) { return std::optional<std::wstring>(L""); });
        ASSERT_TRUE(Exec(h, 33013));
    }
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from bookmark where bookmarkName = '';"), 1);

    // The file ends under the dialog: what was taken before it is stored.
    {
        // The callback runs while the dialog is open and closes the player. The row can be right
        // only if file name and position were read before the question was asked.
        dochist::ScriptedText late([&](const std::wstring& preset) -> std::optional<std::wstring> {
            h.doc->CloseFFPlay();
            return L"late " + preset;
        });
        h.fake->position = 30 * S;
        ASSERT_TRUE(Exec(h, 33013));
    }
    EXPECT_EQ(QueryInt(h.store, L"select markpos from bookmark where bookmarkName = ? and filename = ?;",
                       {L"late it's a clip.mkv - 30", L"it's a clip.mkv"}),
              30);

    // No database: no success is claimed.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    h.store.Close();
    // Cleared because an earlier success text may still stand there; the message checked below
    // must come from this attempt.
    h.view->SetOsdLine(0, L"");
    ASSERT_TRUE(Exec(h, 33013));
    EXPECT_EQ(h.view->GetOsdLine(0), L"Cannot save to the database.");
}

TEST(BookmarkMenu, PlayOpensAtTheMarkWithOneSeek) {
    DocHost h({{"SavePlayPosition", "1"}});
    const std::wstring clip = h.File("clip.mkv");
    // The file is remembered at 40 s; the marks win.
    const int row = h.store.AddPlayHistory(clip, 100 * S);
    h.store.SavePlayPosition(row, 40, false);
    // The 40 s have to be in the table before the plays below, or these could not show that a mark
    // takes precedence over a remembered position.
    h.store.Flush();
    AddBookmark(h, L"at zero", clip, 0);
    AddBookmark(h, L"at twelve", clip, 12);
    ShowMenu(h);
    // Newest first, so row 0 is "at twelve" and row 1, played further down, is "at zero".
    ASSERT_TRUE(Exec(h, 12024));
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{12 * S}));
    EXPECT_EQ(h.view->GetOsdLine(0), L"Play and Delete the Saved File and Play Position");
    h.fake->seeks.clear();
    ASSERT_TRUE(Exec(h, 12025));
    // A mark of 0 means from the start. It causes no seek and does not fall back to the remembered
    // 40 s.
    EXPECT_TRUE(h.fake->seeks.empty());
    EXPECT_EQ(h.fake->openedPath, clip);

    // A mark of a file that is gone: listed, Play says so, nothing else happens, the row stays.
    const std::wstring gone = h.File("gone.mkv");
    AddBookmark(h, L"gone", gone, 5);
    std::filesystem::remove(std::filesystem::path(plat::ToFsPath(gone)));
    ShowMenu(h);
    ASSERT_EQ(Labels(At(h, {0, 1, 3}))[0], L"gone");
    // Taken while the clip from the last Play is still open; the same value afterwards shows that
    // it was left alone.
    const uint32_t generation = h.doc->GetEngine()->GetGeneration();
    h.fake->seeks.clear();
    ASSERT_TRUE(Exec(h, 12024));
    EXPECT_EQ(h.view->GetOsdLine(0), L"Cannot play the file.");
    EXPECT_EQ(h.doc->GetEngine()->GetGeneration(), generation);
    EXPECT_TRUE(h.fake->seeks.empty());
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from bookmark where bookmarkName = 'gone';"), 1);
}

TEST(BookmarkMenu, RecordsLiveUntilTheNextRebuild) {
    DocHost h;
    const std::wstring a = h.File("a.mkv"), b = h.File("b.mkv");
    AddBookmark(h, L"a", a, 1);
    ShowMenu(h);
    AddBookmark(h, L"b", b, 2);  // not listed yet: the ids still mean the last build's rows
    // Row 0 still means "a". Were the id looked up in the table again, the newer "b" would open.
    ASSERT_TRUE(Exec(h, 12024));
    EXPECT_EQ(h.fake->openedPath, a);
    EXPECT_TRUE(Exec(h, 12025));  // no second record yet
    // The count stays at 1, from the Play of "a": row 1 is past the single record, so that command
    // opens nothing.
    EXPECT_EQ(h.fake->opens, 1);
    ShowMenu(h);
    ASSERT_TRUE(Exec(h, 12024));
    EXPECT_EQ(h.fake->openedPath, b);

    // A copy, so the reset clears this record and leaves the frame's list as it is.
    KivoBookmarkRecord record = h.frame->GetBookmarkRecords()[0];
    h.frame->ResetBookmarkRecord(record);
    EXPECT_EQ(record.idx, 0);
    EXPECT_EQ(record.name, L"");
    EXPECT_EQ(record.fileName, L"");
    EXPECT_EQ(record.folder, L"");
    EXPECT_EQ(record.markpos, 0);
}

TEST(SectionMenu, SavedSectionPlaysItsRangeOnceAndEndsTheFile) {
    DocHost h;
    dochist::ScriptedText prompt(dochist::Accept);
    const std::wstring clip = h.File("clip.mkv");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    h.fake->position = 10 * S;
    // The three commands take the section's start from the current position, then its end, then
    // save it. The scripted prompt accepts the suggested name, which shows the range in seconds.
    ASSERT_TRUE(Exec(h, 33063));
    h.fake->position = 15 * S;
    ASSERT_TRUE(Exec(h, 33065));
    ASSERT_TRUE(Exec(h, 33069));
    // Closed so that the Play below has to open the file anew and set the section from the stored
    // row.
    h.doc->CloseFFPlay();

    ShowMenu(h);
    EXPECT_EQ(Labels(At(h, {0, 1, 4})), (std::vector<std::wstring>{L"clip.mkv - (10~15)"}));
    EXPECT_EQ(At(h, {0, 1, 4, 0})->GetMenuItemID(0), 12324u);
    EXPECT_EQ(At(h, {0, 1, 4, 0})->GetMenuItemID(1), 12345u);
    h.fake->seeks.clear();
    ASSERT_TRUE(Exec(h, 12324));
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{10 * S}));  // the open's one seek
    EXPECT_EQ(h.doc->m_nSectionStart, 10 * S);
    EXPECT_EQ(h.doc->m_nSectionEnd, 15 * S);
    // Without repeat, reaching the end closes the file; with it the section would start over.
    EXPECT_EQ(h.doc->m_bSectionRepeat, 0);
    h.fake->position = 15 * S;
    // The tick is called by hand with the position at the section's end, and Pump lets the
    // resulting events run before the engine is checked.
    h.view->OnTimer(ID_TIMER_PLAY_TICK);
    apptest::Pump();
    EXPECT_EQ(h.doc->GetEngine(), nullptr);

    ASSERT_TRUE(Exec(h, 12345));
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from playsection;"), 0);
    ShowMenu(h);
    EXPECT_EQ(At(h, {0, 1, 4})->GetMenuItemCount(), 0);
}

// A range is installed only if its start is not negative and its end lies after the start. An
// unusable range still opens the file, and a positive start is still sought: 9 s to 5 s seeks to 9
// s and then plays on without a section. -1 in both section fields means none is set.
TEST(SectionMenu, RangesThatWouldLoopAreNotInstalled) {
    struct Row {
        const char* name;
        int64_t start, end;
        int64_t seek;  // -1: none
        int64_t sectionStart, sectionEnd;
    } rows[] = {
        {"usable", 5 * S, 9 * S, 5 * S, 5 * S, 9 * S},
        {"end before start", 9 * S, 5 * S, 9 * S, -1, -1},
        {"end at start", 9 * S, 9 * S, 9 * S, -1, -1},
        {"negative start", -3 * S, 9 * S, -1, -1, -1},
        {"end 0 plays to the end", 5 * S, 0, 5 * S, -1, -1},
    };
    for (const Row& r : rows) {
        DocHost h;
        const std::wstring clip = h.File("clip.mkv");
        h.store.Execute(kphist::kInsertSection, {L"s", Name(clip), Folder(clip), r.start, r.end});
        ShowMenu(h);
        ASSERT_TRUE(Exec(h, 12324)) << r.name;
        ASSERT_NE(h.doc->GetEngine(), nullptr) << r.name;
        // A seek of -1 in the table stands for an empty list, not for a seek to -1.
        EXPECT_EQ(h.fake->seeks, r.seek < 0 ? std::vector<int64_t>{} : std::vector<int64_t>{r.seek}) << r.name;
        EXPECT_EQ(h.doc->m_nSectionStart, r.sectionStart) << r.name;
        EXPECT_EQ(h.doc->m_nSectionEnd, r.sectionEnd) << r.name;
    }
    // The play list's sections follow the same rule.
    DocHost h;
    // The arguments are start and end: 9 s to 5 s must leave no end set, while 5 s to 9 s below is
    // taken.
    h.doc->OnOpenDocumentWithoutListUpdate(h.File("clip.mkv"), 9 * S, 5 * S);
    ASSERT_NE(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.doc->m_nSectionEnd, -1);
    h.doc->OnOpenDocumentWithoutListUpdate(h.File("clip.mkv"), 5 * S, 9 * S);
    EXPECT_EQ(h.doc->m_nSectionEnd, 9 * S);
}

TEST(RecordMenus, WithoutADatabaseTheMenusAreEmpty) {
    DocHost h;
    // A row is stored before the database is closed, so the empty bookmark menu comes from the
    // closed store and not from an empty table.
    h.store.Execute(kphist::kInsertBookmark, {L"b", L"clip.mkv", h.home.dir().wpath(), 1});
    h.store.Close();
    ShowMenu(h);
    EXPECT_EQ(At(h, {0, 1, 2})->GetMenuItemCount(), 0);
    EXPECT_EQ(At(h, {0, 1, 3})->GetMenuItemCount(), 0);
    EXPECT_EQ(At(h, {0, 1, 4})->GetMenuItemCount(), 0);
    EXPECT_TRUE(Exec(h, 12024));  // nothing to play
    EXPECT_EQ(h.fake->opens, 0);
}

TEST(RecordMenus, LabelsAndPaths) {
    EXPECT_EQ(KivoRecordPath(L"/media/a b", L"c.mkv"), L"/media/a b/c.mkv");
    EXPECT_EQ(KivoRecordPath(L"", L"c.mkv"), L"/c.mkv");  // a file at the root
    // 80 characters are the limit and stay whole; shortening begins at 81.
    EXPECT_EQ(KivoRecordLabel(std::wstring(80, L'x')), std::wstring(80, L'x'));
    const std::wstring label = KivoRecordLabel(std::wstring(40, L'a') + L"&" + std::wstring(60, L'b'));
    // 40 + 1 + 60 is 101 characters. The first 39 and the last 40 are kept, so the & falls into
    // the part cut out and leaves no doubled one behind.
    EXPECT_EQ(label, std::wstring(39, L'a') + L"\u2026" + std::wstring(40, L'b'));
    EXPECT_EQ(KivoRecordIndex(12024, 12024, 3), 0);
    // Three records from 12024 on end at 12026, so 12027 is already out of range. Ids on either
    // side give -1.
    EXPECT_EQ(KivoRecordIndex(12027, 12024, 3), -1);
    EXPECT_EQ(KivoRecordIndex(12023, 12024, 3), -1);
}

}  // namespace
