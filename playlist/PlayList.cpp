/*
 * Keeps a playlist as records held by id beside a tree control whose rows carry those ids. Paths
 * come in through one insertion routine, which turns plain media into top-level rows and cue
 * sheets into a row with its tracks below. Playback steps through the tree, collapsed rows
 * included, while saving and path lookup go by the control's visible rows. Folder collection runs
 * on a worker thread that fills a job of its own and posts its serial; the owner then takes the
 * job, joins the thread and inserts the result. Clearing the list also calls off pending jobs, so
 * a late result cannot fill a newer list.
 */
#include "playlist/PlayList.h"

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "app/Settings.h"
#include "foundation/zvLog.h"
#include "foundation/zvRegistry.h"
#include "foundation/zvText.h"
#include "platform/format.h"
#include "platform/text.h"
#include "zvFFMpeg/zvCueSheet.h"

namespace {

// New rows start expanded, so a sheet's tracks count among the visible rows that saving and path
// lookup walk through.
constexpr std::uint32_t kExpandedState = TLIS_EXPANDED | TLIS_EXPANDEDONCE;

std::wstring FileNameOf(const std::wstring& path) {
    std::wstring name;
    zvGetFileName(path, name);
    return name;
}

std::wstring FolderOf(const std::wstring& path) {
    std::wstring folder;
    zvGetFolderPath(path, folder);
    return folder;
}

// The media paths of a sheet's tracks, by track index; tracks without one are removed.
std::vector<std::wstring> KeepTracksWithMedia(zvCueSheet& sheet) {
    std::vector<std::wstring> media;
    // The index stays put after a removal, because the next track then moves into that place. At
    // the end the paths and the remaining tracks match index by index, which InsertSheetRows
    // relies on.
    for (int i = 0; i < sheet.trackCount;) {
        std::wstring p = sheet.GetTrackMediaPath(i);
        if (p.empty()) {
            sheet.RemoveTrack(i);
            continue;
        }
        media.push_back(std::move(p));
        ++i;
    }
    return media;
}

}  // namespace

// ---- the similar-name rule and the worker ----

std::wstring SimilarNameKey(const std::wstring& name) {
    // Only digits, spaces and dots go, so the letters of the extension stay part of the key: "Show
    // 01.mkv" and "Show 02.mkv" both give "Showmkv".
    std::wstring key;
    key.reserve(name.size());
    for (wchar_t c : name) {
        if ((c >= L'0' && c <= L'9') || c == L' ' || c == L'.') continue;
        key.push_back(c);
    }
    return key;
}

int CommonPrefixLength(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t g = 0;
    while (g < n && a[g] == b[g]) ++g;
    return static_cast<int>(g);
}

// The limit comes from the candidate's key, not the opened one, and the division drops the
// remainder. A key of 25 characters gives 2, so 3 leading characters must agree; under 10 the
// limit is 0 and one is enough. An empty key is not similar to anything, as 0 > 0 fails.
bool IsSimilarName(const std::wstring& openedKey, const std::wstring& key) {
    const int length = static_cast<int>(key.size());
    return CommonPrefixLength(openedKey, key) > length / 10;
}

