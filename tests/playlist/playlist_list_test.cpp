// The play list without a window: typing, rows, covered files, persistence, navigation and moves.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "playlist_fixture.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "zvFFMpeg/zvCueSheet.h"

using namespace pltest;

namespace {

TEST(PlayListRecord, IdsCountUpFromOneAndAreNeverReused) {
    const int next = PlayListItem::PeekNextId();
    // Alone in its process (as ctest runs it) the first record of the run is number 1.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ(next, 1);
    }
    int last = 0;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<PlayListItem>();
        EXPECT_EQ(item->id, next + i);
        EXPECT_GT(item->id, last);
        last = item->id;
    }
    EXPECT_EQ(PlayListItem::PeekNextId(), next + 3);
}

TEST(PlayListInsert, TypesAndRowTexts) {
    ListHost h;
    h.File("disc/a.flac");
    h.File("disc/b.wav");
    h.File("disc/album.cue", CueText("Best Of", {"a.flac", "b.wav"}, {"Opening", ""}));
    h.File("bare/x.wav");
    h.File("bare/untitled.cue", CueText("", {"x.wav"}, {""}));
    h.File("gone/missing.cue", CueText("Gone", {"nothing.wav"}, {"T"}));
    struct Case {
        std::wstring path;
        int type;  // 0: no row
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {h.Path("v/clip.MKV"), PlayListItem::kVideo, L"clip.MKV"},
        {h.Path("v/song.mp3"), PlayListItem::kAudio, L"song.mp3"},
        {h.Path("v/lossless.tak"), PlayListItem::kVideo, L"lossless.tak"},  // on both tables: video first
        {h.Path("v/ep01.ass"), 0, L""},                                       // a subtitle is never a row
        {h.Path("v/ep01.srt"), 0, L""},
        {h.Path("v/notes.txt"), 0, L""},
        {h.Path("v/noext"), 0, L""},
        {L"", 0, L""},
        {h.Path("gone/missing.cue"), 0, L""},  // no track with an existing media file
        {h.Path("disc/album.cue"), PlayListItem::kCueSheet, L"Best Of"},
        {h.Path("bare/untitled.cue"), PlayListItem::kCueSheet, L"untitled"},
        // Bytes of a name that are not UTF-8 show as U+FFFD; the record keeps the name's bytes.
        {plat::FromFsPath(plat::ToFsPath(h.Path("v/")) + "caf\xE9.mkv"), PlayListItem::kVideo, L"caf\uFFFD.mkv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.path));
        h.list.ClearList();
        h.list.InsertFileList({c.path});
        if (c.type == 0) {
            EXPECT_EQ(h.list.GetRowCount(), 0);
            EXPECT_EQ(h.list.GetRecordCount(), 0u);
            continue;
        }
        ASSERT_GE(h.list.GetRowCount(), 1);
        EXPECT_EQ(h.list.GetItemAt(0)->type, c.type);
        EXPECT_EQ(h.list.GetItemAt(0)->path, c.path);
        EXPECT_EQ(h.Texts()[0], c.text);
    }
    // The sheet's rows: title, then "%02d - " with the track's title or else its FILE name; each
    // track with its own media file, section in microseconds and number.
    h.list.ClearList();
    h.list.InsertFileList({h.Path("disc/album.cue")});
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"Best Of", L"01 - Opening", L"02 - b.wav"}));
    const PlayListItem* t2 = h.list.GetItemAt(2);
    EXPECT_EQ(t2->type, PlayListItem::kCueTrack);
    EXPECT_EQ(t2->path, h.Path("disc/b.wav"));
    EXPECT_EQ(t2->trackNumber, 2);
    EXPECT_EQ(t2->sheet, h.list.GetItemAt(0)->sheet);
    EXPECT_EQ(h.list.GetItemAt(0)->sheet, h.list.GetItemAt(0)->ownedSheet.get());
    EXPECT_EQ(h.control.GetParentItem(h.control.GetItemByIndex(2)), h.control.GetItemByIndex(0));
    EXPECT_EQ(h.control.GetItemStateByIndex(0, 0x6), 0x6u);
}

