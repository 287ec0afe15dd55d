// History lookups per second on a play history of 100,000 rows, through the wrapper (a fresh
// statement per call, as the player runs it) against a statement prepared once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "foundation/zvSqliteDB.h"
#include "platform/format.h"

namespace {

constexpr int kRows = 100000;
constexpr const wchar_t* kLookup =
    L"select lastpos from playHistory where filename = ? order by idx desc limit 1;";

const zvColumnDesc kPlayHistory[] = {
    {L"idx", 1, 1, 1, 0},      {L"filename", 0, 0, 0, 0},    {L"path", 0, 0, 0, 0},
    {L"playtime", 0, 0, 0, 0}, {L"runningtime", 1, 0, 0, 0}, {L"lastpos", 1, 0, 0, 0},
    {L"finish", 1, 0, 0, 0},
};

std::string g_folder;
std::wstring g_file;
zvSqliteDB g_db;

// Zero-padded to six digits, so 7 gives "Movie 000007.mkv". Filling and both lookups use it, which
// keeps the searched names identical to the stored ones.
std::wstring Name(int i) {
    return plat::Format(L"Movie %06d.mkv", i);
}

void Prepare() {
    // A non-empty folder name marks the database as filled, since the library may call a benchmark
    // function several times.
    if (!g_folder.empty()) return;
    char tmpl[] = "/tmp/kpbench-sqlite-XXXXXX";
    g_folder = ::mkdtemp(tmpl);
    g_file = plat::Utf8ToWide(g_folder) + L"/KivoPlayer.dat";
    g_db.Open(g_file);
    std::wstring create;
    g_db.BuildCreateTable(L"playHistory", kPlayHistory, 7, &create);
    g_db.Execute(create);
    // Without this index each lookup would have to scan the table for the name.
    g_db.Execute(L"create index playHistoryFileName on playHistory(filename);");
    // One transaction holds all the inserts; otherwise each of the 100,000 would commit on its
    // own.
    g_db.Execute(L"begin;");
    for (int i = 0; i < kRows; ++i) {
        g_db.Execute(
            L"insert into playHistory (filename, path, playtime, runningtime, lastpos, finish) "
            L"values (?, ?, ?, ?, ?, ?);",
            {Name(i), L"/home/user/Videos", L"2026-12-21 15:00:00", int64_t{5400000000}, i % 5400, 0});
    }
    // The reference benchmark opens a second connection, which sees the rows only after this
    // commit.
    g_db.Execute(L"commit;");
}

void BM_HistoryLookup(benchmark::State& state) {
    Prepare();
    int i = 0;
    for (auto _ : state) {
        int pos = 0;
        g_db.ExecuteInt(kLookup, {Name((i++ * 7919) % kRows)}, pos);
        benchmark::DoNotOptimize(pos);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HistoryLookup)->UseRealTime();

void BM_ReferencePreparedLookup(benchmark::State& state) {
    Prepare();
    sqlite3* db = nullptr;
    sqlite3_open(plat::WideToUtf8(g_file).c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = plat::WideToUtf8(kLookup);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    int i = 0;
    for (auto _ : state) {
        const std::string name = plat::WideToUtf8(Name((i++ * 7919) % kRows));
        // SQLITE_TRANSIENT makes SQLite copy the name. Parameters count from 1, result columns
        // from 0.
        sqlite3_bind_text(stmt, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        int pos = 0;
        if (sqlite3_step(stmt) == SQLITE_ROW) pos = sqlite3_column_int(stmt, 0);
        // A stepped statement must be reset before the next iteration can bind a new name.
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(pos);
    }
    // The statement goes first, because sqlite3_close refuses to close while one is still open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferencePreparedLookup)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // UseRealTime adds "/real_time" to the names, and the reporter matches them exactly. 12 us
    // against 8 us prints 1.50, meaning the wrapper is slower.
    const int rc = kpbench::RunWithRatios(
        argc, argv, {{"BM_HistoryLookup/real_time", "BM_ReferencePreparedLookup/real_time"}});
    g_db.Close();
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
    return rc;
}