// Runs on the worker and works on the job alone, not on the list or its control. Method 0 takes
// just the opened path, 1 the folder's files, 2 those whose names resemble the opened one. False
// means the job was called off, and its caller then posts no result.
bool AddFilesThread(AddFilesJob& job) {
    const std::wstring folder = FolderOf(job.path);
    const std::wstring openedName = FileNameOf(job.path);
    // A method outside 0..2 collects nothing: the list stays empty and nothing becomes current.
    if (job.method == 0) {
        job.found.push_back(job.path);
    } else if (job.method == 1 || job.method == 2) {
        zvLogDebug(L"CPlayListDlg::AddFiles - Collect All the Files in Folder");
        CFolderAction action;
        action.output = &job.found;
        action.stop = &job.stop;
        action.Traverse(folder, 0);
        zvLogDebug(L"CPlayListDlg::AddFiles - There is %d Files in (%s)", static_cast<int>(job.found.size()),
                   folder);
    }
    // The traversal gets the stop flag too and may have ended early, so the flag is checked before
    // a partial list is sorted or filtered.
    if (job.stop.load()) return false;
    if (job.method == 0 || job.method == 1) {
        SortPaths(job.found);
        zvLogDebug(L"CPlayListDlg::AddFiles - Insert %d Files to PlayList", static_cast<int>(job.found.size()));
    } else if (job.method == 2) {
        zvLogDebug(L"CPlayListDlg::AddFiles - Collect Similar Files");
        const std::wstring opened = SimilarNameKey(openedName);
        zvLogDebug(L"CPlayListDlg::AddFiles - Result File Name is (%s)", opened);
        for (const std::wstring& f : job.found) {
            // Relaxed order is enough here: the flag only ends the loop early, and no other data
            // is read on the strength of it.
            if (job.stop.load(std::memory_order_relaxed)) return false;
            const std::wstring key = SimilarNameKey(FileNameOf(f));
            const int length = static_cast<int>(key.size());
            const int same = CommonPrefixLength(opened, key);
            zvLogDebug(L"CPlayListDlg::AddFiles - Result File Name is (%s)", key);
            if (IsSimilarName(opened, key)) {
                zvLogDebug(L"CPlayListDlg::AddFiles - There are %d same characters in %d of filename '%s': ADD",
                           same, length, key);
                job.similar.push_back(f);
            } else {
                zvLogDebug(L"CPlayListDlg::AddFiles - There are %d same characters in %d of filename '%s': NOT ADD",
                           same, length, key);
            }
            std::this_thread::yield();
        }
        SortPaths(job.similar);
    }
    return !job.stop.load();
}

// ---- records and rows ----

CPlayList::CPlayList(CTreeListCore& control) : m_control(control) {}

// The workers are joined first, since each one uses a job that m_jobs owns.
CPlayList::~CPlayList() {
    StopJobs();
    ClearList();
}

// Ties a record to its row in both directions: the row stores the id, and the map entry stores the
// row. The item must already have its id, and the map takes over ownership; the returned pointer
// holds until that entry is erased.
PlayListItem* CPlayList::AddRecord(std::unique_ptr<PlayListItem> item, CTreeListItem* row) {
    PlayListItem* p = item.get();
    m_control.SetItemState(row, kExpandedState, 0);
    m_control.SetItemData(row, static_cast<std::uintptr_t>(p->id));
    m_records.emplace(p->id, Entry{std::move(item), row});
    return p;
}

PlayListItem* CPlayList::GetItemById(int id) const {
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : it->second.item.get();
}

CTreeListItem* CPlayList::GetRowOf(int id) const {
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : it->second.row;
}

// Goes through the id rather than a stored pointer, so a row whose record is gone gives null
// instead of a dangling pointer.
PlayListItem* CPlayList::GetItemOf(CTreeListItem* row) const {
    return row ? GetItemById(static_cast<int>(m_control.GetItemData(row))) : nullptr;
}

PlayListItem* CPlayList::GetItemAt(int row) const {
    return GetItemOf(m_control.GetItemByIndex(row));
}

