/*
 * Wraps one SQLite connection so that several threads can run statements through it, receive rows
 * as owned copies, and rebuild tables whose columns have changed. Public calls that touch the
 * connection first refuse re-entry from a row callback, then take the mutex; those that run
 * statements also mark the running thread. A statement goes through prepare, bind and step, each
 * row is copied into fields and handed to the callback, and the typed readers are small callbacks
 * on top of that path. The connection pointer changes only under the mutex, while the open flag,
 * result code and busy deadline are atomics readable without it.
 */
#include "foundation/zvSqliteDB.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "foundation/zvLog.h"
#include "foundation/zvScanText.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Indexed by zvColumnDesc::type; BuildCreateTable falls back to entry 0 for a type outside 0 to 2.
constexpr const wchar_t* kColumnTypeNames[3] = {L"text", L"number", L"binary"};

// Marks the object busy on this thread while a call holds its mutex, so that a row callback
// calling back into the object is caught instead of deadlocking.
class OwnerMark {
  public:
    // Must be created after the lock_guard on the mutex. Destruction then runs in reverse, so the
    // mark is cleared while the mutex is still held and cannot wipe out the mark of the next
    // thread to get it.
    explicit OwnerMark(std::atomic<std::thread::id>& owner) : owner_(owner) {
        owner_.store(std::this_thread::get_id());
    }
    // A default-constructed id belongs to no running thread, so afterwards every thread passes the
    // re-entry check.
    ~OwnerMark() { owner_.store(std::thread::id()); }
    OwnerMark(const OwnerMark&) = delete;
    OwnerMark& operator=(const OwnerMark&) = delete;

  private:
    std::atomic<std::thread::id>& owner_;
};

