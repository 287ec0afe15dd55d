/*
 * Stores play history and resume positions in a SQLite file and runs other callers' statements on
 * the same connection. A caller's statement takes the connection, checks the state and applies the
 * queued position saves before it runs, so it sees every save made earlier. The first save starts
 * a writer thread that empties the same queue when no UI call does. The queue lock may be taken
 * while the connection is held, but nobody waits for the connection while holding the queue lock,
 * which rules out a deadlock. Methods ending in Locked expect their caller to hold the connection.
 */
#include "app/KivoHistory.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>

#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "platform/format.h"
#include "platform/localtime.h"
#include "platform/paths.h"

namespace {

constexpr int kText = 0;
constexpr int kNumber = 1;

// finish is 0 or 1 and lastpos is in seconds. The later statements name these columns in their SQL
// text, so a renamed column must be changed there too.
const zvColumnDesc kPlayHistory[] = {
    {L"idx", kNumber, 1, 1, 0},    {L"filename", kText, 0, 0, 0},      {L"path", kText, 0, 0, 0},
    {L"playtime", kText, 0, 0, 0}, {L"runningtime", kNumber, 0, 0, 0}, {L"lastpos", kNumber, 0, 0, 0},
    {L"finish", kNumber, 0, 0, 0},
};
const zvColumnDesc kBookmark[] = {
    {L"idx", kNumber, 1, 1, 0}, {L"bookmarkName", kText, 0, 0, 0}, {L"filename", kText, 0, 0, 0},
    {L"path", kText, 0, 0, 0},  {L"markpos", kNumber, 0, 0, 0},
};
const zvColumnDesc kPlayListName[] = {
    {L"idx", kNumber, 1, 1, 0},
    {L"name", kText, 0, 0, 0},
};
const zvColumnDesc kPlayList[] = {
    {L"idx", kNumber, 1, 1, 0},    {L"plidx", kNumber, 0, 0, 0}, {L"type", kNumber, 0, 0, 0},
    {L"filename", kText, 0, 0, 0}, {L"path", kText, 0, 0, 0},
};
const zvColumnDesc kPlaySection[] = {
    {L"idx", kNumber, 1, 1, 0}, {L"name", kText, 0, 0, 0},       {L"filename", kText, 0, 0, 0},
    {L"path", kText, 0, 0, 0},  {L"startpos", kNumber, 0, 0, 0}, {L"endpos", kNumber, 0, 0, 0},
};
const zvColumnDesc kAppInfo[] = {
    {L"varname", kNumber, 1, 1, 0},
    {L"charvalue", kText, 0, 0, 0},
    {L"intvalue", kNumber, 0, 0, 0},
};

struct TableDesc {
    const wchar_t* name;
    const zvColumnDesc* columns;
    int count;
};
// Each count must equal the length of its column array, for example 7 for kPlayHistory, because
// the pointer alone carries no length.
const TableDesc kTables[] = {
    {L"playHistory", kPlayHistory, 7}, {L"bookmark", kBookmark, 5},       {L"playlistname", kPlayListName, 2},
    {L"playList", kPlayList, 5},       {L"playsection", kPlaySection, 6}, {L"appInfo", kAppInfo, 3},
};

// The fields are padded with zeros, so nine in the morning gives 09 and the stored texts sort in
// time order.
std::wstring LocalTimeText() {
    const plat::LocalTime local = plat::LocalTimeOf(std::time(nullptr));
    return plat::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day, local.hour,
                        local.minute, local.second);
}

// These results are temporary: the same statement may succeed later, so the file is kept and the
// work is tried again.
bool IsHeld(int rc) {
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Waiting does not help with these results; they lead to the file being renamed and a new one
// made.
bool IsDamaged(int rc) {
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

}  // namespace

// ---- one call of the UI thread ----

bool CKivoHistoryStore::Connection::LockUntil(Clock::time_point deadline) {
    // Ownership is the held_ flag, not the mutex, which is locked only for moments. A holder that
    // asks again would wait for itself, so the connection must not be taken twice by one thread.
    std::unique_lock<std::mutex> lock(mutex_);
    // False means that the deadline passed with the connection still held by someone else; the
    // caller then owns nothing and must not call Unlock.
    if (!free_.wait_until(lock, deadline, [this] { return !held_; })) return false;
    held_ = true;
    return true;
}

void CKivoHistoryStore::Connection::Lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [this] { return !held_; });
    held_ = true;
}