void CPlayList::InsertFileList(const std::vector<std::wstring>& paths) {
    struct Pending {
        int type = 0;
        const std::wstring* path = nullptr;
        std::unique_ptr<zvCueSheet> sheet;
        std::vector<std::wstring> media;
    };
    // Two passes are needed because a sheet may come after the files it plays. With "a.flac"
    // before "a.cue", the first pass reads the sheet and marks "a.flac" as covered, and the second
    // can then leave out the separate row.
    std::vector<Pending> batch;
    batch.reserve(paths.size());
    std::unordered_set<std::wstring> covered;
    for (const std::wstring& path : paths) {
        const std::wstring name = FileNameOf(path);
        Pending p;
        // Points into the caller's vector, which must stay unchanged until the second pass is
        // done.
        p.path = &path;
        p.type = KivoPlayListMediaType(name);
        if (p.type == 0 && KivoIsCuePath(name)) {
            p.sheet = std::make_unique<zvCueSheet>();
            p.sheet->Init();
            p.sheet->Load(path);
            p.media = KeepTracksWithMedia(*p.sheet);
            if (p.media.empty()) continue;  // no track left to play
            p.type = PlayListItem::kCueSheet;
            // Matching is by exact path text, so a file spelled differently in the list and in the
            // sheet would count as two files.
            covered.insert(p.media.begin(), p.media.end());
        }
        if (p.type != 0) batch.push_back(std::move(p));
    }
    for (Pending& p : batch) {
        if (p.type == PlayListItem::kCueSheet) {
            InsertSheetRows(std::move(p.sheet), &p.media, nullptr);
            continue;
        }
        // A file that a sheet of the same batch plays track by track is not listed twice.
        if (covered.count(*p.path)) continue;
        // Bytes of a name that are not UTF-8 show as U+FFFD.
        CTreeListItem* row =
            m_control.InsertItem(plat::FsTextForDisplay(FileNameOf(*p.path)).c_str(), TLI_ROOT, TLI_LAST);
        if (!row) continue;
        auto item = std::make_unique<PlayListItem>();
        item->type = p.type;
        item->path = *p.path;
        AddRecord(std::move(item), row);
    }
}

// Without a media list, each track's path is asked of the sheet itself. The result is null when
// there is no sheet or its row could not be made.
PlayListItem* CPlayList::InsertCueSheet(std::unique_ptr<zvCueSheet> sheet) {
    PlayListItem* record = nullptr;
    InsertSheetRows(std::move(sheet), nullptr, &record);
    return record;
}

// Adds the sheet's row at the end of the top level and one child row per track that has a media
// path. A given media list must run parallel to the sheet's tracks; an index beyond its end falls
// back to the sheet's own path.
CTreeListItem* CPlayList::InsertSheetRows(std::unique_ptr<zvCueSheet> sheet, const std::vector<std::wstring>* media,
                                          PlayListItem** sheetRecord) {
    if (sheetRecord) *sheetRecord = nullptr;
    if (!sheet) return nullptr;
    const std::wstring text = !sheet->title.empty() ? sheet->title : plat::FsTextForDisplay(sheet->name);
    CTreeListItem* sheetRow = m_control.InsertItem(text.c_str(), TLI_ROOT, TLI_LAST);
    if (!sheetRow) return nullptr;
    auto record = std::make_unique<PlayListItem>();
    record->type = PlayListItem::kCueSheet;
    record->path = sheet->cuePath;
    // The plain pointer is taken before the next line moves ownership into the record; afterwards
    // the local sheet is empty.
    record->sheet = sheet.get();
    record->ownedSheet = std::move(sheet);
    zvCueSheet* owned = record->sheet;
    PlayListItem* sheetItem = AddRecord(std::move(record), sheetRow);
    if (sheetRecord) *sheetRecord = sheetItem;

    for (int i = 0; i < owned->trackCount; ++i) {
        std::wstring p = media && i < static_cast<int>(media->size()) ? (*media)[static_cast<std::size_t>(i)]
                                                                       : owned->GetTrackMediaPath(i);
        if (p.empty()) continue;
        zvCueTrack* track = owned->GetTrack(i);
        std::wstring label;
        if (track->title && !track->title->empty()) {
            label = *track->title;
        } else if (track->fileIndex >= 0 && track->fileIndex < owned->fileCount) {
            label = owned->fileNames[static_cast<std::size_t>(track->fileIndex)];
        }
        // The number shown is the position in the sheet, not the track's own number: index 0 gives
        // "01 - ...". A track skipped for want of a path leaves a gap in the numbering.
        const std::wstring rowText = plat::Format(L"%02d - %s", i + 1, label);
        CTreeListItem* row = m_control.InsertItem(rowText.c_str(), sheetRow, TLI_LAST);
        if (!row) continue;
        auto item = std::make_unique<PlayListItem>();
        item->type = PlayListItem::kCueTrack;
        // Track records borrow the sheet and the track from the sheet's record, which owns them.
        // The sheet's record must therefore not be dropped while its tracks are still in use.
        item->sheet = owned;
        item->trackNumber = track->number;
        item->track = track;
        item->start = track->start * 1000;
        item->end = track->end * 1000;
        item->path = std::move(p);
        AddRecord(std::move(item), row);
    }
    return sheetRow;
}