// The stock callback's int: 0 without digits, clamped to the int range.
int ParseDecimalInt(std::wstring_view s) {
    // Decimal works in 64 bits and stops growing before it overflows, so the clamp sees a usable
    // value: "3000000000" becomes 2147483647, and "12abc" becomes 12.
    const int64_t v = zvscan::Decimal(s).value_or(0);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

// ---- zvSqliteField -------------------------------------------------------------------------

zvSqliteField::zvSqliteField(std::wstring_view name, int type, int size) {
    // With null data and a size of 0 or more, Set allocates zeroed storage, so an 8-byte field
    // made this way reads as 0.
    Set(name, type, size, nullptr);
}

zvSqliteField::~zvSqliteField() {
    data_.reset();
    name_.clear();
    type_ = 0;
    size_ = 0;
}

void zvSqliteField::Set(std::wstring_view name, int type, int size, const void* data) {
    // The limit counts wide characters, not bytes.
    name_.assign(name.substr(0, kNameChars));
    type_ = type;
    size_ = size;
    data_.reset();
    // A negative size leaves the field without storage, which is how null is represented. Size 0
    // still gets a non-null allocation, so an empty blob stays distinct from null and converts to
    // an empty text.
    if (size < 0) return;
    data_ = std::make_unique<unsigned char[]>(static_cast<std::size_t>(size));
    if (data && size > 0) std::memcpy(data_.get(), data, static_cast<std::size_t>(size));
}

// Copies the raw bytes without looking at the type; it does not parse text. With fewer than 8
// bytes the result is 0, so the text "12", stored as 3 bytes, gives 0. The pointer is tested as
// well because a moved-from field keeps its size but loses its data.
int64_t zvSqliteField::AsInt64() const {
    int64_t v = 0;
    if (data_ && size_ >= static_cast<int>(sizeof v)) std::memcpy(&v, data_.get(), sizeof v);
    return v;
}

double zvSqliteField::AsDouble() const {
    double v = 0;
    if (data_ && size_ >= static_cast<int>(sizeof v)) std::memcpy(&v, data_.get(), sizeof v);
    return v;
}

const wchar_t* zvSqliteField::TypeName() const {
    switch (type_) {
        case ZV_SQLITE_INTEGER:
            return L"integer";
        case ZV_SQLITE_FLOAT:
            return L"real";
        case ZV_SQLITE_TEXT:
            return L"text";
        case ZV_SQLITE_BLOB:
            return L"blob";
        case ZV_SQLITE_NULL:
            return L"null";
        default:
            return L"";
    }
}

std::optional<std::wstring> zvSqliteField::ToText() const {
    if (!data_ || size_ < 0) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(data_.get());
    const auto size = static_cast<std::size_t>(size_);
    switch (type_) {
        case ZV_SQLITE_INTEGER:
            return plat::Format(L"%I64d", AsInt64());
        case ZV_SQLITE_FLOAT:
            return plat::Format(L"%lf", AsDouble());
        case ZV_SQLITE_TEXT:
            // ExecuteLocked stores text with its terminating NUL counted in the size, so the last
            // byte is dropped here: "abc" has size 4 and 3 bytes are converted. The test for 0
            // keeps the unsigned subtraction from wrapping.
            return plat::Utf8ToWide(std::string_view(bytes, size > 0 ? size - 1 : 0));
        case ZV_SQLITE_BLOB: {
            std::string units(bytes, size);
            // UTF-16 units take two bytes, so an odd blob gets a zero high byte for its last unit:
            // the bytes 41 00 42 read as "AB".
            if (units.size() % 2) units.push_back('\0');
            std::wstring text = plat::Utf16LEToWide(units);
            const auto nul = text.find(L'\0');
            if (nul != std::wstring::npos) text.resize(nul);
            return text;
        }
        default:
            return std::nullopt;
    }
}

// ---- zvSqliteDB ----------------------------------------------------------------------------

zvSqliteDB::~zvSqliteDB() {
    Close();
}

// The mutex is not recursive, so locking it again from a row callback would hang or worse. The
// assert reports this in debug builds; where asserts are compiled out, the callers repeat the test
// and return before locking. The test needs no lock, because only the current thread ever stores
// its own id.
void zvSqliteDB::CheckNotReentered() const {
    assert(owner_.load() != std::this_thread::get_id() &&
           "a row callback must not call back into the zvSqliteDB that runs it");
}

void zvSqliteDB::SetBusyDeadline(std::chrono::steady_clock::time_point deadline) {
    // 0 means that no deadline is set, so a time point at or before the clock's epoch is stored as
    // 1, which has simply passed already.
    busyDeadline_.store(std::max<int64_t>(1, deadline.time_since_epoch().count()));
}

void zvSqliteDB::ClearBusyDeadline() {
    busyDeadline_.store(0);
}

// SQLite calls this whenever a lock is held elsewhere: returning 1 makes it try again, returning 0
// lets the statement fail with SQLITE_BUSY. The count starts at 0 for each new wait.
int zvSqliteDB::BusyHandler(void* self, int count) {
    // Runs inside a statement, under the object's mutex.
    auto* db = static_cast<zvSqliteDB*>(self);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (count == 0) db->busySince_ = now;
    // Read afresh on each call, so a deadline set or cleared by another thread affects a wait
    // already in progress.
    const int64_t deadline = db->busyDeadline_.load();
    // A deadline is one absolute point shared by all statements: if it is 2 s away and the first
    // statement waits 1.5 s, the next has at most 0.5 s. Without one, the limit is measured from
    // the start of this wait.
    const Clock::time_point end = deadline ? Clock::time_point(Clock::duration(deadline))
                                           : db->busySince_ + std::chrono::milliseconds(kBusyTimeoutMs);
    if (now >= end) return 0;
    // The first four retries come 2 ms apart to catch short locks, later ones 20 ms apart. The
    // sleep is cut to the time left, so with 7 ms remaining a 20 ms step becomes 7 ms.
    const auto step = std::min<Clock::duration>(std::chrono::milliseconds(count < 4 ? 2 : 20), end - now);
    std::this_thread::sleep_for(step);
    return 1;
}

int zvSqliteDB::Open(std::wstring_view path) {
    CheckNotReentered();
    if (owner_.load() == std::this_thread::get_id()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    OwnerMark mark(owner_);
    // Opening an open object replaces its connection. The old one is gone even if the new file
    // then fails to open.
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        open_.store(false);
    }
    const std::string file = plat::ToFsPath(std::wstring(path));
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        // Installed before the first read below, so that read already waits for a locked file
        // instead of failing at once.
        sqlite3_busy_handler(db, &zvSqliteDB::BusyHandler, this);
        // SQLite reads the file lazily: a file that is no database, or whose schema cannot be
        // read, shows itself at the first read. A file held by another process opens; its
        // statements then wait (up to the deadline) and report SQLITE_BUSY.
        rc = sqlite3_exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        // A lock held elsewhere does not mean a bad file, so the open still succeeds; the code is
        // kept for LastResultCode to tell the caller.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            lastResult_.store(rc);
            rc = SQLITE_OK;
        } else {
            // The low byte of an SQLite result is its primary code; extended codes add detail
            // above it, as in 266, a read error, which reduces to 10, SQLITE_IOERR.
            lastResult_.store(rc & 0xFF);
        }
    } else {
        lastResult_.store(rc & 0xFF);
    }
    if (rc != SQLITE_OK) {
        // SQLite can return a handle even when opening fails. Its message belongs to that handle,
        // so it must be read before the handle is closed.
        zvLogError(L"zvSqliteDB::Open - %s: %s", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (db) sqlite3_close_v2(db);
        return 0;
    }
    // Published only after the check read has passed, so a failed Open leaves db_ null and the
    // open flag false.
    db_ = db;
    open_.store(true);
    return 1;
}

