// The program's SQLite connection: open, close, run one statement with bound parameter values and
// hand each result row to a callback; table creation and schema migration from column
// descriptors.
//
// One object may be shared by several threads: every call runs under the object's own mutex, so
// statements never overlap and Close waits for a statement in progress. A row callback must not
// call back into the same object.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

// SQLite's fundamental type codes, as the fields carry them.
inline constexpr int ZV_SQLITE_INTEGER = 1;
inline constexpr int ZV_SQLITE_FLOAT = 2;
inline constexpr int ZV_SQLITE_TEXT = 3;
inline constexpr int ZV_SQLITE_BLOB = 4;
inline constexpr int ZV_SQLITE_NULL = 5;

// One column value of one result row.
class zvSqliteField {
  public:
    static constexpr std::size_t kNameChars = 255;

    zvSqliteField() = default;
    zvSqliteField(std::wstring_view name, int type, int size);
    ~zvSqliteField();
    zvSqliteField(zvSqliteField&&) noexcept = default;
    zvSqliteField& operator=(zvSqliteField&&) noexcept = default;

    // Name (at most 255 characters), type and a copy of `size` bytes of `data` (none for a
    // negative size).
    void Set(std::wstring_view name, int type, int size, const void* data);

    const std::wstring& Name() const { return name_; }
    int Type() const { return type_; }
    int Size() const { return size_; }
    const void* GetData() const { return data_.get(); }
    int64_t AsInt64() const;
    double AsDouble() const;
    // SQLite's name of the storage class: "integer", "real", "text", "blob", "null".
    const wchar_t* TypeName() const;
    // Integer as "%I64d", floating point as "%lf", text from UTF-8, a blob's bytes read as UTF-16LE
    // up to the first NUL; nothing for a null field.
    std::optional<std::wstring> ToText() const;

  private:
    std::wstring name_;
    int type_ = 0;
    int size_ = 0;
    std::unique_ptr<unsigned char[]> data_;
};

// A parameter value bound to a statement: 64-bit integer, double, text or null.
class zvSqliteParam {
  public:
    enum class Kind { Null, Integer, Float, Text };

    zvSqliteParam() = default;
    zvSqliteParam(std::nullptr_t) {}
    zvSqliteParam(int v) : kind_(Kind::Integer), i_(v) {}
    zvSqliteParam(long v) : kind_(Kind::Integer), i_(v) {}
    zvSqliteParam(long long v) : kind_(Kind::Integer), i_(v) {}
    zvSqliteParam(unsigned v) : kind_(Kind::Integer), i_(v) {}
    zvSqliteParam(unsigned long v) : kind_(Kind::Integer), i_(static_cast<int64_t>(v)) {}
    zvSqliteParam(double v) : kind_(Kind::Float), d_(v) {}
    zvSqliteParam(const wchar_t* v) : kind_(v ? Kind::Text : Kind::Null), text_(v ? v : L"") {}
    zvSqliteParam(std::wstring v) : kind_(Kind::Text), text_(std::move(v)) {}
    zvSqliteParam(std::wstring_view v) : kind_(Kind::Text), text_(v) {}

    Kind kind() const { return kind_; }
    int64_t integer() const { return i_; }
    double real() const { return d_; }
    const std::wstring& text() const { return text_; }

  private:
    Kind kind_ = Kind::Null;
    int64_t i_ = 0;
    double d_ = 0;
    std::wstring text_;
};

using zvSqliteParams = std::vector<zvSqliteParam>;

// Row number (from 1), column count, the row's fields, user pointer. 0 stops after this row.
using zvSqliteCallback = std::function<int(int row, int columns, zvSqliteField* fields, void* user)>;

// One column of a table declaration. Type: 0 "text", 1 "number", 2 "binary"; an autoincrement
// column is declared "integer" whatever its type.
struct zvColumnDesc {
    std::wstring name;
    int type = 0;
    int primaryKey = 0;
    int autoIncrement = 0;
    int notNull = 0;
};

class zvSqliteDB {
  public:
    static constexpr int kMaxColumns = 256;
    // How long a statement waits while another process holds the file, unless a deadline is set.
    static constexpr int kBusyTimeoutMs = 5000;

