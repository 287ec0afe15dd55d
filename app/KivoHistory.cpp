#include "app/KivoHistory.h"

#include <ctime>

#include "foundation/zvFile.h"
#include "platform/format.h"
#include "platform/paths.h"

namespace {

constexpr int kText = 0;
constexpr int kNumber = 1;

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
const TableDesc kTables[] = {
    {L"playHistory", kPlayHistory, 7}, {L"bookmark", kBookmark, 5},       {L"playlistname", kPlayListName, 2},
    {L"playList", kPlayList, 5},       {L"playsection", kPlaySection, 6}, {L"appInfo", kAppInfo, 3},
};

std::wstring LocalTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return plat::Format(L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

CKivoHistoryStore::~CKivoHistoryStore() {
    Close();
}

std::wstring CKivoHistoryStore::DefaultPath() {
    const std::wstring documents = plat::DocumentsFolder();
    const std::wstring folder = plat::Format(L"%s/KivoPlayer", documents);
    if (zvGetPathKind(folder) == 0) zvCreateFolderChain(folder);
    return plat::Format(L"%s/KivoPlayer/KivoPlayer.dat", documents);
}

void CKivoHistoryStore::SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& fileName) {
    zvSplitFolderAndName(path, &folder, &fileName);
}

bool CKivoHistoryStore::Open(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_dbLock);
    if (!m_db.Open(path)) return false;
    ShapeTables();
    return true;
}

void CKivoHistoryStore::ShapeTables() {
    for (const TableDesc& table : kTables) {
        if (m_db.TableExists(table.name)) {
            m_db.CheckSchema(table.name, table.columns, table.count);
        } else {
            std::wstring create;
            m_db.BuildCreateTable(table.name, table.columns, table.count, &create);
            m_db.Execute(create);
            // The key column takes its own numbers; the version is kept in the other two.
            if (std::wstring_view(table.name) == L"appInfo")
                m_db.Execute(L"insert into appInfo (charvalue, intvalue) values (?, ?);",
                             {L"dbversion", 1000});
        }
    }
    // Also for a table made by an older run that lost its index.
    m_db.Execute(L"create index if not exists playHistoryFileName on playHistory(filename);");
}

bool CKivoHistoryStore::IsOpen() {
    return m_db.IsOpen() != 0;
}

void CKivoHistoryStore::Close() {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stopWriter = true;
    }
    m_queueChanged.notify_all();
    if (m_writer.joinable()) m_writer.join();
    std::lock_guard<std::mutex> lock(m_dbLock);
    m_db.Close();
}

int CKivoHistoryStore::AddPlayHistory(const std::wstring& path, int64_t runningTime) {
    std::wstring folder, fileName;
    SplitPath(path, folder, fileName);
    const std::wstring playtime = LocalTimeText();

    std::lock_guard<std::mutex> lock(m_dbLock);
    if (!m_db.IsOpen()) return -1;
    m_db.Execute(L"begin;");
    m_db.Execute(L"delete from playHistory where filename = ?;", {fileName});
    m_db.Execute(
        L"insert into playHistory (filename, path, playtime, runningtime, lastpos, finish) values (?, ?, ?, "
        L"?, 0, 0);",
        {fileName, folder, playtime, static_cast<long long>(runningTime)});
    int inserted = 0;
    m_db.ExecuteInt(L"select changes();", inserted);
    int row = -1;
    if (inserted == 1 && m_db.ExecuteInt(L"select last_insert_rowid();", row) == 1) {
        m_db.Execute(L"commit;");
        return row;
    }
    m_db.Execute(L"rollback;");
    return -1;
}

int CKivoHistoryStore::GetLastPlayPosition(const std::wstring& fileName) {
    int lastpos = 0, finish = 0;
    std::lock_guard<std::mutex> lock(m_dbLock);
    m_db.Execute(L"select lastpos, finish from playHistory where filename = ? order by idx desc limit 1;",
                 {fileName}, [&](int, int columns, zvSqliteField* fields, void*) {
                     if (columns >= 2) {
                         lastpos = static_cast<int>(fields[0].AsInt64());
                         finish = static_cast<int>(fields[1].AsInt64());
                     }
                     return 0;
                 });
    return finish == 1 ? 0 : (lastpos > 0 ? lastpos : 0);
}

void CKivoHistoryStore::ResetPlayPosition(const std::wstring& path) {
    std::wstring folder, fileName;
    SplitPath(path, folder, fileName);
    std::lock_guard<std::mutex> lock(m_dbLock);
    m_db.Execute(L"update playHistory set lastpos = 0, finish = 0 where filename = ? and path = ?;",
                 {fileName, folder});
}

void CKivoHistoryStore::SavePlayPosition(int row, int seconds, bool finished) {
    if (row < 0) return;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_stopWriter) return;
        m_queue.push_back({row, seconds, finished});
        if (!m_writer.joinable()) m_writer = std::thread([this] { WriterLoop(); });
    }
    m_queueChanged.notify_all();
}

void CKivoHistoryStore::Flush() {
    std::unique_lock<std::mutex> lock(m_queueLock);
    m_queueChanged.wait(lock, [this] { return m_queue.empty() && !m_writerBusy; });
}

void CKivoHistoryStore::WriterLoop() {
    std::unique_lock<std::mutex> lock(m_queueLock);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_stopWriter || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, and every save is served
        Job job = m_queue.front();
        m_queue.pop_front();
        m_writerBusy = true;
        lock.unlock();
        {
            std::lock_guard<std::mutex> db(m_dbLock);
            if (job.finished)
                m_db.Execute(L"update playHistory set finish = 1 where idx = ?;", {job.row});
            else
                m_db.Execute(L"update playHistory set lastpos = ?, finish = 0 where idx = ?;",
                             {job.seconds, job.row});
        }
        lock.lock();
        m_writerBusy = false;
        m_queueChanged.notify_all();
    }
}

int CKivoHistoryStore::Execute(std::wstring_view sql, const zvSqliteParams& params,
                               const zvSqliteCallback& callback) {
    std::lock_guard<std::mutex> lock(m_dbLock);
    return m_db.Execute(sql, params, callback);
}