void CKivoHistoryStore::Connection::Unlock() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    // One waiter is enough, since only one can become the next holder.
    free_.notify_one();
}

// The connection for the rest of a block, without a time limit.
class CKivoHistoryStore::ConnectionHold {
  public:
    explicit ConnectionHold(Connection& c) : c_(c) { c_.Lock(); }
    ~ConnectionHold() { c_.Unlock(); }
    ConnectionHold(const ConnectionHold&) = delete;
    ConnectionHold& operator=(const ConnectionHold&) = delete;

  private:
    Connection& c_;
};

class CKivoHistoryStore::UiCall {
  public:
    explicit UiCall(CKivoHistoryStore& store)
        : store_(store), locked_(store.m_dbLock.LockUntil(Clock::now() + std::chrono::milliseconds(kUiBudgetMs))) {
        // The budget covers the wait for the connection (the writer may hold it) and every
        // statement after it.
        if (locked_) store_.m_db.SetBusyDeadline(start_ + std::chrono::milliseconds(kUiBudgetMs));
    }
    ~UiCall() {
        if (!locked_) return;
        // The deadline belongs to this call, so it is removed before the connection is passed on;
        // otherwise the next holder would run under a time that may already be over.
        store_.m_db.ClearBusyDeadline();
        store_.m_dbLock.Unlock();
    }
    UiCall(const UiCall&) = delete;
    UiCall& operator=(const UiCall&) = delete;
    bool Locked() const { return locked_; }

  private:
    CKivoHistoryStore& store_;
    // Must stay declared before locked_: members are initialised in order of declaration, and the
    // clock has to be read before the wait for the connection begins.
    const Clock::time_point start_ = Clock::now();
    const bool locked_;
};

// ---- store ----

CKivoHistoryStore::~CKivoHistoryStore() {
    Close();
}

std::wstring CKivoHistoryStore::DefaultPath() {
    const std::wstring documents = plat::DocumentsFolder();
    const std::wstring folder = plat::Format(L"%s/KivoPlayer", documents);
    // Kind 0 is taken to mean that nothing exists at this path.
    if (zvGetPathKind(folder) == 0) zvCreateFolderChain(folder);
    return plat::Format(L"%s/KivoPlayer/KivoPlayer.dat", documents);
}

void CKivoHistoryStore::SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& fileName) {
    zvSplitFolderAndName(path, &folder, &fileName);
}

bool CKivoHistoryStore::Open(const std::wstring& path) {
    UiCall call(*this);
    if (!call.Locked()) return false;
    m_path = path;
    return OpenLocked();
}

bool CKivoHistoryStore::OpenLocked() {
    m_lastTry = Clock::now();
    // The second round exists only for a damaged file: the first sets it aside and the next opens
    // a new one in its place. Every other failure ends the call at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_db.Open(m_path)) {
            const int rc = m_db.LastResultCode();
            if (attempt == 0 && IsDamaged(rc)) {
                SetAside(L"it is not a database, or its schema cannot be read");
                continue;
            }
            zvLogError(L"CKivoHistoryStore::Open - %s cannot be opened (SQLite result %d): no history in this run",
                       m_path, rc);
            m_state = State::kClosed;
            return false;
        }
        if (ShapeTables()) {
            m_state = State::kReady;
            return true;
        }
        // Read before Close, so that the code still tells why the tables could not be shaped.
        const int rc = m_db.LastResultCode();
        m_db.Close();
        if (IsHeld(rc)) {
            m_state = State::kReady;  // so that StartWaiting reports the change
            StartWaiting(L"the tables could not be read");
            return false;
        }
        if (attempt == 0 && IsDamaged(rc)) {
            SetAside(L"its tables cannot be read");
            continue;
        }
        zvLogError(L"CKivoHistoryStore::Open - the tables of %s cannot be made (SQLite result %d): no history", m_path,
                   rc);
        m_state = State::kClosed;
        return false;
    }
    m_state = State::kClosed;
    return false;
}