TEST(PlayListInsert, TrackSectionsAndMissingTracks) {
    ListHost h;
    h.File("one/image.flac");
    // Three tracks on one file, 0, 1 and 2 minutes in; the middle one's FILE is missing.
    h.File("one/album.cue",
           "FILE \"image.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n"
           "FILE \"lost.flac\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"Lost\"\n    INDEX 01 00:00:00\n"
           "FILE \"image.flac\" WAVE\n  TRACK 04 AUDIO\n    INDEX 01 02:00:00\n");
    h.list.InsertFileList({h.Path("one/album.cue")});
    ASSERT_EQ(h.list.GetRowCount(), 4);
    // The missing track was taken out of the sheet: the rows count the tracks that remain.
    EXPECT_EQ(h.Texts()[3], L"03 - image.flac");
    EXPECT_EQ(h.list.GetItemAt(1)->start, 0);
    EXPECT_EQ(h.list.GetItemAt(1)->end, 60000000);
    EXPECT_EQ(h.list.GetItemAt(2)->start, 60000000);
    EXPECT_EQ(h.list.GetItemAt(3)->start, 120000000);
    EXPECT_EQ(h.list.GetItemAt(3)->end, 0);
    EXPECT_EQ(h.list.GetItemAt(3)->trackNumber, 4);
}

TEST(PlayListInsert, CoveredFilesWithinOneBatchOnly) {
    ListHost h;
    const std::wstring clip = h.File("d/clip.mp4");
    const std::wstring flac = h.File("d/album.flac");
    const std::wstring tak = h.File("d/other.tak");
    const std::wstring cue = h.File("d/album.cue", CueText("Album", {"album.flac"}, {"A", "B"}));
    const std::wstring cue2 = h.File("d/other.cue", CueText("Other", {"other.tak"}, {"C"}));

    // One batch: the sheets' media files (audio and, for "tak", video) are dropped.
    h.list.InsertFileList({clip, flac, cue, tak, cue2});
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"clip.mp4", L"Album", L"01 - A", L"02 - B", L"Other", L"01 - C"}));

    // Two batches: the file keeps its own row.
    h.list.ClearList();
    h.list.InsertFileList({cue});
    h.list.InsertFileList({flac});
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"Album", L"01 - A", L"02 - B", L"album.flac"}));
}

TEST(PlayListStore, SaveWritesOneValuePerRowAndKeepsOtherNames) {
    ListHost h;
    const std::wstring a = h.File("s/a.mkv"), b = h.File("s/b.mp3");
    // A saved list longer than the new one, and a value of another name.
    zvRegWriteNumberedStrings(L"KivoPlayer", L"PlayList", {L"x", L"y", L"z", L"w"});
    zvRegWriteString(L"KivoPlayer", L"PlayList", L"Other", L"kept");
    h.list.InsertFileList({a, b});
    h.list.SaveList();

    plat::RegistryStore fresh(plat::UserRegistry()->File());  // the file as another instance reads it
    const std::wstring key = L"SOFTWARE\\Vantrel\\KivoPlayer\\PlayList";
    std::size_t count = 0;
    ASSERT_EQ(fresh.CountValues(key, &count), plat::ERROR_SUCCESS);
    EXPECT_EQ(count, 3u);
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::wstring n;
        fresh.EnumValueName(key, i, &n);
        names.push_back(n);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Other", L"0", L"1"}));
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(fresh.QueryValue(key, L"1", &type, &data), plat::ERROR_SUCCESS);
    EXPECT_EQ(type, plat::REG_SZ);
    std::string expected = plat::WideToUtf16LE(b);
    expected.append(2, '\0');
    EXPECT_EQ(data, expected);

    // An empty list leaves only the other name.
    h.list.ClearList();
    h.list.SaveList();
    EXPECT_EQ(h.Saved(), (std::vector<std::wstring>{L""}));  // n = 1 value ("Other"): "0" reads empty
    std::wstring other;
    zvRegReadString(L"KivoPlayer", L"PlayList", L"Other", L"", other, 16);
    EXPECT_EQ(other, L"kept");
}

TEST(PlayListStore, LoadAppendsInSavedOrderWithLongPathsAndStableSheets) {
    ListHost h;
    // A path of 600 characters: the Part's 512-character read would have dropped it.
    std::string deep = "long/";
    while (deep.size() < 560) deep += "folder-with-a-long-name/";
    const std::wstring longFile = h.File(deep + "clip.mkv");
    ASSERT_GT(longFile.size(), 600u);
    const std::wstring first = h.File("m/z-first.mp3");
    h.File("m/album.tak");
    const std::wstring cue = h.File("m/album.cue", CueText("Album", {"album.tak"}, {"A", "B", "C"}));
    h.list.InsertFileList({first, cue, longFile});
    h.list.SaveList();
    const std::vector<std::wstring> saved = h.Saved();
    ASSERT_EQ(saved.size(), 6u);  // file, sheet, three tracks, file
    EXPECT_EQ(saved[0], first);
    EXPECT_EQ(saved[1], cue);
    EXPECT_EQ(saved[2], h.Path("m/album.tak"));
    EXPECT_EQ(saved[5], longFile);

    // Three starts in a row: the sheet's tracks do not come back as rows of their own.
    const std::vector<std::wstring> rows = h.Texts();
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        h.list.ClearList();
        h.list.LoadList();
        EXPECT_EQ(h.Texts(), rows);
        h.list.SaveList();
        EXPECT_EQ(h.Saved(), saved);
    }
    // Loading appends to what is listed.
    h.list.LoadList();
    EXPECT_EQ(h.list.GetRowCount(), 2 * static_cast<int>(rows.size()));
}

