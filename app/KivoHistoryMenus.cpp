// The rows of the database as menus: the shared pieces, and the document's two menus (Open from
// History and the saved sections) with their Play and Delete commands.
#include "app/KivoHistoryMenus.h"

#include <algorithm>

#include "app/KivoHistory.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/commands/KivoMenu.h"
#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "foundation/zvSqliteDB.h"
#include "foundation/zvText.h"

namespace {

constexpr unsigned kPlayText = 121, kDeleteText = 122;
constexpr std::size_t kItemTextChars = 20;

}  // namespace

void KivoBookmarkRecord::Reset() {
    idx = 0;
    name.clear();
    fileName.clear();
    folder.clear();
    markpos = 0;
}

// The join is plain text: "/a" and "b.mp4" give "/a/b.mp4", and an empty folder gives "/b.mp4".
// OpenRecordAt compares this exact string with the document's path, so a change of form here also
// changes what counts as opened.
std::wstring KivoRecordPath(const std::wstring& folder, const std::wstring& fileName) {
    return folder + L"/" + fileName;
}

std::wstring KivoRecordLabel(const std::wstring& name) {
    if (name.size() <= kRecordLabelChars) return KivoMenuLabel(name);
    // The start and the end tell names apart best (a common folder prefix, an episode number).
    const std::size_t head = (kRecordLabelChars - 1) / 2;
    // With a limit of 80, the head takes 79 / 2 = 39 characters and the tail the other 40, which
    // with the ellipsis makes 80 again. The cut comes before KivoMenuLabel, so a doubled '&' is
    // never split, though the doubling can make the final label longer than 80.
    const std::size_t tail = kRecordLabelChars - 1 - head;
    return KivoMenuLabel(name.substr(0, head) + L"\u2026" + name.substr(name.size() - tail));
}

// Row i gets the ids playFirst + i and deleteFirst + i, so labels must stand in the same order as
// the records that KivoRecordIndex later looks up. Row 3 of the history gets 12227 and 12248. A
// 22nd row's Play id would be 12245, the first Delete id, so the callers' cap of 20 rows matters.
void KivoFillRecordMenu(KivoMenu* popup, const std::vector<std::wstring>& labels, uint32_t playFirst,
                        uint32_t deleteFirst) {
    if (!popup) return;
    while (popup->GetMenuItemCount() > 0) popup->RemoveMenu(0);
    // Loaded once for all rows; substr from 0 is valid on an empty string too, so a missing text
    // gives an empty item.
    const std::wstring play = KivoLoadString(kPlayText).substr(0, kItemTextChars);
    const std::wstring remove = KivoLoadString(kDeleteText).substr(0, kItemTextChars);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto row = std::make_shared<KivoMenu>();
        row->AppendMenu(playFirst + static_cast<uint32_t>(i), play);
        row->AppendMenu(deleteFirst + static_cast<uint32_t>(i), remove);
        popup->AppendPopup(labels[i], row);
    }
}

int KivoRecordIndex(uint32_t id, uint32_t first, std::size_t records) {
    // Tested before the subtraction, which is unsigned and would wrap to a huge number for a
    // smaller id.
    if (id < first) return -1;
    const uint32_t i = id - first;
    // The routed ranges are one id longer than the records can be: 12244 - 12224 gives 20, which
    // is past the end of a full list and returns -1.
    return i < records ? static_cast<int>(i) : -1;
}

int64_t KivoFieldInt(const zvSqliteField* fields, int columns, int index) {
    // The index is checked against the row's own column count before the field is touched, so a
    // short row reads as 0.
    if (!fields || index < 0 || index >= columns || fields[index].Type() == ZV_SQLITE_NULL) return 0;
    return fields[index].AsInt64();
}

std::wstring KivoFieldText(const zvSqliteField* fields, int columns, int index) {
    if (!fields || index < 0 || index >= columns) return {};
    return fields[index].ToText().value_or(std::wstring());
}

// ---- Open from History ----