// Erases the records of a row and of everything below it, using an explicit stack instead of
// recursion. The rows themselves stay, so children can still be read after their parent's record
// has gone.
void CPlayList::ReleaseSubtree(CTreeListItem* row) {
    // Rows below the given one, collapsed ones included.
    std::vector<CTreeListItem*> pending{row};
    while (!pending.empty()) {
        CTreeListItem* r = pending.back();
        pending.pop_back();
        m_records.erase(static_cast<int>(m_control.GetItemData(r)));
        for (CTreeListItem* c = m_control.GetChildItem(r); c; c = m_control.GetNextSiblingItem(c))
            pending.push_back(c);
    }
}

void CPlayList::RemoveRow(CTreeListItem* row) {
    // Has to come before the row is removed, because the ids and children are read from the
    // control's rows.
    ReleaseSubtree(row);
    m_control.RemoveItem(row);
}

void CPlayList::ClearList() {
    // Besides raising the stop flags, this forgets the newest serial, so a result already posted
    // is dropped on arrival.
    CancelJobs();
    m_records.clear();
    m_control.DeleteAllItems();
}

// Writes one path per visible row. An expanded sheet with three tracks from one file gives four
// entries: the sheet's path and the file's path three times. On loading, InsertFileList drops
// those three again, as the sheet covers them.
void CPlayList::SaveList() {
    std::vector<std::wstring> paths;
    const int rows = GetRowCount();
    paths.reserve(static_cast<std::size_t>(rows));
    for (CTreeListItem* r = m_control.GetItemByIndex(0); r; r = m_control.GetNextVisibleItem(r)) {
        const PlayListItem* item = GetItemOf(r);
        // A row without a record is written as an empty text, which loading passes over.
        paths.push_back(item ? item->path : std::wstring());
    }
    zvRegWriteNumberedStrings(kpset::kAppName, kpset::kSectionPlayList, paths);
}

void CPlayList::LoadList() {
    std::vector<std::wstring> paths;
    zvRegReadNumberedStrings(kpset::kAppName, kpset::kSectionPlayList, paths);
    // In saved order: empty texts and files of other kinds are passed over by InsertFileList.
    InsertFileList(paths);
}

// ---- navigation ----

CTreeListItem* CPlayList::NextInTree(CTreeListItem* row) const {
    // Depth-first order: the first child, else the next sibling, else the next sibling of the
    // nearest ancestor that has one. From a sheet's last track this leads to the row after the
    // sheet.
    if (!row) return nullptr;
    if (CTreeListItem* child = m_control.GetChildItem(row)) return child;
    for (CTreeListItem* p = row; p && p != m_control.GetRootItem(); p = p->m_pParent)
        if (CTreeListItem* next = m_control.GetNextSiblingItem(p)) return next;
    return nullptr;
}

// The reverse of NextInTree: the deepest last row under the previous sibling, or the parent when
// there is no previous sibling.
CTreeListItem* CPlayList::PrevInTree(CTreeListItem* row) const {
    if (!row) return nullptr;
    if (CTreeListItem* prev = m_control.GetPrevSiblingItem(row)) {
        while (CTreeListItem* last = m_control.GetLastChildItem(prev)) prev = last;
        return prev;
    }
    return m_control.GetParentItem(row);
}

CTreeListItem* CPlayList::LastInTree() const {
    CTreeListItem* last = m_control.GetLastChildItem(TLI_ROOT);
    while (last)
        if (CTreeListItem* child = m_control.GetLastChildItem(last))
            last = child;
        else
            break;
    return last;
}