void CKivoHistoryStore::SetAside(const std::wstring& why) {
    // The connection has to let go of the file before it is renamed.
    m_db.Close();
    const std::string file = plat::ToFsPath(m_path);
    const std::string aside = file + ".damaged";
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    // A journal left beside it belongs to the damaged copy: it must never be played back into the
    // new file.
    std::error_code journal;
    if (std::filesystem::exists(file + "-journal", journal))
        std::filesystem::rename(file + "-journal", aside + "-journal", journal);
    // The damaged file is still in place, so the second round of OpenLocked meets it again and
    // gives up with the state closed.
    if (ec) {
        zvLogError(L"CKivoHistoryStore::Open - %s is damaged (%s) and cannot be set aside: %s", m_path, why,
                   plat::Utf8ToWide(ec.message()));
        return;
    }
    zvLogError(L"CKivoHistoryStore::Open - %s is damaged (%s): it was set aside as %s and a new one is made", m_path,
               why, plat::FromFsPath(aside));
}

bool CKivoHistoryStore::Busy() const {
    return IsHeld(m_db.LastResultCode());
}

void CKivoHistoryStore::StartWaiting(const wchar_t* what) {
    // Moved forward on every failure, even when already waiting, so the pause before the next try
    // counts from the latest one. The error line below is written only on the change to waiting.
    m_lastTry = Clock::now();
    if (m_state == State::kWaiting) return;
    m_state = State::kWaiting;
    zvLogError(L"CKivoHistoryStore - %s: another program holds %s; the history is off until the next file is "
               L"opened",
               what, m_path);
}

bool CKivoHistoryStore::ShapeTables() {
    // Stops at the first statement that finds the database held or damaged.
    auto failed = [this] {
        const int rc = m_db.LastResultCode();
        return IsHeld(rc) || IsDamaged(rc);
    };
    for (const TableDesc& table : kTables) {
        const bool exists = m_db.TableExists(table.name) != 0;
        // Checked before the answer is used: a lookup that failed on a held database would
        // otherwise look like a missing table and lead to a create statement.
        if (failed()) return false;
        if (exists) {
            m_db.CheckSchema(table.name, table.columns, table.count);
        } else {
            std::wstring create;
            m_db.BuildCreateTable(table.name, table.columns, table.count, &create);
            m_db.Execute(create);
            if (failed()) return false;
            // The key column takes its own numbers; the version is kept in the other two.
            if (std::wstring_view(table.name) == L"appInfo")
                m_db.Execute(L"insert into appInfo (charvalue, intvalue) values (?, ?);", {L"dbversion", 1000});
        }
        if (failed()) return false;
    }
    // Also for a table made by an older run that lost its index.
    m_db.Execute(L"create index if not exists playHistoryFileName on playHistory(filename);");
    return !failed();
}

bool CKivoHistoryStore::IsOpen() {
    return m_db.IsOpen() != 0;
}

bool CKivoHistoryStore::IsWaitingForDatabase() {
    ConnectionHold hold(m_dbLock);
    return m_state == State::kWaiting;
}

void CKivoHistoryStore::Close() {
    {
        // The flag is set under the queue lock so that the writer cannot miss it between testing
        // its condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stopWriter = true;
    }
    m_queueChanged.notify_all();
    // The writer is joined before the connection is taken, because its last round needs the
    // connection itself; the other order would block both threads. A second Close finds nothing to
    // join.
    if (m_writer.joinable()) m_writer.join();
    ConnectionHold hold(m_dbLock);
    m_db.Close();
    m_state = State::kClosed;
}

void CKivoHistoryStore::ReadRememberedLocked(const std::wstring& fileName, int* lastpos, int* finish) {
    // Only the name is compared, so files of the same name in different folders share one
    // remembered position. The highest idx is the newest row.
    m_db.Execute(L"select lastpos, finish from playHistory where filename = ? order by idx desc limit 1;",
                 {fileName}, [&](int, int columns, zvSqliteField* fields, void*) {
                     if (columns >= 2) {
                         *lastpos = static_cast<int>(fields[0].AsInt64());
                         *finish = static_cast<int>(fields[1].AsInt64());
                     }
                     return 0;
                 });
}

bool CKivoHistoryStore::UsableLocked(bool retry) {
    // A closed state is never left from here; only a waiting one can become ready again.
    if (m_state == State::kReady) return true;
    // The open of a file (`retry`) tries a database that was held again, at most once a second.
    if (!retry || m_state != State::kWaiting || Clock::now() - m_lastTry < std::chrono::seconds(1)) return false;
    if (!m_db.IsOpen()) return OpenLocked();
    // Nothing is tested at this point. The connection is still open, so the caller's next
    // statement shows whether the database is free, and a busy result sets the state back to
    // waiting.
    m_state = State::kReady;
    return true;
}