int zvSqliteDB::Close() {
    CheckNotReentered();
    if (owner_.load() == std::this_thread::get_id()) return 1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    open_.store(false);
    return 1;
}

int zvSqliteDB::IsOpen() {
    return open_.load() ? 1 : 0;
}

int zvSqliteDB::Execute(std::wstring_view sql, const zvSqliteParams& params, const zvSqliteCallback& callback,
                        void* user) {
    CheckNotReentered();
    if (owner_.load() == std::this_thread::get_id()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    OwnerMark mark(owner_);
    return ExecuteLocked(sql, params, callback, user);
}

namespace {

// Damaged pages (and a file that is no database) are worth an error line; other failures of a
// statement (a constraint, a busy file) are the caller's to judge.
bool IsDamage(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_IOERR;
}

}  // namespace

// The caller must hold the mutex and the owner mark. A failure partway through still returns the
// rows already delivered, so the count alone does not show success; LastResultCode does.
int zvSqliteDB::ExecuteLocked(std::wstring_view sql, const zvSqliteParams& params,
                              const zvSqliteCallback& callback, void* user) {
    if (!db_) {
        lastResult_.store(SQLITE_MISUSE);
        return 0;
    }
    const std::string text = plat::WideToUtf8(sql);
    sqlite3_stmt* stmt = nullptr;
    // The length includes the terminating NUL, which lets SQLite parse the text in place without
    // copying it.
    const int prepared = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size() + 1), &stmt, nullptr);
    lastResult_.store(prepared & 0xFF);
    if (prepared != SQLITE_OK) {
        if (IsDamage(prepared))
            zvLogError(L"zvSqliteDB::Execute - prepare failed: %s (%s)", sqlite3_errmsg(db_), text);
        else
            zvLogDebug(L"zvSqliteDB::Execute - prepare failed: %s (%s)", sqlite3_errmsg(db_), text);
        return 0;
    }
    // Preparation succeeded here, so the last result stays SQLITE_OK although nothing runs.
    if (!stmt) return 0;  // only blanks or comments

    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1, the vector from 0. A surplus value fails its bind and
        // is only logged; a parameter given no value reads as NULL.
        const int index = static_cast<int>(i + 1);
        const zvSqliteParam& p = params[i];
        int rc = SQLITE_OK;
        switch (p.kind()) {
            case zvSqliteParam::Kind::Integer:
                rc = sqlite3_bind_int64(stmt, index, p.integer());
                break;
            case zvSqliteParam::Kind::Float:
                rc = sqlite3_bind_double(stmt, index, p.real());
                break;
            case zvSqliteParam::Kind::Text: {
                const std::string utf8 = plat::WideToUtf8(p.text());
                // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is
                // destroyed at the end of this case, before the statement is stepped.
                rc =
                    sqlite3_bind_text64(stmt, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case zvSqliteParam::Kind::Null:
                rc = sqlite3_bind_null(stmt, index);
                break;
        }
        if (rc != SQLITE_OK)
            zvLogDebug(L"zvSqliteDB::Execute - bind %d failed: %s", index, sqlite3_errmsg(db_));
    }

    const int columns = sqlite3_column_count(stmt);
    int rows = 0;
    for (;;) {
        // SQLITE_DONE is the normal end, and the only result a plain insert or update gives.
        // Anything else that is not a row ends the loop and replaces the SQLITE_OK left by the
        // prepare.
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) {
                lastResult_.store(rc & 0xFF);
                if (IsDamage(rc))
                    zvLogError(L"zvSqliteDB::Execute - step failed: %s (%s)", sqlite3_errmsg(db_), text);
                else
                    zvLogDebug(L"zvSqliteDB::Execute - step failed: %s (%s)", sqlite3_errmsg(db_), text);
            }
            break;
        }
        // Built anew for each row and destroyed after the callback, so a callback must copy or
        // move out whatever it wants to keep.
        std::vector<zvSqliteField> fields(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(stmt, c);
            const std::wstring wname = plat::Utf8ToWide(name ? name : "");
            zvSqliteField& f = fields[static_cast<std::size_t>(c)];
            // The type has to be asked before a value is fetched, since a fetch may convert the
            // column; each case then uses the accessor of the stored type, so numbers and blobs
            // are not converted.
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: {
                    const int64_t v = sqlite3_column_int64(stmt, c);
                    f.Set(wname, ZV_SQLITE_INTEGER, sizeof v, &v);
                    break;
                }
                case SQLITE_FLOAT: {
                    const double v = sqlite3_column_double(stmt, c);
                    f.Set(wname, ZV_SQLITE_FLOAT, sizeof v, &v);
                    break;
                }
                case SQLITE_TEXT: {
                    // The text is fetched before its length, so that the byte count below refers
                    // to the UTF-8 form.
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    const std::string bytes(t ? t : "",
                                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
                    // The size counts the NUL that c_str supplies, so GetData can be used as a C
                    // string; ToText takes it off again.
                    f.Set(wname, ZV_SQLITE_TEXT, static_cast<int>(bytes.size() + 1), bytes.c_str());
                    break;
                }
                case SQLITE_BLOB: {
                    const void* b = sqlite3_column_blob(stmt, c);
                    f.Set(wname, ZV_SQLITE_BLOB, sqlite3_column_bytes(stmt, c), b);
                    break;
                }
                default:
                    // Size -1 gives the field no storage, and ToText then returns nothing.
                    f.Set(wname, ZV_SQLITE_NULL, -1, nullptr);
                    break;
            }
        }
        // Counted before the callback, so rows are numbered from 1 and the row at which the
        // callback stops is included in the result.
        ++rows;
        if (callback && callback(rows, columns, fields.data(), user) == 0) break;
    }
    // Reached both at the end of the rows and after an early stop; it releases the statement and
    // with it any read still in progress on the file.
    sqlite3_finalize(stmt);
    return rows;
}