// Sheet rows are stepped over, as only files and tracks can be played. If the list ends with a
// sheet of two tracks and holds nothing else, going forward from track 2 with wrap reaches the
// sheet row, passes it and returns track 1. An unknown id gives null.
PlayListItem* CPlayList::Step(int id, bool wrap, bool forward) const {
    CTreeListItem* row = GetRowOf(id);
    if (!row) return nullptr;
    // At most one lap: a list of sheets without tracks has nothing to play.
    for (std::size_t steps = 0; steps <= m_records.size(); ++steps) {
        CTreeListItem* next = forward ? NextInTree(row) : PrevInTree(row);
        if (!next) {
            if (!wrap) return nullptr;
            next = forward ? m_control.GetChildItem(TLI_ROOT) : LastInTree();
            if (!next) return nullptr;
        }
        PlayListItem* item = GetItemOf(next);
        if (item && item->type != PlayListItem::kCueSheet) return item;
        row = next;
    }
    return nullptr;
}

PlayListItem* CPlayList::FindNextItem(int id, bool wrap) const {
    return Step(id, wrap, true);
}

PlayListItem* CPlayList::FindPrevItem(int id, bool wrap) const {
    return Step(id, wrap, false);
}

// The old selection is cleared even when the id is unknown, so afterwards either the playing row
// is selected or none is.
PlayListItem* CPlayList::SelectPlayItem(int id) {
    m_control.ClearSelection();
    CTreeListItem* row = GetRowOf(id);
    if (!row) {
        m_control.Invalidate();
        return nullptr;
    }
    // A track of a collapsed sheet is shown, so the playing row can be seen selected.
    if (CTreeListItem* parent = m_control.GetParentItem(row))
        if (!parent->IsExpanded()) m_control.Expand(parent, TLE_EXPAND);
    m_control.SelectItem(row, 0, false);
    m_control.Invalidate();
    return GetItemById(id);
}

// When a sheet comes first, the search moves on to the next playable row, which lies in a later
// entry if that sheet has no track rows. Null for an empty list.
PlayListItem* CPlayList::GetFirstPlayItem() const {
    CTreeListItem* first = m_control.GetChildItem(TLI_ROOT);
    PlayListItem* item = GetItemOf(first);
    if (item && item->type == PlayListItem::kCueSheet) return FindNextItem(item->id, false);
    return item;
}

// A sheet row answers with the path of its first track, since the cue file itself is not media;
// without tracks the result is empty.
std::wstring CPlayList::GetPlayPathAt(int row) const {
    const PlayListItem* item = GetItemAt(row);
    if (!item) return {};
    if (item->type == PlayListItem::kCueSheet) {
        const PlayListItem* first = GetItemOf(m_control.GetChildItem(GetRowOf(item->id)));
        return first ? first->path : std::wstring();
    }
    return item->path;
}

// Counts visible rows, so tracks of a collapsed sheet are not found. Tracks that share one media
// file have equal paths, and the first of them is returned.
int CPlayList::FindRowByPath(const std::wstring& path) const {
    int index = 0;
    for (CTreeListItem* r = m_control.GetItemByIndex(0); r; r = m_control.GetNextVisibleItem(r), ++index) {
        const PlayListItem* item = GetItemOf(r);
        if (item && item->path == path) return index;
    }
    return -1;
}

PlayListItem* CPlayList::SelectItemByPath(const std::wstring& path) {
    m_control.ClearSelection();
    const int row = FindRowByPath(path);
    if (row >= 0) m_control.SelectItemByIndex(row);
    m_control.Invalidate();
    return row >= 0 ? GetItemAt(row) : nullptr;
}

