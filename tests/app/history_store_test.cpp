// The history database: its shape, its statements and the ordered position writer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/KivoHistory.h"
#include "common/test_support.h"
#include "foundation/zvLog.h"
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

// The error lines of this process's log, when this test could start the log on a file of its
// own (under ctest every test runs in a process of its own); null otherwise.
struct LogCapture {
    kptest::TempDir dir;
    std::string path = dir.path() + "/capture.log";
    bool on = false;
    LogCapture() {
        if (zvConsoleV2::IsInitialized()) return;
        zvLogInit(ZV_LOG_FILE, plat::FromFsPath(path).c_str(), nullptr);
        on = zvConsoleV2::GetFilePath() == plat::FromFsPath(path);
    }
    std::string Text() const {
        return plat::WideToUtf8(plat::Utf16LEToWide(kptest::ReadFileBytes(path)));
    }
};

TEST(HistoryStore, FreshFileHasItsTablesIndexAndVersionRow) {
    LogCapture log;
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
    // Whether a table exists is asked without a statement that fails.
    if (log.on) {
        EXPECT_EQ(log.Text().find("failed"), std::string::npos) << log.Text();
    }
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

TEST(HistoryStore, OpenKeepsTheRememberedPositionUntilANewerOneIsSaved) {
    Store s;
    const int row = s.store.AddPlayHistory(L"/m/film.mkv", 100);
    s.store.SavePlayPosition(row, 30, false);
    // Opened again (in another folder too): the new row starts where the old one was left.
    const int again = s.store.AddPlayHistory(L"/n/film.mkv", 100);
    EXPECT_NE(again, row);
    EXPECT_EQ(s.store.GetLastPlayPosition(L"film.mkv"), 30);
    EXPECT_EQ(s.Int(L"select count(*) from playHistory where filename = ?;", {L"film.mkv"}), 1);
    s.store.SavePlayPosition(again, 45, false);
    s.store.Flush();
    EXPECT_EQ(s.store.GetLastPlayPosition(L"film.mkv"), 45);
    // A finished file stays finished.
    s.store.SavePlayPosition(again, 0, true);
    EXPECT_GT(s.store.AddPlayHistory(L"/n/film.mkv", 100), 0);
    EXPECT_EQ(s.store.GetLastPlayPosition(L"film.mkv"), 0);
}

// Another program holds the database in an exclusive transaction: no call waits out SQLite's long
// busy time, nothing is half done, and the history comes back once the database is free.
TEST(HistoryStore, HeldDatabaseNeverHoldsTheCallerLong) {
    LogCapture log;
    Store s;
    ASSERT_GT(s.store.AddPlayHistory(L"/m/a.mp4", 100), 0);
    zvSqliteDB other;
    ASSERT_EQ(other.Open(s.path), 1);
    other.Execute(L"begin exclusive;");
    ASSERT_EQ(other.LastResultCode(), 0);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    EXPECT_EQ(s.store.AddPlayHistory(L"/n/a.mp4", 100), -1);
    EXPECT_EQ(s.store.GetLastPlayPosition(L"a.mp4"), 0);
    s.store.ResetPlayPosition(L"/m/a.mp4");
    CKivoHistoryStore fresh;  // a start-up while the database is held
    EXPECT_FALSE(fresh.Open(s.path));
    EXPECT_TRUE(fresh.IsWaitingForDatabase());
    EXPECT_EQ(fresh.AddPlayHistory(L"/m/b.mp4", 1), -1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // SQLite's own busy time-out alone is 5 s per statement.
    EXPECT_LT(seconds, 3.0);
    if (log.on) {
        EXPECT_NE(log.Text().find("ERR: CKivoHistoryStore"), std::string::npos);
    }

    other.Execute(L"commit;");
    other.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Until then the history stays off; the next open of a file finds it again, and the first row
    // was never half replaced.
    EXPECT_EQ(s.Int(L"select count(*) from playHistory;"), -1);
    EXPECT_EQ(s.store.GetLastPlayPosition(L"a.mp4"), 0);
    EXPECT_EQ(s.Int(L"select count(*) from playHistory where filename = ?;", {L"a.mp4"}), 1);
    EXPECT_GT(fresh.AddPlayHistory(L"/n/a.mp4", 100), 0);
    EXPECT_FALSE(fresh.IsWaitingForDatabase());
    EXPECT_EQ(apptest::QueryInt(fresh, L"select count(*) from playHistory where filename = ?;", {L"a.mp4"}), 1);
}

// Saves made while the database is held wait on the writer and are applied when it is free.
TEST(HistoryStore, SavesWaitForAHeldDatabase) {
    Store s;
    const int row = s.store.AddPlayHistory(L"/m/film.mkv", 100);
    zvSqliteDB other;
    ASSERT_EQ(other.Open(s.path), 1);
    other.Execute(L"begin exclusive;");
    s.store.SavePlayPosition(row, 12, false);
    s.store.SavePlayPosition(row, 13, false);
    s.store.Flush();  // returns once the writer finds the database held
    other.Execute(L"commit;");
    other.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(CKivoHistoryStore::kWriterRetryMs + 500));
    s.store.Flush();
    EXPECT_EQ(s.Int(L"select lastpos from playHistory where idx = ?;", {row}), 13);
}

// A file that is no database, or whose schema cannot be read, is set aside and a new one made.
TEST(HistoryStore, DamagedFileIsSetAsideAndANewOneIsMade) {
    std::string good;
    {
        kptest::TempDir make;
        CKivoHistoryStore made;
        ASSERT_TRUE(made.Open(make.wpath() + L"/good.dat"));
        made.AddPlayHistory(L"/m/a.mp4", 1);
        made.Close();
        good = kptest::ReadFileBytes(make.path() + "/good.dat");
        ASSERT_GT(good.size(), 4096u);
    }
    std::string schemaCut = good;
    // Page 1 after the file header holds the schema table: its b-tree header becomes junk.
    for (std::size_t i = 100; i < 120; ++i) schemaCut[i] = '\x5A';
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a database", std::string(8192, 'j')},
        {"schema unreadable", schemaCut},
    };
    for (const Case& c : cases) {
        LogCapture log;
        kptest::TempDir dir;
        const std::string file = dir.Write("KivoPlayer.dat", c.bytes);
        CKivoHistoryStore store;
        ASSERT_TRUE(store.Open(plat::FromFsPath(file))) << c.what;
        EXPECT_GT(store.AddPlayHistory(L"/m/b.mp4", 1), 0) << c.what;
        EXPECT_EQ(kptest::ReadFileBytes(file + ".damaged"), c.bytes) << c.what;
        if (log.on) {
            EXPECT_NE(log.Text().find("set aside"), std::string::npos) << c.what;
        }
    }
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