    zvSqliteDB() = default;
    ~zvSqliteDB();
    zvSqliteDB(const zvSqliteDB&) = delete;
    zvSqliteDB& operator=(const zvSqliteDB&) = delete;

    // Opens or creates the database file; 1 on success, else 0 and the object stays closed.
    int Open(std::wstring_view path);
    // Closes the connection (waiting for a statement in progress); always 1.
    int Close();
    int IsOpen();

    // Runs the first statement of `sql` with `params` bound to its parameters 1, 2, …; each row
    // goes to `callback`. Returns the number of rows delivered: 0 when closed, when the statement
    // cannot be prepared, and for statements that yield no rows.
    int Execute(std::wstring_view sql, const zvSqliteParams& params = {},
                const zvSqliteCallback& callback = nullptr, void* user = nullptr);
    // First column of the rows as an int, a float or a text (cut to bufferSize - 1 characters);
    // a null value stops there and leaves the output as it was. Return the row count.
    int ExecuteInt(std::wstring_view sql, int& output);
    int ExecuteInt(std::wstring_view sql, const zvSqliteParams& params, int& output);
    int ExecuteFloat(std::wstring_view sql, float& output);
    int ExecuteFloat(std::wstring_view sql, const zvSqliteParams& params, float& output);
    int ExecuteText(std::wstring_view sql, std::wstring& output, std::size_t bufferSize);
    int ExecuteText(std::wstring_view sql, const zvSqliteParams& params, std::wstring& output,
                    std::size_t bufferSize);

    // "create table <name> ( <column>, … );" into `output`; -1 when it is null, else 0.
    int BuildCreateTable(std::wstring_view table, const zvColumnDesc* columns, int count,
                         std::wstring* output);
    // 1 when the database has a table (or view) of that name, asked of the schema without a
    // statement that fails for a missing one.
    int TableExists(std::wstring_view table);
    // The table's column names in table order (at most 256); their number, 0 for a missing table.
    int GetColumnNames(std::wstring_view table, std::vector<zvColumnDesc>& output);
    // Migrates the table when its columns differ from `wanted` by name and position (extra
    // trailing columns are left as they are); 0.
    int CheckSchema(std::wstring_view table, const zvColumnDesc* wanted, int wantedCount);
    // Rebuilds the table with the wanted columns in one transaction, keeping the data of the
    // columns of the same name; on any failure the table stays as it was. 0.
    int MigrateTable(std::wstring_view table, const zvColumnDesc* existing, int existingCount,
                     const zvColumnDesc* wanted, int wantedCount);

    // SQLite's primary result code of the last Open, Execute or migration step of this object
    // (SQLITE_OK, SQLITE_BUSY, SQLITE_NOTADB, ...): why a call delivered nothing.
    int LastResultCode() const { return lastResult_.load(); }
    // While another process holds the file, statements wait until this point at the latest (in
    // all, over every statement until the deadline is cleared); without one each statement waits
    // kBusyTimeoutMs.
    void SetBusyDeadline(std::chrono::steady_clock::time_point deadline);
    void ClearBusyDeadline();

  private:
    static int BusyHandler(void* self, int count);
    int ExecuteLocked(std::wstring_view sql, const zvSqliteParams& params, const zvSqliteCallback& callback,
                      void* user);
    // Runs a statement that yields no rows; the SQLite error text on failure.
    bool RunLocked(const std::string& sql, std::string* error);
    void CheckNotReentered() const;

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<bool> open_{false};  // IsOpen must not wait for a running statement
    std::atomic<int> lastResult_{0};
    std::atomic<int64_t> busyDeadline_{0};  // steady-clock nanoseconds; 0: none
    std::chrono::steady_clock::time_point busySince_;  // of the statement waiting now
    sqlite3* db_ = nullptr;
};

// Doubles every single quote so the text can stand inside an SQL string literal. Statements of
// this program bind their values instead.
void zvSqlEscape(std::wstring_view source, std::wstring& output);
void zvSqlEscapeCopy(std::wstring& output, std::wstring_view text);