TEST(PlayListNavigation, WalksTreeOrderPastSheetsAndCollapsedRows) {
    ListHost h;
    const std::wstring a = h.File("n/a.mkv"), z = h.File("n/z.mkv");
    h.File("n/t1.wav");
    h.File("n/t2.wav");
    const std::wstring cue = h.File("n/b.cue", CueText("Sheet", {"t1.wav", "t2.wav"}, {"One", "Two"}));
    h.list.InsertFileList({a, cue, z});
    ASSERT_EQ(h.list.GetRowCount(), 5);
    const int ia = h.list.GetItemAt(0)->id, sheet = h.list.GetItemAt(1)->id, t1 = h.list.GetItemAt(2)->id,
              t2 = h.list.GetItemAt(3)->id, iz = h.list.GetItemAt(4)->id;
    // Collapsed, the tracks leave the rows but not the walk.
    h.control.Expand(h.control.GetItemByIndex(1), TLE_COLLAPSE);
    ASSERT_EQ(h.list.GetRowCount(), 3);
    struct Case {
        int from;
        bool next, wrap;
        int expected;  // 0: null
    };
    const std::vector<Case> cases = {
        {ia, true, false, t1},    {t1, true, false, t2},  {t2, true, false, iz}, {iz, true, false, 0},
        {iz, true, true, ia},     {sheet, true, false, t1}, {t1, false, false, ia}, {ia, false, false, 0},
        {ia, false, true, iz},    {iz, false, false, t2}, {0, true, true, 0},    {999999, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.next ? " next" : " prev") << (c.wrap ? " wrap" : ""));
        const PlayListItem* r = c.next ? h.list.FindNextItem(c.from, c.wrap) : h.list.FindPrevItem(c.from, c.wrap);
        EXPECT_EQ(r ? r->id : 0, c.expected);
    }
    EXPECT_EQ(h.list.GetFirstPlayItem()->id, ia);

    // A released record is found no more, and navigation from it gives null.
    h.control.SelectItem(h.control.GetItemByIndex(0), 0, true);
    h.list.OnRemove();
    EXPECT_EQ(h.list.GetItemById(ia), nullptr);
    EXPECT_EQ(h.list.FindNextItem(ia, true), nullptr);
    EXPECT_EQ(h.list.GetFirstPlayItem()->id, t1);  // row 0 is the sheet: its first track

    // Selecting a track of a collapsed sheet shows it.
    EXPECT_EQ(h.list.SelectPlayItem(t2)->id, t2);
    EXPECT_EQ(h.SelectedRows(), (std::vector<int>{2}));
    EXPECT_EQ(h.list.SelectPlayItem(ia), nullptr);
    EXPECT_TRUE(h.SelectedRows().empty());
}

TEST(PlayListNavigation, SheetsWithoutTracksGiveNothing) {
    ListHost h;
    for (const char* name : {"p/one.cue", "p/two.cue"}) {
        h.File(name, CueText("S", {"absent.wav"}, {"T"}));
        auto sheet = std::make_unique<zvCueSheet>();
        sheet->Init();
        sheet->Load(h.Path(name));
        ASSERT_NE(h.list.InsertCueSheet(std::move(sheet)), nullptr);
    }
    ASSERT_EQ(h.list.GetRowCount(), 2);
    const int first = h.list.GetItemAt(0)->id;
    EXPECT_EQ(h.list.FindNextItem(first, true), nullptr);
    EXPECT_EQ(h.list.FindPrevItem(first, true), nullptr);
    EXPECT_EQ(h.list.GetFirstPlayItem(), nullptr);
    EXPECT_EQ(h.list.GetPlayPathAt(0), L"");
}