void CKivoPlayerDoc::OnUpdateFileOpen(KivoCmdUI& ui) {
    // Only for a menu about to be shown; the command itself (Ctrl+O) needs no list.
    if (ui.GetMenu()) BuildHistoryMenu();
}

// Keeps one history row and returns 1 to go on or 0 to stop. The history statement has no limit,
// so the cap counts the rows kept: if 5 of the newest 25 files are gone, the menu still shows 20.
int CKivoPlayerDoc::HistoryMenuRowCallback(int, int columns, zvSqliteField* fields, void* user) {
    auto* records = static_cast<std::vector<KivoHistoryRecord>*>(user);
    KivoHistoryRecord r;
    // Fields are read by position; these numbers must follow the column order of kSelectHistory.
    r.idx = static_cast<int>(KivoFieldInt(fields, columns, 0));
    r.fileName = KivoFieldText(fields, columns, 1);
    r.folder = KivoFieldText(fields, columns, 2);
    r.lastpos = static_cast<int>(KivoFieldInt(fields, columns, 3));
    r.finish = static_cast<int>(KivoFieldInt(fields, columns, 4));
    // A file that is gone takes no place.
    if (zvGetPathKind(KivoRecordPath(r.folder, r.fileName)) != 0) records->push_back(std::move(r));
    return records->size() < static_cast<std::size_t>(kMenuRecordsMax) ? 1 : 0;
}

void CKivoPlayerDoc::BuildHistoryMenu() {
    // Cleared before the store and the popup are checked, so without a store the old ids resolve
    // to no record.
    m_historyRecords.clear();
    if (m_pHistory) {
        m_pHistory->Execute(kphist::kSelectHistory, {}, [this](int row, int columns, zvSqliteField* fields, void*) {
            return HistoryMenuRowCallback(row, columns, fields, &m_historyRecords);
        });
    }
    KivoMenu* popup = m_pFrame ? KivoMenuAt(m_pFrame->GetKivoMenu(), {0, 1, 2}) : nullptr;
    if (!popup) return;
    std::vector<std::wstring> labels;
    // One label per record in the same order; this ties a menu row's place to its index in
    // m_historyRecords.
    for (const KivoHistoryRecord& r : m_historyRecords) {
        std::wstring name;
        zvGetFileName(KivoRecordPath(r.folder, r.fileName), name);
        labels.push_back(KivoRecordLabel(name));
    }
    KivoFillRecordMenu(popup, labels, kHistoryPlayFirst, kHistoryDeleteFirst);
}

// Opens a row's file at start, in microseconds. True means that the open succeeded, an engine
// exists and the document now holds this very path, so OnPlaySectionItem can set section limits
// without putting them on another file.
bool CKivoPlayerDoc::OpenRecordAt(const std::wstring& path, int64_t start) {
    // The open's own start is the one seek; a file that is gone or cannot be played leaves the
    // file playing alone (the open says why on the view).
    return OnOpenDocumentW(path, start) && m_pEngine && m_strPathName == path;
}

// The saved position is in seconds and is widened to 64 bits before it is multiplied: 3600 becomes
// 3,600,000,000 microseconds, more than a 32-bit int holds.
void CKivoPlayerDoc::OnOpenHistoryItem(uint32_t id) {
    const int i = KivoRecordIndex(id, kHistoryPlayFirst, m_historyRecords.size());
    if (i < 0) return;
    // A copy, so the record stays valid even if the list is rebuilt while the file opens.
    const KivoHistoryRecord r = m_historyRecords[static_cast<std::size_t>(i)];
    // A file played to its end starts again from the beginning.
    const int64_t start = r.finish == 1 || r.lastpos <= 0 ? 0 : static_cast<int64_t>(r.lastpos) * 1000000;
    OpenRecordAt(KivoRecordPath(r.folder, r.fileName), start);
}