int zvSqliteDB::ExecuteInt(std::wstring_view sql, int& output) {
    return ExecuteInt(sql, {}, output);
}

int zvSqliteDB::ExecuteInt(std::wstring_view sql, const zvSqliteParams& params, int& output) {
    // With several rows each overwrites the output, so the last one before a null wins. A null row
    // is still counted: a query giving a single null returns 1 and leaves the output unchanged, so
    // callers should preset it. Conversion goes through the field's text, so a real 3.7 becomes
    // "3.700000" and then 3.
    return Execute(sql, params, [&output](int, int, zvSqliteField* fields, void*) {
        const auto text = fields[0].ToText();
        if (!text) return 0;
        output = ParseDecimalInt(*text);
        return 1;
    });
}

int zvSqliteDB::ExecuteFloat(std::wstring_view sql, float& output) {
    return ExecuteFloat(sql, {}, output);
}

int zvSqliteDB::ExecuteFloat(std::wstring_view sql, const zvSqliteParams& params, float& output) {
    return Execute(sql, params, [&output](int, int, zvSqliteField* fields, void*) {
        const auto text = fields[0].ToText();
        if (!text) return 0;
        // Text that does not begin with a number, or lies outside the float range, gives 0. A
        // stored double passes through "%lf" first and so keeps six decimals.
        output = zvscan::Float(*text).value_or(0.0f);
        return 1;
    });
}

