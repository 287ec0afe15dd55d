// The main frame's bookmarks (Control > Add Bookmark and Open > Bookmarks) and its part of the
// saved-section menu (Open > Section, which the document fills).
#include <algorithm>

#include "app/KivoDocPrompts.h"
#include "app/KivoHistory.h"
#include "app/KivoHistoryMenus.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "foundation/zvLog.h"
#include "foundation/zvSqliteDB.h"
#include "platform/format.h"

namespace {

// Stores named positions in the history database and offers them back as menu rows. The select
// fills m_bookmarkRecords, the popup is built from that vector in the same order, and a chosen
// command id is turned back into an index into it, so the vector and the popup have to be rebuilt
// together. Adding and deleting change the database alone; the rows catch up at the next
// BuildBookmarkMenu.
constexpr uint32_t kAddBookmark = 33013;
constexpr unsigned kBookmarkPrompt = 125;
constexpr unsigned kBookmarkSaved = 119;
constexpr unsigned kBookmarkPlayed = 120;
constexpr unsigned kCannotSave = 138;

}  // namespace

void CMainFrame::RegisterBookmarkCommands() {
    m_commandMap.OnCommand(kAddBookmark, [this] { OnAddBookmark(); })
        .OnUpdate(kAddBookmark, [this](KivoCmdUI& ui) { OnUpdateAddBookmark(ui); })
        .OnCommandRange(kBookmarkPlayFirst, kBookmarkPlayLast, [this](uint32_t id) { OnOpenBookmark(id); })
        .OnCommandRange(kBookmarkDeleteFirst, kBookmarkDeleteLast, [this](uint32_t id) { OnDeleteBookmark(id); });
}

CKivoHistoryStore* CMainFrame::HistoryStore() const {
    return m_pDoc ? m_pDoc->GetHistoryStore() : nullptr;
}

void CMainFrame::OnAddBookmark() {
    IKivoEngine* engine = m_pDoc ? m_pDoc->GetEngine() : nullptr;
    if (!engine) return;
    // Everything is taken now: the file may end, and the next one open, while the name is asked.
    const std::wstring path = m_pDoc->GetMediaPath();
    // The fraction of a second is dropped: position 83,900,000 is kept as 83 and later reopened at
    // 83,000,000.
    const int seconds = static_cast<int>(engine->GetPosition() / 1000000);
    std::wstring folder, fileName;
    CKivoHistoryStore::SplitPath(path, folder, fileName);
    const std::optional<std::wstring> name =
        KivoPromptText(this, KivoLoadString(kBookmarkPrompt), plat::Format(L"%s - %d", fileName, seconds));
    if (!name) return;
    // Fetched after the prompt has returned, so the pointer is the one that is current now.
    CKivoHistoryStore* store = HistoryStore();
    CKivoPlayerView* view = m_pView;
    if (!store || !store->ExecuteChange(kphist::kInsertBookmark, {*name, fileName, folder, seconds})) {
        zvLogError(L"CMainFrame::OnAddBookmark - the bookmark of (%s) at %d s was not stored", path, seconds);
        if (view) view->ShowOsdMessage(kCannotSave);
        return;
    }
    if (view) view->ShowOsdMessage(kBookmarkSaved);
}

void CMainFrame::OnUpdateAddBookmark(KivoCmdUI& ui) {
    // The lists are read for a menu about to be shown, not for the command itself (the R key).
    if (!ui.GetMenu()) return;
    BuildBookmarkMenu();
    BuildSectionMenu();
}

// Columns are read by position, so the select must deliver idx, name, file name, folder and
// markpos in this order.
int CMainFrame::BookmarkRowCallback(int, int columns, zvSqliteField* fields, void* user) {
    auto* records = static_cast<std::vector<KivoBookmarkRecord>*>(user);
    KivoBookmarkRecord r;
    r.idx = static_cast<int>(KivoFieldInt(fields, columns, 0));
    r.name = KivoFieldText(fields, columns, 1);
    r.fileName = KivoFieldText(fields, columns, 2);
    r.folder = KivoFieldText(fields, columns, 3);
    r.markpos = static_cast<int>(KivoFieldInt(fields, columns, 4));
    records->push_back(std::move(r));
    return 1;
}

void CMainFrame::BuildBookmarkMenu() {
    // Cleared before the store is looked for: without a document the old rows go away and their
    // ids no longer find a record.
    m_bookmarkRecords.clear();
    if (CKivoHistoryStore* store = HistoryStore()) {
        store->Execute(kphist::kSelectBookmarks, {}, [this](int row, int columns, zvSqliteField* fields, void*) {
            return BookmarkRowCallback(row, columns, fields, &m_bookmarkRecords);
        });
    }
    // Found by position. KivoPruneMainMenu takes entries 5 and 6 out of the same popup, which
    // leaves 3 and 4 where they are.
    KivoMenu* popup = KivoMenuAt(m_pMenu.get(), {0, 1, 3});
    if (!popup) return;
    std::vector<std::wstring> labels;
    for (const KivoBookmarkRecord& r : m_bookmarkRecords) labels.push_back(KivoRecordLabel(r.name));
    KivoFillRecordMenu(popup, labels, kBookmarkPlayFirst, kBookmarkDeleteFirst);
}

void CMainFrame::BuildSectionMenu() {
    KivoMenu* popup = KivoMenuAt(m_pMenu.get(), {0, 1, 4});
    if (!popup) return;
    while (popup->GetMenuItemCount() > 0) popup->RemoveMenu(0);
    if (m_pView && m_pDoc) m_pDoc->BuildSectionMenu(popup);
}

void CMainFrame::OnOpenBookmark(uint32_t id) {
    const int i = KivoRecordIndex(id, kBookmarkPlayFirst, m_bookmarkRecords.size());
    if (i < 0 || !m_pDoc) return;
    // A copy, so the record stays valid even if the vector is refilled while the file is being
    // opened.
    const KivoBookmarkRecord r = m_bookmarkRecords[static_cast<std::size_t>(i)];
    // Widened before multiplying: 3,000 s gives 3,000,000,000, more than a 32-bit int holds. A
    // negative markpos starts at 0.
    const int64_t start = static_cast<int64_t>(std::max(r.markpos, 0)) * 1000000;
    if (!m_pDoc->OpenRecordAt(KivoRecordPath(r.folder, r.fileName), start)) return;
    if (m_pView) m_pView->ShowOsdMessage(kBookmarkPlayed);
}

void CMainFrame::OnDeleteBookmark(uint32_t id) {
    const int i = KivoRecordIndex(id, kBookmarkDeleteFirst, m_bookmarkRecords.size());
    if (i < 0) return;
    CKivoHistoryStore* store = HistoryStore();
    // Deletes by the record's idx column, not by its menu row, since row numbers shift as
    // bookmarks come and go.
    if (!store || !store->ExecuteChange(kphist::kDeleteBookmark, {m_bookmarkRecords[i].idx}))
        zvLogError(L"CMainFrame::OnDeleteBookmark - row %d was not deleted", m_bookmarkRecords[i].idx);
}

void CMainFrame::ResetBookmarkRecord(KivoBookmarkRecord& record) {
    record.Reset();
}