int CKivoHistoryStore::AddPlayHistory(const std::wstring& path, int64_t runningTime, bool wholeTextIsName) {
    std::wstring folder, fileName = path;
    if (!wholeTextIsName) SplitPath(path, folder, fileName);
    const std::wstring playtime = LocalTimeText();

    UiCall call(*this);
    if (!call.Locked() || !UsableLocked(true)) return -1;
    // Queued saves name the old row by its idx. They must reach it before it is read and deleted
    // below, or the newest position would be lost with it.
    if (!ApplyQueuedLocked()) {
        StartWaiting(L"the history row was not written");
        return -1;
    }
    // All of it or nothing: a row that could not be inserted must not leave two rows, nor none.
    m_db.Execute(L"begin immediate;");
    if (m_db.LastResultCode() != SQLITE_OK) {
        if (Busy()) StartWaiting(L"the history row was not written");
        return -1;
    }
    int lastpos = 0, finish = 0;
    bool ok = true;
    // The open keeps the remembered position until a newer one is saved.
    ReadRememberedLocked(fileName, &lastpos, &finish);
    ok = ok && m_db.LastResultCode() == SQLITE_OK;
    if (ok) m_db.Execute(L"delete from playHistory where filename = ?;", {fileName});
    ok = ok && m_db.LastResultCode() == SQLITE_OK;
    if (ok)
        m_db.Execute(
            L"insert into playHistory (filename, path, playtime, runningtime, lastpos, finish) values (?, ?, ?, "
            L"?, ?, ?);",
            {fileName, folder, playtime, static_cast<long long>(runningTime), lastpos, finish});
    ok = ok && m_db.LastResultCode() == SQLITE_OK;
    int inserted = 0, row = -1;
    // Must follow the insert directly, since changes() reports the latest insert, update or
    // delete.
    if (ok) ok = m_db.ExecuteInt(L"select changes();", inserted) == 1 && inserted == 1;
    // This number is what SavePlayPosition later compares with idx, so idx must be the rowid of
    // the table.
    if (ok) ok = m_db.ExecuteInt(L"select last_insert_rowid();", row) == 1;
    if (ok) {
        m_db.Execute(L"commit;");
        ok = m_db.LastResultCode() == SQLITE_OK;
    }
    if (ok) return row;
    // Read before the rollback, whose own result would replace the code of the statement that
    // failed.
    const bool held = Busy();
    m_db.Execute(L"rollback;");
    if (held) StartWaiting(L"the history row was not written");
    return -1;
}

int CKivoHistoryStore::GetLastPlayPosition(const std::wstring& fileName) {
    int lastpos = 0, finish = 0;
    UiCall call(*this);
    if (!call.Locked() || !UsableLocked(true)) return 0;
    if (!ApplyQueuedLocked()) {
        StartWaiting(L"the remembered position was not read");
        return 0;
    }
    ReadRememberedLocked(fileName, &lastpos, &finish);
    if (Busy()) StartWaiting(L"the remembered position was not read");
    // A finished file starts again from 0 even though its lastpos is kept: 754 with finish 1 gives
    // 0, and 754 with finish 0 gives 754. A failed read leaves both at 0, which also means the
    // beginning.
    return finish == 1 ? 0 : (lastpos > 0 ? lastpos : 0);
}

void CKivoHistoryStore::ResetPlayPosition(const std::wstring& path) {
    std::wstring folder, fileName;
    SplitPath(path, folder, fileName);
    UiCall call(*this);
    if (!call.Locked() || !UsableLocked(true)) return;
    // Saves made before the reset are written first; left in the queue, they would put the old
    // position back afterwards.
    if (!ApplyQueuedLocked()) {
        StartWaiting(L"the position was not reset");
        return;
    }
    m_db.Execute(L"update playHistory set lastpos = 0, finish = 0 where filename = ? and path = ?;",
                 {fileName, folder});
    if (Busy()) StartWaiting(L"the position was not reset");
}

void CKivoHistoryStore::SavePlayPosition(int row, int seconds, bool finished) {
    // AddPlayHistory returns -1 when it made no row, so its result can be passed on without a
    // test.
    if (row < 0) return;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_stopWriter) return;
        // While the database is held saves wait: only the newest of a row is worth keeping. The
        // front may be being applied right now, so it is never replaced.
        if (m_queue.size() >= 2 && m_queue.back().row == row) {
            m_queue.back() = {row, seconds, finished};
        } else {
            m_queue.push_back({row, seconds, finished});
        }
        // The new thread first needs the queue lock held here, so it starts its work only after
        // this block ends.
        if (!m_writer.joinable()) m_writer = std::thread([this] { WriterLoop(); });
    }
    m_queueChanged.notify_all();
}