void CKivoPlayerDoc::OnDeleteHistoryItem(uint32_t id) {
    const int i = KivoRecordIndex(id, kHistoryDeleteFirst, m_historyRecords.size());
    if (i < 0) return;
    // Only the database row goes. The record stays in m_historyRecords until the next rebuild, so
    // the places of the other rows, and with them their ids, do not shift.
    if (!m_pHistory || !m_pHistory->ExecuteChange(kphist::kDeleteHistory, {m_historyRecords[i].idx}))
        zvLogError(L"CKivoPlayerDoc::OnDeleteHistoryItem - row %d was not deleted", m_historyRecords[i].idx);
}

// ---- saved sections ----

int CKivoPlayerDoc::SectionMenuRowCallback(int, int columns, zvSqliteField* fields, void* user) {
    // Unlike the history, a section whose file is gone is still listed, and the callback never
    // stops early because the statement itself ends at 20 rows. Start and end stay 64-bit
    // microseconds.
    auto* records = static_cast<std::vector<KivoSectionRecord>*>(user);
    KivoSectionRecord r;
    r.idx = static_cast<int>(KivoFieldInt(fields, columns, 0));
    r.name = KivoFieldText(fields, columns, 1);
    r.fileName = KivoFieldText(fields, columns, 2);
    r.folder = KivoFieldText(fields, columns, 3);
    r.start = KivoFieldInt(fields, columns, 4);
    r.end = KivoFieldInt(fields, columns, 5);
    records->push_back(std::move(r));
    return 1;
}

void CKivoPlayerDoc::BuildSectionMenu(KivoMenu* popup) {
    // The records are refreshed even when popup is null; only the menu itself is then left alone.
    m_sectionRecords.clear();
    if (m_pHistory) {
        m_pHistory->Execute(kphist::kSelectSections, {}, [this](int row, int columns, zvSqliteField* fields, void*) {
            return SectionMenuRowCallback(row, columns, fields, &m_sectionRecords);
        });
    }
    if (!popup) return;
    std::vector<std::wstring> labels;
    for (const KivoSectionRecord& r : m_sectionRecords) labels.push_back(KivoRecordLabel(r.name));
    KivoFillRecordMenu(popup, labels, kSectionPlayFirst, kSectionDeleteFirst);
}

void CKivoPlayerDoc::OnPlaySectionItem(uint32_t id) {
    const int i = KivoRecordIndex(id, kSectionPlayFirst, m_sectionRecords.size());
    if (i < 0) return;
    const KivoSectionRecord r = m_sectionRecords[static_cast<std::size_t>(i)];
    // End 0 (or below) plays to the end of the file; a range that ends before it starts would end
    // the file at once after every seek.
    const bool usable = r.start >= 0 && (r.end <= 0 || r.end > r.start);
    if (!usable)
        zvLogError(L"CKivoPlayerDoc::OnPlaySectionItem - section %d (%I64d~%I64d) is not played as a section", r.idx,
                   r.start, r.end);
    // A bad range still plays the file, only without limits: 5,000,000 to 3,000,000 starts at 5
    // seconds and runs on, and a start of -1 is raised to 0.
    const int64_t start = std::max<int64_t>(r.start, 0);
    if (!OpenRecordAt(KivoRecordPath(r.folder, r.fileName), start)) return;
    // Set only after the open succeeded, so a failed open does not put this section's limits on
    // the file already playing. An end of 0 or below sets no limits.
    if (usable && r.end > 0) {
        m_nSectionStart = start;
        m_nSectionEnd = r.end;
        m_bSectionRepeat = 0;
    }
}

void CKivoPlayerDoc::OnDeleteSectionItem(uint32_t id) {
    const int i = KivoRecordIndex(id, kSectionDeleteFirst, m_sectionRecords.size());
    if (i < 0) return;
    // As with the history, the menu's record outlives the deleted row until BuildSectionMenu runs
    // again; a failure is only logged.
    if (!m_pHistory || !m_pHistory->ExecuteChange(kphist::kDeleteSection, {m_sectionRecords[i].idx}))
        zvLogError(L"CKivoPlayerDoc::OnDeleteSectionItem - row %d was not deleted", m_sectionRecords[i].idx);
}