// Steps by visible rows, not by playable items as FindNextItem does, so the result can be a
// sheet's cue path. With five rows, row 4 leads to 5, which wraps to 0 or, without wrap, gives an
// empty text.
std::wstring CPlayList::GetNextPath(const std::wstring& path, bool wrap) const {
    const int row = FindRowByPath(path);
    if (row < 0) return {};
    const int rows = GetRowCount();
    int next = row + 1;
    if (next >= rows) {
        if (!wrap) return {};
        next = 0;
    }
    const PlayListItem* item = GetItemAt(next);
    return item ? item->path : std::wstring();
}

std::wstring CPlayList::GetPrevPath(const std::wstring& path, bool wrap) const {
    const int row = FindRowByPath(path);
    if (row < 0) return {};
    int prev = row - 1;
    if (prev < 0) {
        if (!wrap) return {};
        prev = GetRowCount() - 1;
    }
    const PlayListItem* item = GetItemAt(prev);
    return item ? item->path : std::wstring();
}

// Takes the paths by value because it sorts them in place. The result counts the rows made, sheets
// and tracks included, and so can differ from the number of paths.
int CPlayList::ReplaceList(std::vector<std::wstring> paths) {
    ClearList();
    SortPaths(paths);
    InsertFileList(paths);
    SaveList();
    return GetRowCount();
}

// Sorts only the new paths; existing rows keep their order. A collection still running is not
// called off, and its files would be added after these.
void CPlayList::AppendPaths(std::vector<std::wstring> paths) {
    SortPaths(paths);
    InsertFileList(paths);
    SaveList();
}

// ---- the window's commands ----

std::vector<CTreeListItem*> CPlayList::SelectedRows() const {
    std::vector<CTreeListItem*> rows;
    const auto& selection = m_control.GetSelectionList();
    if (selection.empty()) return rows;
    // The control's selection is used only as a set; walking the tree gives the rows from top to
    // bottom, an order that the remove and move commands depend on. The walk ends once all of them
    // are found.
    std::unordered_set<CTreeListItem*> selected(selection.begin(), selection.end());
    for (CTreeListItem* r = m_control.GetChildItem(TLI_ROOT); r && rows.size() < selected.size(); r = NextInTree(r))
        if (selected.count(r)) rows.push_back(r);
    return rows;
}

// Works on row pointers kept from before a move, so it suits rows that were moved but not rows
// that were removed.
void CPlayList::Reselect(const std::vector<CTreeListItem*>& rows) {
    m_control.ClearSelection();
    for (CTreeListItem* r : rows) m_control.SelectItem(r, 0, false);
}

void CPlayList::OnRemove() {
    const std::vector<CTreeListItem*> rows = SelectedRows();
    // From the bottom up: a selected track goes before its selected sheet takes the rest.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) RemoveRow(*it);
    SaveList();
}

// Lifts the lower of the two rows above its previous sibling, so the order of the arguments does
// not matter: (2, 3) and (3, 2) both lift row 3. This swaps the two only if they are neighbouring
// siblings.
bool CPlayList::MoveItem(int a, int b) {
    CTreeListItem* row = m_control.GetItemByIndex(std::max(a, b));
    return row && m_control.MoveItemBeforePrevSibling(row);
}

void CPlayList::OnMoveUp() {
    const std::vector<CTreeListItem*> rows = SelectedRows();
    // Going from the top down keeps a block together: in A B C D with B and C selected, B moves
    // first to give B A C D, then C to give B C A D.
    for (CTreeListItem* r : rows) {
        // The first of its siblings (row 0, or a sheet's first track) stops the move, so a
        // selected block at the top keeps its order.
        if (!m_control.MoveItemBeforePrevSibling(r)) break;
    }
    Reselect(rows);
    SaveList();
}

void CPlayList::OnMoveDown() {
    const std::vector<CTreeListItem*> rows = SelectedRows();
    // Moving down is done by lifting the following sibling over the selected row, starting at the
    // bottom. In A B C D with B and C selected, D goes above C, then above B, giving A D B C. A
    // last sibling ends the move.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        CTreeListItem* next = m_control.GetNextSiblingItem(*it);
        if (!next) break;
        m_control.MoveItemBeforePrevSibling(next);
    }
    Reselect(rows);
    SaveList();
}

