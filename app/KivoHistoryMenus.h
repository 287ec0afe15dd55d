// The menus made from the database: Open from History, Bookmarks and Section under Main > &Open.
// Each lists at most 20 rows as popups named after the row, with "Play" and "Delete"; the records
// behind them live from one rebuild to the next, and an item's id is a base plus the record's place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KivoMenu;
class zvSqliteField;

// Command ids of the rows (place i = 0..19).
inline constexpr uint32_t kHistoryPlayFirst = 12224, kHistoryDeleteFirst = 12245;
inline constexpr uint32_t kBookmarkPlayFirst = 12024, kBookmarkDeleteFirst = 12124;
inline constexpr uint32_t kSectionPlayFirst = 12324, kSectionDeleteFirst = 12345;
// The ranges the command maps route (one id more than the records can use, as the menus had).
inline constexpr uint32_t kHistoryPlayLast = 12244, kHistoryDeleteLast = 12264;
inline constexpr uint32_t kBookmarkPlayLast = 12044, kBookmarkDeleteLast = 12144;
inline constexpr uint32_t kSectionPlayLast = 12344, kSectionDeleteLast = 12364;
inline constexpr int kMenuRecordsMax = 20;
// A row name longer than this is shown shortened in the middle.
inline constexpr std::size_t kRecordLabelChars = 80;

struct KivoHistoryRecord {
    int idx = 0;
    std::wstring fileName, folder;
    int lastpos = 0;  // seconds
    int finish = 0;
};

struct KivoBookmarkRecord {
    int idx = 0;
    std::wstring name, fileName, folder;
    int markpos = 0;  // seconds
    // Index, name, file, folder and position cleared.
    void Reset();
};

struct KivoSectionRecord {
    int idx = 0;
    std::wstring name, fileName, folder;
    int64_t start = 0, end = 0;  // microseconds
};

// The statements of the three menus; names, paths, positions and row ids are only ever bound.
namespace kphist {
inline constexpr const wchar_t* kSelectHistory =
    L"select idx, filename, path, lastpos, finish from playHistory order by idx desc";
inline constexpr const wchar_t* kDeleteHistory = L"delete from playHistory where idx = ?;";
inline constexpr const wchar_t* kInsertBookmark =
    L"insert into bookmark (bookmarkName, filename, path, markpos) values (?, ?, ?, ?);";
inline constexpr const wchar_t* kSelectBookmarks =
    L"select idx, bookmarkname, filename, path, markpos from bookmark order by idx desc limit 20;";
inline constexpr const wchar_t* kDeleteBookmark = L"delete from bookmark where idx = ?;";
inline constexpr const wchar_t* kInsertSection =
    L"insert into playsection (name, filename, path, startpos, endpos) values (?, ?, ?, ?, ?);";
inline constexpr const wchar_t* kSelectSections =
    L"select idx, name, filename, path, startpos, endpos from playsection order by idx desc limit 20;";
inline constexpr const wchar_t* kDeleteSection = L"delete from playsection where idx = ?;";
}  // namespace kphist

// The file of a row: its folder and name joined with "/".
std::wstring KivoRecordPath(const std::wstring& folder, const std::wstring& fileName);
// A row's text as a menu label: shortened to 80 characters with "…" in the middle when longer,
// then made safe for a menu ('&' doubled, control characters blank).
std::wstring KivoRecordLabel(const std::wstring& name);
// Empties `popup` by position and appends one popup per label, each with "Play" (playFirst + i)
// and "Delete" (deleteFirst + i), their texts at most 20 characters of strings 121 and 122.
void KivoFillRecordMenu(KivoMenu* popup, const std::vector<std::wstring>& labels, uint32_t playFirst,
                        uint32_t deleteFirst);
// The place of a row command in its range, or -1 when it names no record.
int KivoRecordIndex(uint32_t id, uint32_t first, std::size_t records);

// Row fields as the callbacks read them (a null or missing field reads as 0 or empty).
int64_t KivoFieldInt(const zvSqliteField* fields, int columns, int index);
std::wstring KivoFieldText(const zvSqliteField* fields, int columns, int index);
