// The play list as the rest of the application sees it: the record behind a row, the operations
// of the play-list window, which files the list takes and the order collected paths are put in.
//
// The window lives in playlist/, which builds on app/: the frame and the document reach it only
// through IKivoPlayList, and the window is made by the factory the program registers at start-up
// (KivoSetPlayListFactory), so app/ never links against playlist/.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zvFile.h"

class CMainFrame;
class zvCueSheet;
struct zvCueTrack;

// One row's record. The list owns it; everybody else names it by its id, which is never reused
// in a run, so a record that was released is simply not found any more.
struct PlayListItem {
    enum : int { kNone = 0, kVideo = 1, kAudio = 2, kCueSheet = 7, kCueTrack = 8 };

    PlayListItem();
    ~PlayListItem();
    PlayListItem(const PlayListItem&) = delete;
    PlayListItem& operator=(const PlayListItem&) = delete;

    // The path to open: the record's own path (for a track its media file, as found when the
    // sheet was inserted; for a sheet the ".cue" file).
    const std::wstring& GetPlayPath() const { return path; }
    // The id the next record will get.
    static int PeekNextId();

    const int id;
    int type = kNone;
    std::wstring path;
    int64_t start = 0;  // microseconds, tracks only
    int64_t end = 0;    // microseconds, 0 = to the end of the file
    zvCueSheet* sheet = nullptr;  // type 7: ownedSheet; type 8: the sheet row's, not owned
    int trackNumber = 0;          // type 8: the number the sheet gives the track
    zvCueTrack* track = nullptr;  // type 8: the track inside the sheet, not owned
    std::unique_ptr<zvCueSheet> ownedSheet;

  private:
    static std::atomic<int> s_nextId;
};

// The play-list window's operations. All of them run on the UI thread. Items are named by id
// (0: none); a returned record pointer is valid until the list next changes.
class IKivoPlayList {
  public:
    virtual ~IKivoPlayList() = default;

    // The window: shown (SW_SHOWNORMAL) or hidden, and whether it is visible.
    virtual void ShowPlayList(bool show) = 0;
    virtual bool IsPlayListShown() = 0;
    // Stops the background jobs, releases every record and destroys the window.
    virtual void DestroyPlayList() = 0;

    // Rows (visible rows of the control, row 0 at the top).
    virtual int GetRowCount() = 0;
    virtual PlayListItem* GetItemById(int id) = 0;
    // The record of row 0, or of row 1 when row 0 is a sheet; null when there is none.
    virtual PlayListItem* GetFirstPlayItem() = 0;
    // Makes the record's row the only selected row; the record, or null when it is not listed.
    virtual PlayListItem* SelectPlayItem(int id) = 0;
    // The next (previous) playable record after the one named, in tree order (collapsed sheets'
    // tracks included, sheet rows passed over); null at the end without wrap, or when the id is
    // not listed.
    virtual PlayListItem* FindNextItem(int id, bool wrap) = 0;
    virtual PlayListItem* FindPrevItem(int id, bool wrap) = 0;
    // The path to open for a row: for a sheet row its first track's media path.
    virtual std::wstring GetPlayPathAt(int row) = 0;
    virtual PlayListItem* SelectItemByPath(const std::wstring& path) = 0;
    // The path of the row after (before) the first row with this path; empty when not listed.
    virtual std::wstring GetNextPath(const std::wstring& path, bool wrap) = 0;
    virtual std::wstring GetPrevPath(const std::wstring& path, bool wrap) = 0;

    // Changes.
    virtual void InsertFileList(const std::vector<std::wstring>& paths) = 0;
    // Appends a parsed sheet with its track rows and takes it over; the sheet row's record.
    virtual PlayListItem* InsertCueSheet(std::unique_ptr<zvCueSheet> sheet) = 0;
    // Releases every record and row, and cancels a pending AddFiles.
    virtual void ClearList() = 0;
    virtual void SaveList() = 0;
    // ClearList, sort by ComparePaths, InsertFileList, SaveList; the number of rows.
    virtual int ReplaceList(std::vector<std::wstring> paths) = 0;
    // Rebuilds the list around an opened file in the background (0 the file, 1 its folder,
    // 2 its folder's files of similar name); the list is empty until the result arrives.
    virtual void AddFiles(const std::wstring& path, int method) = 0;
};

// Makes the play-list window for a frame (null when it cannot be made).
using KivoPlayListFactory = IKivoPlayList* (*)(CMainFrame* owner);
void KivoSetPlayListFactory(KivoPlayListFactory factory);
KivoPlayListFactory KivoGetPlayListFactory();

// ---- which files the list takes, and their order

// 1 video, 2 audio, 0 neither. A subtitle file is never a row, though "ass" is on the video table.
int KivoPlayListMediaType(std::wstring_view path);
// The extension is "cue" (without regard to case).
bool KivoIsCuePath(std::wstring_view path);

// Ordinal comparison of two full paths, code point by code point (no case folding, no locale):
// -1, 0 or 1. '/' sorts as itself, so a sub-folder's files sort where the sub-folder's name falls
// among its parent's entries.
int ComparePaths(const std::wstring& a, const std::wstring& b);
int ComparePathsDescending(const std::wstring& a, const std::wstring& b);
void SortPaths(std::vector<std::wstring>& paths);

// Folder-walk visitors that collect paths for the list. The output is not owned.
class CFolderAction : public zvFileTraverse {
  public:
    // Video and audio files (logged as found).
    void OnFileFound(zvFileInfo* node) override;
    void OnFolderFound(zvFileInfo*) override {}
    bool ShouldStop() override { return stop && stop->load(std::memory_order_relaxed); }

    std::vector<std::wstring>* output = nullptr;
    const std::atomic<bool>* stop = nullptr;  // a job's stop flag, when it runs for one
};

class zvMediaFileCollector : public zvFileTraverse {
  public:
    // Video, audio and ".cue" files.
    void OnFileFound(zvFileInfo* node) override;
    void OnFolderFound(zvFileInfo*) override {}
    // Walks the path recursively into the array (appends).
    void Collect(const std::wstring& path, std::vector<std::wstring>& paths);

    std::vector<std::wstring>* output = nullptr;
};