TEST(PlayListLookups, PathsByRow) {
    ListHost h;
    const std::wstring a = h.File("l/a.mkv"), b = h.File("l/b.mkv"), t = h.File("l/t.wav");
    const std::wstring cue = h.File("l/s.cue", CueText("S", {"t.wav"}, {"T"}));
    h.list.InsertFileList({cue, a, b});
    EXPECT_EQ(h.list.GetPlayPathAt(0), t);  // a sheet row opens its first track
    EXPECT_EQ(h.list.GetPlayPathAt(2), a);
    EXPECT_EQ(h.list.GetPlayPathAt(9), L"");
    EXPECT_EQ(h.list.GetNextPath(a, false), b);
    EXPECT_EQ(h.list.GetNextPath(b, false), L"");
    EXPECT_EQ(h.list.GetNextPath(b, true), cue);
    EXPECT_EQ(h.list.GetPrevPath(cue, true), b);
    EXPECT_EQ(h.list.GetPrevPath(L"/not/listed", true), L"");
    EXPECT_EQ(h.list.SelectItemByPath(b)->path, b);
    EXPECT_EQ(h.SelectedRows(), (std::vector<int>{3}));
    EXPECT_EQ(h.list.SelectItemByPath(L"B.mkv"), nullptr);  // case-sensitive, whole path
    EXPECT_TRUE(h.SelectedRows().empty());
    // ReplaceList sorts by full path and saves.
    EXPECT_EQ(h.list.ReplaceList({b, a}), 2);
    EXPECT_EQ(h.Saved(), (std::vector<std::wstring>{a, b}));
}

// Rows: f0, f1, sheet S (tracks s1, s2), f2. Each case selects rows, runs a command and gives the
// texts and the selected rows after it.
TEST(PlayListCommands, UpDownAndRemove) {
    struct Case {
        const char* name;
        std::vector<int> select;
        int command;  // 0 up, 1 down, 2 remove
        std::vector<std::wstring> texts;
        std::vector<int> selected;
    };
    const std::vector<std::wstring> base = {L"f0.mkv", L"f1.mkv", L"S", L"01 - s1", L"02 - s2", L"f2.mkv"};
    const std::vector<Case> cases = {
        {"row 0 stops Up", {0, 5}, 0, base, {0, 5}},
        {"rows 1 and 5 up", {1, 5}, 0, {L"f1.mkv", L"f0.mkv", L"f2.mkv", L"S", L"01 - s1", L"02 - s2"}, {0, 2}},
        {"a file moves past a whole sheet", {5}, 0,
         {L"f0.mkv", L"f1.mkv", L"f2.mkv", L"S", L"01 - s1", L"02 - s2"}, {2}},
        {"a sheet moves with its tracks", {2}, 0,
         {L"f0.mkv", L"S", L"01 - s1", L"02 - s2", L"f1.mkv", L"f2.mkv"}, {1}},
        {"a track stays in its sheet", {4}, 0, {L"f0.mkv", L"f1.mkv", L"S", L"02 - s2", L"01 - s1", L"f2.mkv"}, {3}},
        {"a first track does not leave", {3}, 0, base, {3}},
        {"last row stops Down", {5}, 1, base, {5}},
        {"rows 0 and 1 down", {0, 1}, 1, {L"S", L"01 - s1", L"02 - s2", L"f0.mkv", L"f1.mkv", L"f2.mkv"}, {3, 4}},
        {"a last track does not leave", {4}, 1, base, {4}},
        {"remove a track and its sheet", {2, 3}, 2, {L"f0.mkv", L"f1.mkv", L"f2.mkv"}, {}},
        {"remove files", {0, 5}, 2, {L"f1.mkv", L"S", L"01 - s1", L"02 - s2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListHost h;
        for (const char* f : {"c/f0.mkv", "c/f1.mkv", "c/f2.mkv", "c/s1.wav", "c/s2.wav"}) h.File(f);
        h.File("c/s.cue", CueText("S", {"s1.wav", "s2.wav"}, {"s1", "s2"}));
        h.list.InsertFileList({h.Path("c/f0.mkv"), h.Path("c/f1.mkv"), h.Path("c/s.cue"), h.Path("c/f2.mkv")});
        ASSERT_EQ(h.Texts(), base);
        std::map<std::wstring, int> idOfText;
        for (int i = 0; i < h.list.GetRowCount(); ++i) idOfText[base[i]] = h.list.GetItemAt(i)->id;
        for (int row : c.select) h.control.SelectItemByIndex(row);
        if (c.command == 0) h.list.OnMoveUp();
        if (c.command == 1) h.list.OnMoveDown();
        if (c.command == 2) h.list.OnRemove();
        EXPECT_EQ(h.Texts(), c.texts);
        EXPECT_EQ(h.SelectedRows(), c.selected);
        // Records travel with their rows, every row has a live record and nothing else does, and
        // the saved list follows the rows.
        EXPECT_EQ(h.list.GetRecordCount(), static_cast<std::size_t>(h.list.GetRowCount()));
        std::vector<std::wstring> paths;
        for (int i = 0; i < h.list.GetRowCount(); ++i) {
            const PlayListItem* item = h.list.GetItemAt(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->id, idOfText[h.Texts()[i]]);
            paths.push_back(item->path);
        }
        EXPECT_EQ(h.Saved(), paths);
    }
}

TEST(PlayListCommands, MoveItemChangesPlacesWithThePreviousSibling) {
    ListHost h;
    h.list.InsertFileList({h.File("m/a.mkv"), h.File("m/b.mkv"), h.File("m/c.mkv")});
    EXPECT_TRUE(h.list.MoveItem(2, 1));
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"a.mkv", L"c.mkv", L"b.mkv"}));
    EXPECT_TRUE(h.list.MoveItem(0, 1));  // the larger row moves
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"c.mkv", L"a.mkv", L"b.mkv"}));
    EXPECT_FALSE(h.list.MoveItem(0, 0));
    EXPECT_FALSE(h.list.MoveItem(5, 4));
}