int zvSqliteDB::ExecuteText(std::wstring_view sql, std::wstring& output, std::size_t bufferSize) {
    return ExecuteText(sql, {}, output, bufferSize);
}

int zvSqliteDB::ExecuteText(std::wstring_view sql, const zvSqliteParams& params, std::wstring& output,
                            std::size_t bufferSize) {
    return Execute(sql, params, [&output, bufferSize](int, int, zvSqliteField* fields, void*) {
        auto text = fields[0].ToText();
        if (!text) return 0;
        // With a bufferSize of 4, "hello" becomes "hel", leaving room for the NUL; a bufferSize of
        // 0 gives an empty text.
        output = zvscan::FitBuffer(std::move(*text), bufferSize);
        return 1;
    });
}

// ---- tables --------------------------------------------------------------------------------

int zvSqliteDB::BuildCreateTable(std::wstring_view table, const zvColumnDesc* columns, int count,
                                 std::wstring* output) {
    if (!output) return -1;
    // Table and column names go into the SQL as they stand, because identifiers cannot be bound
    // like values.
    std::wstring sql = plat::Format(L"create table %s ( ", table);
    for (int i = 0; i < count; ++i) {
        const zvColumnDesc& c = columns[i];
        // SQLite accepts autoincrement only on an integer primary key, so the declared type is
        // overridden; the descriptor must also have primaryKey set.
        const wchar_t* type = c.autoIncrement               ? L"integer"
                              : (c.type >= 0 && c.type < 3) ? kColumnTypeNames[c.type]
                                                            : kColumnTypeNames[0];
        // Unused parts leave extra blanks, which SQL ignores. An autoincrement key "id" followed
        // by another column yields "id integer primary key autoincrement NULL , ".
        sql += plat::Format(L"%s %s %s %s %s %s", c.name, type, c.primaryKey ? L"primary key" : L"",
                            c.autoIncrement ? L"autoincrement" : L"", c.notNull ? L"Not NULL" : L"NULL",
                            i + 1 < count ? L", " : L"");
    }
    sql += L");";
    *output = std::move(sql);
    return 0;
}

int zvSqliteDB::TableExists(std::wstring_view table) {
    // Names in SQL compare without regard to ASCII case; the sqlite_ tables are SQLite's own.
    int count = 0;
    // If the query fails, for instance on a closed or locked database, count stays 0 and the table
    // is reported as missing; LastResultCode tells the two apart.
    ExecuteInt(L"select count(*) from sqlite_master where type in ('table', 'view') and name = ? collate nocase;",
               {std::wstring(table)}, count);
    if (count > 0) return 1;
    const std::wstring lower = plat::ToLower(table);
    // The schema table does not list itself, so its two names are answered here, and only while a
    // database is open.
    return (lower == L"sqlite_master" || lower == L"sqlite_schema") && IsOpen() ? 1 : 0;
}

int zvSqliteDB::GetColumnNames(std::wstring_view table, std::vector<zvColumnDesc>& output) {
    output.clear();
    CheckNotReentered();
    if (owner_.load() == std::this_thread::get_id()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    OwnerMark mark(owner_);
    if (!db_) return 0;
    // The names come from the compiled statement, so no row has to match. The condition on rowid
    // keeps the step from scanning the table.
    const std::string sql = plat::WideToUtf8(plat::Format(L"select * from %s where rowid = 0;", table));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        zvLogDebug(L"zvSqliteDB::GetColumnNames - %s", sqlite3_errmsg(db_));
        return 0;
    }
    sqlite3_step(stmt);
    const int columns = std::min(sqlite3_column_count(stmt), kMaxColumns);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        // Only the name is filled in; type and flags keep their zero defaults and say nothing
        // about the real column.
        zvColumnDesc d;
        d.name = plat::Utf8ToWide(name ? name : "").substr(0, zvSqliteField::kNameChars);
        output.push_back(std::move(d));
    }
    sqlite3_finalize(stmt);
    return columns;
}

