// The play list without a window: the records behind the rows of a tree-list control, how paths
// become rows, moving and removing rows, keeping the list in the registry, walking it for the next
// and previous item, and rebuilding it around an opened file in the background (AddFiles).
//
// Everything here runs on the UI thread except AddFilesThread, which touches only its job, the
// file system, the extension tables and the log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/KivoPlayList.h"
#include "playlist/treelist/TreeListCore.h"

class zvCueSheet;

// Posted by a worker to the play-list window: wParam is the job's serial.
inline constexpr uint32_t WM_ADDFILES_RESULT = 0xE26;

// The request and result of one AddFiles run. The list keeps every job it started until the
// job's worker has ended; the worker reaches the job only through the reference it was given.
struct AddFilesJob {
    uint64_t serial = 0;
    int method = 0;
    std::wstring path;
    std::vector<std::wstring> found;    // the file itself, or the media files of its folder
    std::vector<std::wstring> similar;  // method 2: the files of found with a similar name
    std::atomic<bool> stop{false};      // a newer request or a list replacement called it off
    std::atomic<bool> finished{false};  // the worker has nothing more to do with the job
    std::thread thread;
};

// The worker's body: collects the job's paths. Returns false when the job was stopped.
bool AddFilesThread(AddFilesJob& job);

// The similar-name rule: the key of a file name keeps every character but the ASCII digits, ' '
// and '.'; a file passes when its key shares more than a tenth of its own length (integer
// division) as a common start with the opened file's key.
std::wstring SimilarNameKey(const std::wstring& name);
int CommonPrefixLength(const std::wstring& a, const std::wstring& b);
bool IsSimilarName(const std::wstring& openedKey, const std::wstring& key);

class CPlayList {
  public:
    // Posts a finished job's serial to the window (any thread); false when the window is gone.
    using Poster = std::function<bool(uint64_t serial)>;
    // The main frame's current item changes (WM_SET_CURRENT_ITEM); 0 is none.
    using CurrentItemSink = std::function<void(int id)>;
    // Opens a record's file as a double click does (start and end are the record's section).
    using Opener = std::function<void(const PlayListItem& item)>;

    explicit CPlayList(CTreeListCore& control);
    ~CPlayList();
    CPlayList(const CPlayList&) = delete;
    CPlayList& operator=(const CPlayList&) = delete;

    void SetPoster(Poster poster) { m_post = std::move(poster); }
    void SetCurrentItemSink(CurrentItemSink sink) { m_setCurrent = std::move(sink); }
    void SetOpener(Opener opener) { m_open = std::move(opener); }
    CTreeListCore& Control() { return m_control; }

    // Records and rows.
    PlayListItem* GetItemById(int id) const;
    PlayListItem* GetItemOf(CTreeListItem* row) const;
    PlayListItem* GetItemAt(int row) const;
    CTreeListItem* GetRowOf(int id) const;
    int GetRowCount() const { return m_control.GetVisibleCount(); }
    std::size_t GetRecordCount() const { return m_records.size(); }

    void InsertFileList(const std::vector<std::wstring>& paths);
    // The sheet row's record (the list owns the sheet from now on); null when no track of it has
    // a media file.
    PlayListItem* InsertCueSheet(std::unique_ptr<zvCueSheet> sheet);
    // Releases every record, deletes every row and calls off a pending AddFiles.
    void ClearList();
    void SaveList();
    void LoadList();

    PlayListItem* FindNextItem(int id, bool wrap) const;
    PlayListItem* FindPrevItem(int id, bool wrap) const;
    PlayListItem* SelectPlayItem(int id);
    // The larger of the two rows changes places with its previous sibling, subtree, record and
    // state included. False when there is no such row or it is the first of its siblings.
    bool MoveItem(int a, int b);
    int ReplaceList(std::vector<std::wstring> paths);
    PlayListItem* GetFirstPlayItem() const;
    std::wstring GetPlayPathAt(int row) const;
    PlayListItem* SelectItemByPath(const std::wstring& path);
    std::wstring GetNextPath(const std::wstring& path, bool wrap) const;
    std::wstring GetPrevPath(const std::wstring& path, bool wrap) const;

    // The window's commands, without their dialogs.
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    // A double click on a row: a sheet plays its first track; the record's file is opened and
    // becomes the current item.
    void OnDblClkFileList(CTreeListItem* row);
    // Appends the paths of Add Files or a drop (sorted by ComparePaths), or replaces the list
    // with a folder's (Add Folder); both save.
    void AppendPaths(std::vector<std::wstring> paths);

    // Background collection. AddFiles returns the new job's serial.
    uint64_t AddFiles(const std::wstring& path, int method);
    void OnAddFilesResult(uint64_t serial);
    // Calls off every job and waits for their workers (before the window goes).
    void StopJobs();
    std::size_t GetJobCount() const { return m_jobs.size(); }
    uint64_t GetNewestJob() const { return m_newestJob; }

  private:
    struct Entry {
        std::unique_ptr<PlayListItem> item;
        CTreeListItem* row = nullptr;
    };
    PlayListItem* AddRecord(std::unique_ptr<PlayListItem> item, CTreeListItem* row);
    CTreeListItem* InsertSheetRows(std::unique_ptr<zvCueSheet> sheet, const std::vector<std::wstring>* media,
                                   PlayListItem** sheetRecord);
    void ReleaseSubtree(CTreeListItem* row);
    void RemoveRow(CTreeListItem* row);
    // Rows in tree order, tracks of collapsed sheets included.
    CTreeListItem* NextInTree(CTreeListItem* row) const;
    CTreeListItem* PrevInTree(CTreeListItem* row) const;
    CTreeListItem* LastInTree() const;
    PlayListItem* Step(int id, bool wrap, bool forward) const;
    // The selected rows in tree order.
    std::vector<CTreeListItem*> SelectedRows() const;
    void Reselect(const std::vector<CTreeListItem*>& rows);
    int FindRowByPath(const std::wstring& path) const;
    void CancelJobs();
    void ReapJobs(bool all);

    CTreeListCore& m_control;
    std::unordered_map<int, Entry> m_records;
    std::map<uint64_t, std::unique_ptr<AddFilesJob>> m_jobs;
    uint64_t m_nextJob = 1;
    uint64_t m_newestJob = 0;  // the job whose result the list waits for; 0 none
    Poster m_post;
    CurrentItemSink m_setCurrent;
    Opener m_open;
};
