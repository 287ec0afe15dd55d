// The history database: its shape, its statements and the ordered position writer.
#include <gtest/gtest.h>

#include <thread>

#include "app/KivoHistory.h"
#include "common/test_support.h"
#include "history_query.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

struct Store {
    kptest::TempDir dir;
    std::wstring path = dir.wpath() + L"/KivoPlayer.dat";
    CKivoHistoryStore store;
    Store() { EXPECT_TRUE(store.Open(path)); }

    int Int(const std::wstring& sql, const zvSqliteParams& params = {}) {
        return apptest::QueryInt(store, sql, params);
    }
};

TEST(HistoryStore, FreshFileHasItsTablesIndexAndVersionRow) {
    kptest::TempHome home;
    const std::wstring path = CKivoHistoryStore::DefaultPath();
    EXPECT_EQ(path, plat::DocumentsFolder() + L"/KivoPlayer/KivoPlayer.dat");
    CKivoHistoryStore store;
    ASSERT_TRUE(store.Open(path));
    std::vector<std::wstring> names;
    store.Execute(L"select name from sqlite_master order by name;", {},
                  [&](int, int, zvSqliteField* f, void*) {
                      names.push_back(f[0].ToText().value_or(L""));
                      return 1;
                  });
    for (const wchar_t* want : {L"appInfo", L"bookmark", L"playHistory", L"playHistoryFileName", L"playList",
                                L"playlistname", L"playsection"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << plat::WideToUtf8(want);
    EXPECT_EQ(apptest::QueryInt(store, L"select intvalue from appInfo where charvalue = ?;", {L"dbversion"}),
              1000);
}

TEST(HistoryStore, LostIndexIsMadeAgainAtOpen) {
    Store s;
    s.store.Execute(L"drop index playHistoryFileName;");
    s.store.Close();
    CKivoHistoryStore again;
    ASSERT_TRUE(again.Open(s.path));
    EXPECT_EQ(apptest::QueryInt(again, L"select count(*) from sqlite_master where name = ?;",
                                {L"playHistoryFileName"}),
              1);
}

TEST(HistoryStore, OneRowPerFileNameWithItsOwnId) {
    Store s;
    const int first = s.store.AddPlayHistory(L"/a/one/it's here.mp4", 5000000);
    const int other = s.store.AddPlayHistory(L"/a/other.mkv", 1);
    const int second = s.store.AddPlayHistory(L"/b/two/it's here.mp4", 7000000);
    EXPECT_GT(first, 0);
    EXPECT_NE(second, first);
    EXPECT_NE(other, second);
    EXPECT_EQ(s.Int(L"select count(*) from playHistory where filename = ?;", {L"it's here.mp4"}), 1);
    EXPECT_EQ(s.Int(L"select idx from playHistory where filename = ?;", {L"it's here.mp4"}), second);
    EXPECT_EQ(s.Int(L"select runningtime from playHistory where idx = ?;", {second}), 7000000);
    std::wstring folder;
    s.store.Execute(L"select path from playHistory where idx = ?;", {second},
                    [&](int, int, zvSqliteField* f, void*) {
                        folder = f[0].ToText().value_or(L"");
                        return 0;
                    });
    EXPECT_EQ(folder, L"/b/two");
    // The deleted row's id is not handed out again while the table keeps rows above it.
    EXPECT_EQ(s.Int(L"select count(*) from playHistory;"), 2);
}

TEST(HistoryStore, FinishedFilesResumeFromTheStart) {
    Store s;
    const int row = s.store.AddPlayHistory(L"/m/film.mkv", 100);
    s.store.SavePlayPosition(row, 42, false);
    s.store.Flush();
    EXPECT_EQ(s.store.GetLastPlayPosition(L"film.mkv"), 42);
    s.store.SavePlayPosition(row, 0, true);
    s.store.Flush();
    EXPECT_EQ(s.Int(L"select lastpos from playHistory where idx = ?;", {row}), 42);
    EXPECT_EQ(s.store.GetLastPlayPosition(L"film.mkv"), 0);
    EXPECT_EQ(s.store.GetLastPlayPosition(L"unknown.mkv"), 0);
}

TEST(HistoryStore, ResetFindsTheRowOfItsFolderEvenWithoutExtension) {
    Store s;
    const int plain = s.store.AddPlayHistory(L"/m/README", 100);
    const int film = s.store.AddPlayHistory(L"/m/film.mkv", 100);
    s.store.SavePlayPosition(plain, 10, false);
    s.store.SavePlayPosition(film, 0, true);
    s.store.Flush();
    s.store.ResetPlayPosition(L"/m/README");
    s.store.ResetPlayPosition(L"/elsewhere/film.mkv");  // another folder: not this row
    EXPECT_EQ(s.Int(L"select lastpos from playHistory where idx = ?;", {plain}), 0);
    EXPECT_EQ(s.Int(L"select finish from playHistory where idx = ?;", {film}), 1);
    s.store.ResetPlayPosition(L"/m/film.mkv");
    EXPECT_EQ(s.Int(L"select finish from playHistory where idx = ?;", {film}), 0);
}

TEST(HistoryStore, SavesAreAppliedInOrderAndServedBeforeClose) {
    Store s;
    const int row = s.store.AddPlayHistory(L"/m/film.mkv", 100);
    // Saves made from several threads each stay in the order of their thread; the last one wins.
    std::thread other([&] {
        for (int i = 1; i <= 200; ++i) s.store.SavePlayPosition(row + 1000, i, false);
    });
    for (int i = 1; i <= 500; ++i) s.store.SavePlayPosition(row, i, false);
    other.join();
    s.store.Close();
    CKivoHistoryStore again;
    ASSERT_TRUE(again.Open(s.path));
    EXPECT_EQ(again.GetLastPlayPosition(L"film.mkv"), 500);
    // Nothing is queued after the close.
    s.store.SavePlayPosition(row, 7, false);
    EXPECT_EQ(again.GetLastPlayPosition(L"film.mkv"), 500);
}

TEST(HistoryStore, UnopenedStoreDoesNothing) {
    kptest::TempDir dir;
    CKivoHistoryStore store;
    EXPECT_FALSE(store.Open(dir.wpath() + L"/missing/folder/x.dat"));
    EXPECT_EQ(store.AddPlayHistory(L"/m/a.mp4", 1), -1);
    EXPECT_EQ(store.GetLastPlayPosition(L"a.mp4"), 0);
    store.SavePlayPosition(1, 5, false);
    store.Flush();
}

}  // namespace