int zvSqliteDB::CheckSchema(std::wstring_view table, const zvColumnDesc* wanted, int wantedCount) {
    std::vector<zvColumnDesc> existing;
    // The mutex is taken and released inside this call, and again inside MigrateTable, because it
    // cannot be held across both.
    const int existingCount = GetColumnNames(table, existing);
    for (int i = 0; i < wantedCount; ++i) {
        // Names are compared exactly, position by position, and types are not compared. With id,
        // name in the table and id, age, name wanted, position 1 differs and the table is rebuilt.
        if (i >= existingCount || existing[static_cast<std::size_t>(i)].name != wanted[i].name) {
            MigrateTable(table, existing.data(), existingCount, wanted, wantedCount);
            break;
        }
    }
    return 0;
}

// Expects the mutex to be held and the connection to be open. The error string is written only on
// failure.
bool zvSqliteDB::RunLocked(const std::string& sql, std::string* error) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    *error = message ? message : sqlite3_errstr(rc);
    // The message was allocated by SQLite and must go back through its own free function, which
    // accepts null.
    sqlite3_free(message);
    return false;
}

int zvSqliteDB::MigrateTable(std::wstring_view table, const zvColumnDesc* existing, int existingCount,
                             const zvColumnDesc* wanted, int wantedCount) {
    const std::wstring temp = plat::Format(L"%s_Temp", table);
    std::wstring create;
    BuildCreateTable(temp, wanted, wantedCount, &create);

    // Two parallel lists: the nth source expression fills the nth target column. With id, name
    // existing and id, age, name wanted, where age is a number, they become "id,age,name" and
    // "id,0,name".
    std::wstring targets, sources;
    for (int i = 0; i < wantedCount; ++i) {
        const zvColumnDesc& w = wanted[i];
        if (i) {
            targets += L',';
            sources += L',';
        }
        targets += w.name;
        bool found = false;
        for (int j = 0; j < existingCount && !found; ++j) found = existing[j].name == w.name;
        if (found) {
            sources += w.name;
        } else if (w.autoIncrement) {
            sources += L"NULL";  // SQLite numbers the rows
        } else {
            // A new column gets an empty text or 0 according to its declared type; any other type
            // gets NULL.
            sources += w.type == 0 ? L"''" : w.type == 1 ? L"0" : L"NULL";
        }
    }

    // One transaction: a failure at any step, or a crash, leaves the table as it was. A
    // savepoint also nests inside a transaction of the caller.
    const std::wstring steps[] = {
        L"savepoint zvMigrateTable;",
        plat::Format(L"drop table if exists %s;", temp),
        create,
        plat::Format(L"insert into %s (%s) select %s from %s;", temp, targets, sources, table),
        plat::Format(L"drop table %s;", table),
        plat::Format(L"alter table %s rename to %s;", temp, table),
        L"release zvMigrateTable;",
    };

    // The preparation above touches only local data, so the lock is taken just for the steps, and
    // no other thread's statement can come between them.
    CheckNotReentered();
    if (owner_.load() == std::this_thread::get_id()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    OwnerMark mark(owner_);
    if (!db_) return 0;
    for (const auto& step : steps) {
        std::string error;
        if (RunLocked(plat::WideToUtf8(step), &error)) continue;
        // Stored before the rollback, whose own statements would replace the connection's error
        // code.
        lastResult_.store(sqlite3_errcode(db_) & 0xFF);
        zvLogError(L"zvSqliteDB::MigrateTable - %s: %s failed: %s", table, step, error);
        // If the savepoint itself failed, there is nothing to undo. Otherwise rolling back to it
        // restores the table but leaves the savepoint open, so it must also be released to end the
        // transaction.
        if (&step != &steps[0]) {
            std::string ignored;
            RunLocked("rollback to zvMigrateTable;", &ignored);
            RunLocked("release zvMigrateTable;", &ignored);
        }
        break;
    }
    return 0;
}

// ---- escaping ------------------------------------------------------------------------------

void zvSqlEscape(std::wstring_view source, std::wstring& output) {
    // The source must not be a view of output, because this would erase it before it is read. For
    // example, O'Brien comes out as O''Brien.
    output.clear();
    output.reserve(source.size() + 8);
    for (wchar_t c : source) {
        output.push_back(c);
        if (c == L'\'') output.push_back(L'\'');
    }
}

// Same result as zvSqlEscape, with the destination as the first argument.
void zvSqlEscapeCopy(std::wstring& output, std::wstring_view text) {
    zvSqlEscape(text, output);
}
