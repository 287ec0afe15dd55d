/*
 * Drives a zvSqliteDB against a real database file in a temporary folder and checks return values,
 * delivered fields and what is left on disk. The fixture opens the connection first; statements
 * then go through Execute, which hands rows to a callback, or through the ExecuteInt, ExecuteFloat
 * and ExecuteText forms, which write a value into a caller's variable. The schema tests describe
 * wanted tables as zvColumnDesc arrays, let CheckSchema rebuild a table that does not fit, and
 * compare the create text before and after. The threaded tests share the fixture's connection or
 * open a second one on the same path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "foundation/zvSqliteDB.h"
#include "platform/format.h"

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

class SqliteTest : public ::testing::Test {
  protected:
    // ASSERT rather than EXPECT: a fatal failure in SetUp makes gtest skip the test body, so no
    // test runs its statements on a connection that never opened.
    void SetUp() override { ASSERT_EQ(db.Open(path()), 1); }
    std::wstring path() const { return dir.wpath() + L"/KivoPlayer.dat"; }

    // Every row of a query as texts ("<null>" for a null value).
    Rows Query(const std::wstring& sql, const zvSqliteParams& params = {}) {
        Rows rows;
        // Returning 1 from the callback asks for the next row; a 0 would end the query early and
        // leave rows incomplete.
        db.Execute(sql, params, [&rows](int, int columns, zvSqliteField* fields, void*) {
            std::vector<std::wstring> row;
            // ToText yields an empty optional for a null value. The marker keeps null apart from
            // an empty text, which the migration cases depend on.
            for (int i = 0; i < columns; ++i) row.push_back(fields[i].ToText().value_or(L"<null>"));
            rows.push_back(std::move(row));
            return 1;
        });
        return rows;
    }
    std::wstring CreateText(const std::wstring& table) {
        std::wstring sql;
        // sqlite_master keeps the create statement as text, so comparing two results of this
        // helper shows whether a table was rebuilt, even when its rows look the same.
        db.ExecuteText(L"select sql from sqlite_master where name = ?;", {table}, sql, 4096);
        return sql;
    }

    // Members are destroyed in reverse order, so db goes before dir and the connection does not
    // outlive the object that owns its folder. Keep this order.
    kptest::TempDir dir;
    zvSqliteDB db;
};

TEST_F(SqliteTest, FieldsCarryTypeSizeAndData) {
    // Column n has no declared type on purpose: it receives the null, and its TypeName is not
    // checked below.
    db.Execute(L"create table t (i integer, r real, s text, b blob, n);");
    // The blob literal holds the bytes 41 00 42 00, which read as little-endian 16-bit characters
    // are "AB". The integer lies outside the 32-bit range, so a value narrowed to int on the way
    // in or out would show up.
    db.Execute(L"insert into t values (?, ?, ?, x'41004200', ?);",
               {int64_t{-9000000000}, 2.5, L"abc", nullptr});
    struct Seen {
        std::wstring name;
        int type, size;
        std::vector<unsigned char> bytes;
        std::optional<std::wstring> text;
        std::wstring typeName;
    };
    // Its address is also passed as the user pointer of Execute, and the callback checks that the
    // same pointer comes back.
    std::vector<Seen> seen;
    int64_t asInt = 0;
    double asDouble = 0;
    const int rows = db.Execute(
        L"select * from t;", {},
        [&](int row, int columns, zvSqliteField* f, void* user) {
            EXPECT_EQ(row, 1);
            EXPECT_EQ(columns, 5);
            EXPECT_EQ(user, &seen);
            for (int i = 0; i < columns; ++i) {
                // GetData is null for a null value, whose Size is -1. The pointer is therefore
                // tested before it is used as a range, otherwise p + Size() would build an invalid
                // vector.
                const auto* p = static_cast<const unsigned char*>(f[i].GetData());
                seen.push_back(
                    {f[i].Name(), f[i].Type(), f[i].Size(),
                     p ? std::vector<unsigned char>(p, p + f[i].Size()) : std::vector<unsigned char>(),
                     f[i].ToText(), f[i].TypeName()});
            }
            asInt = f[0].AsInt64();
            asDouble = f[1].AsDouble();
            return 1;
        },
        &seen);
    ASSERT_EQ(rows, 1);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].name, L"i");
    // Type codes seen here are 1 integer, 2 real, 3 text, 4 blob and 5 null. Integer and real
    // values both report 8 bytes, whatever their magnitude.
    EXPECT_EQ(seen[0].type, 1);
    EXPECT_EQ(seen[0].size, 8);
    EXPECT_EQ(asInt, -9000000000);
    EXPECT_EQ(seen[0].text, L"-9000000000");
    EXPECT_EQ(seen[1].type, 2);
    EXPECT_EQ(seen[1].size, 8);
    EXPECT_EQ(asDouble, 2.5);
    // A real becomes text with six decimals, so 2.5 gives "2.500000".
    EXPECT_EQ(seen[1].text, L"2.500000");
    EXPECT_EQ(seen[2].type, 3);
    // The size of a text counts its terminating zero: three letters plus one byte make 4. The data
    // is UTF-8 bytes, while ToText returns wide characters.
    EXPECT_EQ(seen[2].size, 4);
    EXPECT_EQ(seen[2].bytes, (std::vector<unsigned char>{0x61, 0x62, 0x63, 0x00}));
    EXPECT_EQ(seen[2].text, L"abc");
    EXPECT_EQ(seen[3].type, 4);
    EXPECT_EQ(seen[3].size, 4);
    // A blob's text is made by reading its bytes as 16-bit characters, not as UTF-8; the 4 bytes
    // give two letters.
    EXPECT_EQ(seen[3].text, L"AB");
    EXPECT_EQ(seen[4].type, 5);
    EXPECT_EQ(seen[4].size, -1);
    EXPECT_TRUE(seen[4].bytes.empty());
    EXPECT_FALSE(seen[4].text.has_value());
    EXPECT_EQ(seen[0].typeName, L"integer");
    EXPECT_EQ(seen[1].typeName, L"real");
    EXPECT_EQ(seen[2].typeName, L"text");
    EXPECT_EQ(seen[3].typeName, L"blob");
}

// Uses a field without any database, so Set alone decides the result. A new field has type 0 and
// no data. A name of 300 characters is cut to 255.
TEST(SqliteField, SetCopiesAndBlobTextIsTerminated) {
    zvSqliteField f;
    EXPECT_EQ(f.Type(), 0);
    EXPECT_EQ(f.GetData(), nullptr);
    const unsigned char odd[3] = {'x', 0, 'y'};
    f.Set(std::wstring(300, L'n'), 4, 3, odd);
    EXPECT_EQ(f.Name().size(), 255u);
    EXPECT_EQ(f.ToText(), L"xy");  // the odd last byte stands alone
    // The second 16-bit character is zero and ends the text, so the 4 bytes give just "a".
    const unsigned char nul[4] = {'a', 0, 0, 0};
    f.Set(L"b", 4, 4, nul);
    EXPECT_EQ(f.ToText(), L"a");
    // A size of -1 marks null and wins over the data pointer: although odd is passed, the field
    // holds no data and no text.
    f.Set(L"none", 4, -1, odd);
    EXPECT_EQ(f.GetData(), nullptr);
    EXPECT_FALSE(f.ToText().has_value());
}

// Execute returns the number of rows delivered, and row numbers start at 1. The row at which the
// callback returns 0 still counts, so stopping at row 2 of 5 returns 2. Without a callback the
// rows are still counted, giving 5. An update, invalid SQL and blank text all give 0, so the
// result cannot tell them apart.
TEST_F(SqliteTest, CallbackStopsAndRowsAreNumbered) {
    db.Execute(L"create table t (v);");
    for (int i = 0; i < 5; ++i) db.Execute(L"insert into t values (?);", {i});
    std::vector<int> numbers;
    const int stopped =
        db.Execute(L"select v from t order by v;", {}, [&](int row, int, zvSqliteField*, void*) {
            numbers.push_back(row);
            return row == 2 ? 0 : 1;
        });
    EXPECT_EQ(stopped, 2);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2}));
    EXPECT_EQ(db.Execute(L"select v from t;"), 5);
    EXPECT_EQ(db.Execute(L"update t set v = v + 1;"), 0);
    EXPECT_EQ(db.Execute(L"this is not sql"), 0);
    EXPECT_EQ(db.Execute(L"   "), 0);
}

TEST_F(SqliteTest, ConvenienceForms) {
    db.Execute(L"create table t (v, s);");
    int n = -1;
    EXPECT_EQ(db.ExecuteInt(plat::Format(L"select count(*) from %s;", L"t"), n), 1);
    EXPECT_EQ(n, 0);
    // The 77 shows that a null leaves the output untouched although the row is counted and 1 is
    // returned. Callers can therefore preset a default.
    n = 77;
    EXPECT_EQ(db.ExecuteInt(L"select null;", n), 1);
    EXPECT_EQ(n, 77);
    // Two inserts in one text: the count of 1 below proves that what follows the first statement
    // is ignored. Several statements need several calls.
    db.Execute(L"insert into t values (3, 'x'); insert into t values (4, 'y');");
    EXPECT_EQ(db.ExecuteInt(L"select count(*) from t;", n), 1);
    EXPECT_EQ(n, 1);  // only the first statement of the text ran
    db.Execute(L"insert into t values (?, ?);", {5, L"longer text"});
    // The rows hold 3 and 5. The return value is the row count, 2, and each row overwrites n, so
    // the 5 remains.
    EXPECT_EQ(db.ExecuteInt(L"select v from t order by v;", n), 2);
    EXPECT_EQ(n, 5);  // the last row's value
    EXPECT_EQ(db.ExecuteInt(L"select v from t where v > ?;", {4}, n), 1);
    // Conversion to int clamps instead of wrapping: 5400000000 becomes 2147483647. Text gives its
    // leading number after blanks, so ' 12abc' is 12 and 'abc' is 0, and 2.9 loses its fraction.
    struct IntCase {
        const wchar_t* sql;
        int value;
    } ints[] = {{L"select 5400000000;", 2147483647},
                {L"select -5400000000;", -2147483647 - 1},
                {L"select 'abc';", 0},
                {L"select ' 12abc';", 12},
                {L"select 2.9;", 2},
                {L"select '99999999999999999999999';", 2147483647}};
    for (const auto& c : ints) {
        n = 5;
        EXPECT_EQ(db.ExecuteInt(c.sql, n), 1);
        EXPECT_EQ(n, c.value) << plat::WideToUtf8(c.sql);
    }
    float f = 0;
    EXPECT_EQ(db.ExecuteFloat(L"select ?;", {1.25}, f), 1);
    EXPECT_EQ(f, 1.25f);
    std::wstring text = L"unchanged";
    // The limit includes room for a terminator: 7 leaves six characters of "longer text", which is
    // "longer". A limit of 0 empties the output but still reports the row.
    EXPECT_EQ(db.ExecuteText(L"select s from t where v = 5;", text, 7), 1);
    EXPECT_EQ(text, L"longer");
    EXPECT_EQ(db.ExecuteText(L"select s from t where v = 5;", text, 0), 1);
    EXPECT_EQ(text, L"");
}

TEST_F(SqliteTest, BoundValuesAreNeverSql) {
    db.Execute(
        L"create table playHistory (idx integer primary key autoincrement, filename text, path text);");
    // Each name would break or change a statement if pasted into its text: a lone quote, a closing
    // quote followed by a second statement, and double quotes with non-Latin letters. Finding each
    // row again by equality shows that the value was stored unaltered.
    const std::wstring names[] = {L"O'Brien - Live.mkv", L"x'); drop table playHistory; --",
                                  L"日本語 \"q\".avi"};
    for (const auto& name : names) {
        db.Execute(L"insert into playHistory (filename, path) values (?, ?);", {name, L"/media/it's here"});
    }
    for (const auto& name : names) {
        int idx = -1;
        EXPECT_EQ(db.ExecuteInt(L"select idx from playHistory where filename = ?;", {name}, idx), 1);
        EXPECT_GT(idx, 0);
    }
    EXPECT_EQ(Query(L"select path from playHistory where idx = ?;", {1}), (Rows{{L"/media/it's here"}}));
    EXPECT_EQ(db.TableExists(L"playHistory"), 1);
    std::wstring escaped;
    zvSqlEscape(L"O'Brien", escaped);
    EXPECT_EQ(escaped, L"O''Brien");
    // The output comes first here, unlike in zvSqlEscape. Each of the two quotes is doubled,
    // giving four, and the former content of escaped is replaced.
    zvSqlEscapeCopy(escaped, L"''");
    EXPECT_EQ(escaped, L"''''");
}

TEST_F(SqliteTest, OpenFailuresAndClose) {
    zvSqliteDB other;
    EXPECT_EQ(other.Open(dir.wpath() + L"/no/such/folder/x.dat"), 0);
    EXPECT_EQ(other.IsOpen(), 0);
    int n = 5;
    EXPECT_EQ(other.ExecuteInt(L"select 1;", n), 0);
    EXPECT_EQ(n, 5);
    // SQLite reads a file lazily after opening it, so a 0 here means Open itself touches the
    // content and does not leave the error to the first statement.
    const std::string junk = dir.Write("junk.dat", std::string(4096, 'j'));
    EXPECT_EQ(other.Open(plat::Utf8ToWide(junk)), 0);
    EXPECT_EQ(other.IsOpen(), 0);

    EXPECT_EQ(db.IsOpen(), 1);
    EXPECT_EQ(db.Close(), 1);
    // Closing a closed connection succeeds again, so callers need not track the state. Later calls
    // on the object return 0.
    EXPECT_EQ(db.Close(), 1);
    EXPECT_EQ(db.IsOpen(), 0);
    EXPECT_EQ(db.Execute(L"select 1;"), 0);
    EXPECT_EQ(db.TableExists(L"sqlite_master"), 0);
}

#ifdef NDEBUG
// Built only when NDEBUG is defined. A call on the same object from inside its callback is refused
// with 0 instead of deadlocking or disturbing the running statement.
TEST_F(SqliteTest, CallbackCannotReenterTheObject) {
    int inner = -1;
    db.Execute(L"select 1;", {}, [&](int, int, zvSqliteField*, void*) {
        inner = db.Execute(L"select 1;");
        return 1;
    });
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(db.Execute(L"select 1;"), 1);  // and the object still works
}
#endif

TEST_F(SqliteTest, TwoThreadsShareOneConnection) {
    db.Execute(L"create table playHistory (idx integer primary key autoincrement, lastpos number);");
    constexpr int kRows = 200;
    auto writer = [this](int base) {
        for (int i = 0; i < kRows; ++i) {
            db.Execute(L"insert into playHistory (lastpos) values (?);", {base + i});
            int n = 0;
            // The other thread may insert between these calls, so n can be that thread's row. For
            // this reason the test asserts only the row count, 2 * 200 = 400, and not the lastpos
            // values.
            db.ExecuteInt(L"select max(idx) from playHistory;", n);
            db.Execute(L"update playHistory set lastpos = ? where idx = ?;", {base + i, n});
        }
    };
    std::thread a(writer, 0), b(writer, 100000);
    a.join();
    b.join();
    int n = 0;
    EXPECT_EQ(db.ExecuteInt(L"select count(*) from playHistory;", n), 1);
    EXPECT_EQ(n, 2 * kRows);
}

TEST_F(SqliteTest, CloseWaitsForARunningExecute) {
    db.Execute(L"create table t (v);");
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i) db.Execute(L"insert into t values (?);", {i});
    std::atomic<bool> started{false};
    std::atomic<int> delivered{0};
    std::thread worker([&] {
        db.Execute(L"select v from t;", {}, [&](int, int, zvSqliteField*, void*) {
            // Set on the first row, so the main thread calls Close while the statement is under
            // way. With 40 rows at 2 ms or more each, about 80 ms of work remain.
            started.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            delivered.fetch_add(1);
            return 1;
        });
    });
    while (!started.load()) std::this_thread::yield();
    EXPECT_EQ(db.Close(), 1);
    // Read before the join on purpose: after it the count would be 40 even if Close had returned
    // early.
    EXPECT_EQ(delivered.load(), kRows);  // the statement ran to its end before the close
    worker.join();
    EXPECT_EQ(db.Execute(L"select v from t;"), 0);
}

TEST_F(SqliteTest, SecondConnectionWaitsForTheFirst) {
    zvSqliteDB other;
    ASSERT_EQ(other.Open(path()), 1);
    db.Execute(L"create table t (v);");
    // Takes the write lock at once, so the insert on the other connection meets a busy database.
    // It has to wait for the commit; giving up immediately would leave one row instead of two.
    db.Execute(L"begin immediate;");
    db.Execute(L"insert into t values (1);");
    std::thread writer([&] { other.Execute(L"insert into t values (2);"); });
    // Gives the writer time to run into the lock. A slower start does not fail the test, it merely
    // leaves the wait unexercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    db.Execute(L"commit;");
    writer.join();
    int n = 0;
    other.ExecuteInt(L"select count(*) from t;", n);
    EXPECT_EQ(n, 2);
}

// ---- tables --------------------------------------------------------------------------------

const zvColumnDesc kPlaylistName[] = {{L"idx", 1, 1, 1, 0}, {L"name", 0, 0, 0, 0}};

TEST_F(SqliteTest, CreateTableText) {
    std::wstring sql;
    // Builds the text without running it, which is why the table does not exist until Execute(sql)
    // below. The comparison is exact to the space: an unset option leaves its separators behind,
    // as in "name text   NULL". A null output gives -1.
    EXPECT_EQ(db.BuildCreateTable(L"playlistname", kPlaylistName, 2, &sql), 0);
    EXPECT_EQ(
        sql, L"create table playlistname ( idx integer primary key autoincrement NULL , name text   NULL );");
    const zvColumnDesc mixed[] = {{L"a", 2, 0, 0, 1}, {L"b", 1, 1, 0, 0}};
    db.BuildCreateTable(L"m", mixed, 2, &sql);
    EXPECT_EQ(sql, L"create table m ( a binary   Not NULL , b number primary key  NULL );");
    EXPECT_EQ(db.BuildCreateTable(L"x", kPlaylistName, 2, nullptr), -1);
    EXPECT_EQ(db.TableExists(L"playlistname"), 0);
    db.BuildCreateTable(L"playlistname", kPlaylistName, 2, &sql);
    db.Execute(sql);
    EXPECT_EQ(db.TableExists(L"playlistname"), 1);
    std::vector<zvColumnDesc> names;
    EXPECT_EQ(db.GetColumnNames(L"playlistname", names), 2);
    EXPECT_EQ(names[1].name, L"name");
    EXPECT_EQ(db.GetColumnNames(L"missing", names), 0);
}

struct SchemaCase {
    const char* what;
    const wchar_t* existing;  // create statement
    // The test inserts three values per row without naming columns, so the existing table must
    // have exactly three columns; wanted may have more or fewer.
    std::vector<zvColumnDesc> wanted;
    bool migrated;
    Rows rows;  // select * from bookmark order by idx
};

// Stable test names: the case's own text, not its bytes.
void PrintTo(const SchemaCase& c, std::ostream* os) {
    *os << c.what;
}

class SchemaTest : public SqliteTest, public ::testing::WithParamInterface<SchemaCase> {};

TEST_P(SchemaTest, CheckSchemaMigratesOnlyWhenNamesDiffer) {
    const SchemaCase& c = GetParam();
    db.Execute(c.existing);
    db.Execute(L"insert into bookmark values (3, 'first', 10);");
    db.Execute(L"insert into bookmark values (7, 'second', 20);");
    const std::wstring before = CreateText(L"bookmark");
    // The result is 0 whether or not the table was rebuilt, so the test looks at the create text
    // to tell the two outcomes apart.
    EXPECT_EQ(db.CheckSchema(L"bookmark", c.wanted.data(), static_cast<int>(c.wanted.size())), 0);
    if (c.migrated) {
        std::vector<zvColumnDesc> names;
        ASSERT_EQ(db.GetColumnNames(L"bookmark", names), static_cast<int>(c.wanted.size()));
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].name, c.wanted[i].name);
        EXPECT_NE(CreateText(L"bookmark"), before);
        EXPECT_EQ(db.TableExists(L"bookmark_Temp"), 0);
    } else {
        EXPECT_EQ(CreateText(L"bookmark"), before);
    }
    EXPECT_EQ(Query(L"select * from bookmark order by 1;"), c.rows);
}

// Only the names at the wanted positions count: other types or an extra trailing column leave the
// table alone. When a rebuild happens, values follow their column name, so markpos keeps 10 and 20
// when it moves from third to fifth place. A column with no old counterpart starts as an empty
// text, 0 or null according to its type, and a new autoincrement key numbers the rows 1 and 2. A
// renamed column counts as new, so its old values are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaTest,
    ::testing::Values(
        SchemaCase{"identical names, other types",
                   L"create table bookmark (idx integer primary key autoincrement, name blob, markpos text);",
                   {{L"idx", 1, 1, 1, 0}, {L"name", 0, 0, 0, 0}, {L"markpos", 1, 0, 0, 0}},
                   false,
                   {{L"3", L"first", L"10"}, {L"7", L"second", L"20"}}},
        SchemaCase{
            "extra trailing column",
            L"create table bookmark (idx integer primary key autoincrement, name text, markpos number);",
            {{L"idx", 1, 1, 1, 0}, {L"name", 0, 0, 0, 0}},
            false,
            {{L"3", L"first", L"10"}, {L"7", L"second", L"20"}}},
        SchemaCase{
            "renamed column",
            L"create table bookmark (idx integer primary key autoincrement, name text, markpos number);",
            {{L"idx", 1, 1, 1, 0}, {L"bookmarkName", 0, 0, 0, 0}, {L"markpos", 1, 0, 0, 0}},
            true,
            {{L"3", L"", L"10"}, {L"7", L"", L"20"}}},
        SchemaCase{
            "added columns of each type",
            L"create table bookmark (idx integer primary key autoincrement, name text, markpos number);",
            {{L"idx", 1, 1, 1, 0},
             {L"name", 0, 0, 0, 0},
             {L"markpos", 1, 0, 0, 0},
             {L"path", 0, 0, 0, 0},
             {L"count", 1, 0, 0, 0},
             {L"thumb", 2, 0, 0, 0}},
            true,
            {{L"3", L"first", L"10", L"", L"0", L"<null>"}, {L"7", L"second", L"20", L"", L"0", L"<null>"}}},
        SchemaCase{
            "columns moved and inserted",
            L"create table bookmark (idx integer primary key autoincrement, name text, markpos number);",
            {{L"idx", 1, 1, 1, 0},
             {L"bookmarkName", 0, 0, 0, 0},
             {L"filename", 0, 0, 0, 0},
             {L"path", 0, 0, 0, 0},
             {L"markpos", 1, 0, 0, 0}},
            true,
            {{L"3", L"", L"", L"", L"10"}, {L"7", L"", L"", L"", L"20"}}},
        SchemaCase{"autoincrement key added",
                   L"create table bookmark (pos number, name text, markpos number);",
                   {{L"idx", 1, 1, 1, 0}, {L"name", 0, 0, 0, 0}, {L"markpos", 1, 0, 0, 0}},
                   true,
                   {{L"1", L"first", L"10"}, {L"2", L"second", L"20"}}}),
    [](const ::testing::TestParamInfo<SchemaCase>& info) {
        std::string n;
        // gtest accepts only letters, digits and underscores in these names, so "renamed column"
        // becomes "renamed_column". Two case texts must not become equal this way.
        for (const char* p = info.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST_F(SqliteTest, MissingTableIsReportedAndCheckSchemaLeavesNothingBehind) {
    EXPECT_EQ(db.TableExists(L"playsection"), 0);
    const zvColumnDesc wanted[] = {{L"idx", 1, 1, 1, 0}, {L"name", 0, 0, 0, 0}};
    // CheckSchema does not create a missing table; creating it is the caller's task, through
    // BuildCreateTable and Execute.
    db.CheckSchema(L"playsection", wanted, 2);
    EXPECT_EQ(db.TableExists(L"playsection"), 0);
    EXPECT_EQ(db.TableExists(L"playsection_Temp"), 0);
}

TEST_F(SqliteTest, FailedMigrationLeavesTheTableAsItWas) {
    db.Execute(L"create table bookmark (idx integer primary key autoincrement, name text, markpos number);");
    db.Execute(L"insert into bookmark (name, markpos) values ('kept', 42);");
    const std::wstring before = CreateText(L"bookmark");
    // The new binary column may not be null, and the copy fills it with NULL: the copy fails.
    const zvColumnDesc wanted[] = {{L"idx", 1, 1, 1, 0}, {L"name", 0, 0, 0, 0}, {L"thumb", 2, 0, 0, 1}};
    db.CheckSchema(L"bookmark", wanted, 3);
    EXPECT_EQ(CreateText(L"bookmark"), before);
    EXPECT_EQ(Query(L"select * from bookmark;"), (Rows{{L"1", L"kept", L"42"}}));
    EXPECT_EQ(db.TableExists(L"bookmark_Temp"), 0);
    // The connection is usable afterwards (no transaction left open).
    db.Execute(L"insert into bookmark (name, markpos) values ('more', 1);");
    // Counting through a second connection is the point: rows inside a transaction still open on
    // db would be invisible here, and the count would not reach 2.
    zvSqliteDB other;
    ASSERT_EQ(other.Open(path()), 1);
    int n = 0;
    other.ExecuteInt(L"select count(*) from bookmark;", n);
    EXPECT_EQ(n, 2);
}

TEST_F(SqliteTest, LeftoverTempTableDoesNotBlock) {
    db.Execute(L"create table bookmark (idx integer primary key autoincrement, name text);");
    db.Execute(L"insert into bookmark (name) values ('real');");
    // Stands for an interrupted earlier migration. Its shape and rows differ from the real table,
    // so reusing it would fail or mix 'old' and 'older' into the result.
    db.Execute(L"create table bookmark_Temp (idx integer primary key autoincrement, junk text);");
    db.Execute(L"insert into bookmark_Temp (junk) values ('old'), ('older');");
    const zvColumnDesc wanted[] = {
        {L"idx", 1, 1, 1, 0}, {L"bookmarkName", 0, 0, 0, 0}, {L"name", 0, 0, 0, 0}};
    db.CheckSchema(L"bookmark", wanted, 3);
    EXPECT_EQ(Query(L"select * from bookmark;"), (Rows{{L"1", L"", L"real"}}));
    EXPECT_EQ(db.TableExists(L"bookmark_Temp"), 0);
    // A second start finds the table in shape.
    const std::wstring after = CreateText(L"bookmark");
    db.CheckSchema(L"bookmark", wanted, 3);
    EXPECT_EQ(CreateText(L"bookmark"), after);
}

}  // namespace
