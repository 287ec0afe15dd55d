// The per-user database of play history, bookmarks and play sections, and the saving of play
// positions by one writer thread.
//
// Another process may hold the database (a second player, or any program with an exclusive
// transaction on it). The UI thread never waits for it for more than kUiBudgetMs per call: a call
// that cannot get at the database in that time does nothing (its caller gets the "no history"
// answer), the history is off until the next open of a file tries again, and an error line says
// so. Position saves wait on the writer thread instead, and are applied as soon as the database is
// free again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/zvSqliteDB.h"

class CKivoHistoryStore {
  public:
    // At most this long on the UI thread per call, statements and the wait for the connection in all.
    static constexpr int kUiBudgetMs = 450;
    // One try of the writer thread on a held database; it tries again after kWriterRetryMs.
    static constexpr int kWriterBudgetMs = 400;
    static constexpr int kWriterRetryMs = 1000;

    CKivoHistoryStore() = default;
    ~CKivoHistoryStore();
    CKivoHistoryStore(const CKivoHistoryStore&) = delete;
    CKivoHistoryStore& operator=(const CKivoHistoryStore&) = delete;

    // Documents/KivoPlayer/KivoPlayer.dat; the folder is created when it is missing.
    static std::wstring DefaultPath();
    // Opens the file and creates or migrates the six tables. A file that is no database, or whose
    // schema cannot be read, is set aside (renamed with a ".damaged" suffix) and a new one is made.
    // False when the database cannot be used now: it cannot be opened at all (every later call
    // then does nothing), or another process holds it (the next open of a file tries again).
    bool Open(const std::wstring& path);
    // Serves every queued save (waiting at most one writer try for a held database), ends the
    // writer and closes the connection.
    void Close();
    bool IsOpen();
    // True while the database is held by another process and the history waits for it.
    bool IsWaitingForDatabase();

    // Replaces the row of the file name by a new one in one transaction (or leaves everything as
    // it was); the new row keeps the remembered position of the one it replaces, until a newer
    // one is saved. The new row id, -1 without a database. A capture input is no path: the whole
    // text is its name, with no folder.
    int AddPlayHistory(const std::wstring& path, int64_t runningTime, bool wholeTextIsName = false);
    // Seconds to resume the file name from; 0 when none is kept or it was played to the end.
    int GetLastPlayPosition(const std::wstring& fileName);
    // Position 0, not finished, for the rows of this file in its folder (synchronous).
    void ResetPlayPosition(const std::wstring& path);
    // Queued for the writer: saves are applied in the order they were made, and before any later
    // statement of the UI thread.
    void SavePlayPosition(int row, int seconds, bool finished);
    // Waits until every queued save has been applied, or the writer has found the database held.
    void Flush();

    // Statements of the other users of the database, serialised with the store's own.
    int Execute(std::wstring_view sql, const zvSqliteParams& params = {},
                const zvSqliteCallback& callback = nullptr);
    // A statement that writes rows (insert, delete), serialised the same way: true only when it ran
    // and changed at least one row.
    bool ExecuteChange(std::wstring_view sql, const zvSqliteParams& params);

    // Folder (without trailing separator) and file name of a path, as every statement uses them.
    static void SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& fileName);

  private:
    struct Job {
        int row = -1;
        int seconds = 0;
        bool finished = false;
    };
    using Clock = std::chrono::steady_clock;
    enum class State { kClosed, kReady, kWaiting };

    // Holds the connection for one call of the UI thread: its budget runs from here.
    class UiCall;

    void WriterLoop();
    // Opens and shapes the file; the connection lock is held. Sets m_state.
    bool OpenLocked();
    // False when a statement found the database held or damaged (its result code tells which).
    bool ShapeTables();
    // Whether this call of the UI thread may use the connection; the open of a file (`retry`)
    // tries a held database again.
    bool UsableLocked(bool retry);
    // The newest row's position and finished flag of a file name (left as they are without one).
    void ReadRememberedLocked(const std::wstring& fileName, int* lastpos, int* finish);
    // Renames a damaged file (and its journal) aside.
    void SetAside(const std::wstring& why);
    // Applies the queued saves in order; false (the rest kept queued) when the database is held.
    bool ApplyQueuedLocked();
    bool ApplyJobLocked(const Job& job);
    // After a statement found the database held: the history waits for the next open.
    void StartWaiting(const wchar_t* what);
    bool Busy() const;

    // One statement group at a time on the connection: whoever holds it (a UI call, the writer)
    // runs its statements; a UI call waits for it only until its budget is spent.
    class Connection {
      public:
        bool LockUntil(Clock::time_point deadline);
        void Lock();
        void Unlock();

      private:
        std::mutex mutex_;
        std::condition_variable free_;
        bool held_ = false;
    };
    class ConnectionHold;
    Connection m_dbLock;
    zvSqliteDB m_db;
    std::wstring m_path;
    State m_state = State::kClosed;
    Clock::time_point m_lastTry{};

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_queue;
    bool m_stopWriter = false;
    bool m_writerBusy = false;
    bool m_writerStalled = false;  // its last try found the database held
    std::thread m_writer;
};