TEST(PlayListCommands, DoubleClickOpensTheRecordsOwnFile) {
    ListHost h;
    const std::wstring clip = h.File("d/clip.mkv");
    h.File("d/one.wav");
    const std::wstring two = h.File("d/two.wav");
    h.File("d/s.cue",
           "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
           "FILE \"two.wav\" WAVE\n  TRACK 05 AUDIO\n    INDEX 01 00:10:00\n");
    h.list.InsertFileList({clip, h.Path("d/s.cue")});
    std::vector<std::wstring> opened;
    std::vector<int64_t> starts;
    std::vector<int> current;
    h.list.SetOpener([&](const PlayListItem& item) {
        opened.push_back(item.GetPlayPath());
        starts.push_back(item.start);
    });
    h.list.SetCurrentItemSink([&](int id) { current.push_back(id); });

    h.list.OnDblClkFileList(h.control.GetItemByIndex(3));  // the track numbered 5: its own file
    h.list.OnDblClkFileList(h.control.GetItemByIndex(1));  // the sheet: its first track
    h.list.OnDblClkFileList(h.control.GetItemByIndex(0));
    h.list.OnDblClkFileList(nullptr);
    EXPECT_EQ(opened, (std::vector<std::wstring>{two, h.Path("d/one.wav"), clip}));
    EXPECT_EQ(starts, (std::vector<int64_t>{10000000, 0, 0}));
    EXPECT_EQ(current, (std::vector<int>{h.list.GetItemAt(3)->id, h.list.GetItemAt(2)->id, h.list.GetItemAt(0)->id}));
}

TEST(PlayListPaths, ComparePathsIsOrdinalOnWholePaths) {
    struct Case {
        std::wstring a, b;
        int expected;
    };
    const std::vector<Case> cases = {
        {L"/m/a.mkv", L"/m/b.mkv", -1},
        {L"/m/B.mkv", L"/m/a.mkv", -1},  // case-sensitive: upper case first
        {L"/m/a.mkv", L"/m/a.mkv", 0},
        {L"/m/a", L"/m/a.mkv", -1},
        {L"/m/sub/z.mkv", L"/m/sub.mkv", 1},  // '.' (0x2E) sorts before '/' (0x2F)
        {L"/m/\u00e9.mkv", L"/m/z.mkv", 1},   // by code point, no locale
        {L"/m/\U0001F600.mkv", L"/m/\uFFFF.mkv", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.a + L" vs " + c.b));
        const int expected = c.expected;
        EXPECT_EQ(ComparePaths(c.a, c.b), expected);
        EXPECT_EQ(ComparePaths(c.b, c.a), -expected);
        EXPECT_EQ(ComparePathsDescending(c.a, c.b), -expected);
    }
    std::vector<std::wstring> paths = {L"/d/sub/a.mkv", L"/d/b.mkv", L"/d/a.mkv", L"/d/sub.mkv", L"/d/Z.mkv"};
    SortPaths(paths);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/d/Z.mkv", L"/d/a.mkv", L"/d/b.mkv", L"/d/sub.mkv", L"/d/sub/a.mkv"}));
}

}  // namespace