void CPlayList::OnDblClkFileList(CTreeListItem* row) {
    const PlayListItem* item = GetItemOf(row);
    if (item && item->type == PlayListItem::kCueSheet) item = FindNextItem(item->id, false);
    if (!item || item->path.empty()) return;
    if (item->type != PlayListItem::kVideo && item->type != PlayListItem::kAudio &&
        item->type != PlayListItem::kCueTrack)
        return;
    // Copied before the callbacks run, so that the record is not read again if opening the item
    // changed the list.
    const int id = item->id;
    if (m_open) m_open(*item);
    if (m_setCurrent) m_setCurrent(id);
}

// ---- background collection ----

uint64_t CPlayList::AddFiles(const std::wstring& path, int method) {
    // The list is empty until the result arrives; a pending job is called off with it.
    zvLogDebug(L"CPlayListDlg::AddFiles - Delete All the Files in PlayList");
    ClearList();
    // Clearing left no job as the newest, so finished ones are released here. Those still running
    // are not waited for and stay in the map until a later pass.
    ReapJobs(false);
    auto job = std::make_unique<AddFilesJob>();
    job->serial = m_nextJob++;
    job->method = method;
    job->path = path;
    // The job lives on the heap, so this reference stays valid when its owning pointer moves into
    // the map.
    AddFilesJob& ref = *job;
    m_newestJob = ref.serial;
    m_jobs.emplace(ref.serial, std::move(job));
    // The callback is captured by copy, so the worker does not reach into the playlist object. It
    // must hand the serial over without waiting for OnAddFilesResult, which joins this very
    // thread.
    ref.thread = std::thread([&ref, post = m_post] {
        const bool done = AddFilesThread(ref);
        const uint64_t serial = ref.serial;
        // After this the owner may release the job at any time.
        ref.finished.store(true);
        if (done && post) post(serial);
    });
    return ref.serial;
}

void CPlayList::OnAddFilesResult(uint64_t serial) {
    const auto it = m_jobs.find(serial);
    if (it == m_jobs.end()) return;  // released already: its list was out of date
    std::unique_ptr<AddFilesJob> job = std::move(it->second);
    // Out of the map before ReapJobs runs; the local pointer keeps the job alive until its files
    // are inserted.
    m_jobs.erase(it);
    if (job->thread.joinable()) job->thread.join();
    ReapJobs(false);
    if (serial != m_newestJob) return;  // a later AddFiles or a replacement has cleared the list
    m_newestJob = 0;

    // Methods 0 and 1 leave their result in the first list, method 2 its filtered one in the
    // second.
    InsertFileList(job->method < 2 ? job->found : job->similar);
    SaveList();
    m_control.ClearSelection();
    const int row = FindRowByPath(job->path);
    if (row >= 0) m_control.SelectItemByIndex(row);
    m_control.Invalidate();
    const PlayListItem* current = row >= 0 ? GetItemAt(row) : nullptr;
    // Id 0 reports that the opened file has no visible row, for instance because its kind is not
    // listed.
    if (m_setCurrent) m_setCurrent(current ? current->id : 0);
}

// Only raises the flags and returns at once; the threads end by themselves, and ReapJobs joins
// them later.
void CPlayList::CancelJobs() {
    m_newestJob = 0;
    for (auto& entry : m_jobs) entry.second->stop.store(true);
}

void CPlayList::ReapJobs(bool all) {
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        AddFilesJob& job = *it->second;
        // The newest job is kept even when finished, because its result has yet to be collected.
        // With `all`, running jobs are joined too, so the call can block until they end.
        const bool release = all || (job.serial != m_newestJob && job.finished.load());
        if (!release) {
            ++it;
            continue;
        }
        if (job.thread.joinable()) job.thread.join();
        it = m_jobs.erase(it);
    }
}

void CPlayList::StopJobs() {
    // The flags must be raised before the joins, or closing would wait for whole folder scans to
    // finish.
    CancelJobs();
    ReapJobs(true);
}