void CKivoHistoryStore::Flush() {
    std::unique_lock<std::mutex> lock(m_queueLock);
    // An empty queue is not enough: the writer must also have finished its round and let go of the
    // connection.
    m_queueChanged.wait(lock, [this] { return (m_queue.empty() || m_writerStalled) && !m_writerBusy; });
}

bool CKivoHistoryStore::ApplyJobLocked(const Job& job) {
    if (job.finished)
        m_db.Execute(L"update playHistory set finish = 1 where idx = ?;", {job.row});
    else
        m_db.Execute(L"update playHistory set lastpos = ?, finish = 0 where idx = ?;", {job.seconds, job.row});
    // Only a held database keeps the save in the queue. After any other result it counts as
    // served, so one failing save cannot stop those behind it.
    return !Busy();
}

bool CKivoHistoryStore::ApplyQueuedLocked() {
    // Only holders of the connection take jobs off the queue, so the front stays the same while it
    // is applied; new saves join at the back meanwhile.
    for (;;) {
        Job job;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty()) return true;
            // Copied, not removed, so that the save is still queued if the statement fails. The
            // queue lock is free during the statement, and SavePlayPosition does not wait for the
            // disk.
            job = m_queue.front();
        }
        if (!m_db.IsOpen()) return false;
        if (!ApplyJobLocked(job)) return false;
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.pop_front();
        m_queueChanged.notify_all();
    }
}

void CKivoHistoryStore::WriterLoop() {
    std::unique_lock<std::mutex> lock(m_queueLock);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_stopWriter || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, and every save is served
        // Noted before the try. If the stop arrives during it, this round does not count as the
        // last: the wait at the end returns at once and one more full try follows.
        const bool last = m_stopWriter;
        // Set before the queue lock is released, so that Flush cannot return while this round is
        // under way.
        m_writerBusy = true;
        lock.unlock();
        bool applied;
        {
            ConnectionHold hold(m_dbLock);
            // The time runs from here, after the connection was won, so waiting for a UI call does
            // not shorten the writer's try.
            m_db.SetBusyDeadline(Clock::now() + std::chrono::milliseconds(kWriterBudgetMs));
            applied = ApplyQueuedLocked();
            m_db.ClearBusyDeadline();
        }
        lock.lock();
        m_writerBusy = false;
        m_writerStalled = !applied;
        m_queueChanged.notify_all();
        if (applied) continue;
        if (last) {
            zvLogError(L"CKivoHistoryStore - %d play positions were not saved: %s is held by another program",
                       static_cast<int>(m_queue.size()), m_path);
            m_queue.clear();
            return;
        }
        // The database is held (or not open): try again a little later, or once more at the close.
        m_queueChanged.wait_for(lock, std::chrono::milliseconds(kWriterRetryMs), [this] { return m_stopWriter; });
    }
}

int CKivoHistoryStore::Execute(std::wstring_view sql, const zvSqliteParams& params,
                               const zvSqliteCallback& callback) {
    UiCall call(*this);
    // Without the retry, a statement from here returns 0 while the history is waiting, and does
    // not delay its caller with another try.
    if (!call.Locked() || !UsableLocked(false)) return 0;
    if (!ApplyQueuedLocked()) return 0;
    const int rows = m_db.Execute(sql, params, callback);
    if (Busy()) StartWaiting(L"a statement was not run");
    return rows;
}

bool CKivoHistoryStore::ExecuteChange(std::wstring_view sql, const zvSqliteParams& params) {
    UiCall call(*this);
    // A user's own write tries a database that was held again, as the open of a file does.
    if (!call.Locked() || !UsableLocked(true)) return false;
    if (!ApplyQueuedLocked()) {
        StartWaiting(L"a row was not written");
        return false;
    }
    m_db.Execute(sql, params);
    if (m_db.LastResultCode() != SQLITE_OK) {
        if (Busy()) StartWaiting(L"a row was not written");
        return false;
    }
    int changed = 0;
    // A statement that ran but matched no row, such as a delete of something already gone, also
    // gives false.
    return m_db.ExecuteInt(L"select changes();", changed) == 1 && changed > 0;
}
