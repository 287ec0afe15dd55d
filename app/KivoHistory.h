// The per-user database of play history, bookmarks and play sections, and the saving of play
// positions by one writer thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/zvSqliteDB.h"

class CKivoHistoryStore {
  public:
    CKivoHistoryStore() = default;
    ~CKivoHistoryStore();
    CKivoHistoryStore(const CKivoHistoryStore&) = delete;
    CKivoHistoryStore& operator=(const CKivoHistoryStore&) = delete;

    // Documents/KivoPlayer/KivoPlayer.dat; the folder is created when it is missing.
    static std::wstring DefaultPath();
    // Opens the file and creates or migrates the six tables; false when it cannot be opened (every
    // later call then does nothing).
    bool Open(const std::wstring& path);
    // Serves every queued save, ends the writer and closes the connection.
    void Close();
    bool IsOpen();

    // Replaces the row of the file name by a new one; the new row id, -1 without a database.
    int AddPlayHistory(const std::wstring& path, int64_t runningTime);
    // Seconds to resume the file name from; 0 when none is kept or it was played to the end.
    int GetLastPlayPosition(const std::wstring& fileName);
    // Position 0, not finished, for the rows of this file in its folder (synchronous).
    void ResetPlayPosition(const std::wstring& path);
    // Queued for the writer: saves are applied in the order they were made.
    void SavePlayPosition(int row, int seconds, bool finished);
    // Waits until every queued save has been applied.
    void Flush();

    // Statements of the other users of the database, serialised with the store's own.
    int Execute(std::wstring_view sql, const zvSqliteParams& params = {},
                const zvSqliteCallback& callback = nullptr);

    // Folder (without trailing separator) and file name of a path, as every statement uses them.
    static void SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& fileName);

  private:
    struct Job {
        int row = -1;
        int seconds = 0;
        bool finished = false;
    };
    void WriterLoop();
    void ShapeTables();

    std::mutex m_dbLock;  // one statement group at a time on the connection
    zvSqliteDB m_db;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_queue;
    bool m_stopWriter = false;
    bool m_writerBusy = false;
    std::thread m_writer;
};
