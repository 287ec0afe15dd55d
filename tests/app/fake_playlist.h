// A play list without a window for the frame's tests: rows of records made the way the real list
// types paths, every call the frame makes recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/KivoPlayList.h"
#include "app/MainFrm.h"
#include "zvFFMpeg/zvCueSheet.h"

namespace apptest {

// The test owns this state and a FakePlayList only points at it, so the counters and recordings
// can still be read after the frame has destroyed its list. It must outlive every list made over
// it.
struct FakeListState {
    std::vector<std::unique_ptr<PlayListItem>> rows;
    bool shown = false;
    int replaces = 0, clears = 0, saves = 0, destroyed = 0;
    std::vector<int> selected;
    std::vector<std::wstring> replacedWith;
    int cueTracks = 0;  // a ".cue" path becomes a sheet row and this many track rows
};

class FakePlayList : public IKivoPlayList {
  public:
    explicit FakePlayList(FakeListState* s) : s_(s) {}

    // The frame's factory makes one over the state set here.
    static FakeListState*& State() {
        // A static inside an inline member is one object for the whole test binary. It is returned
        // by reference so that a test can assign its own state, or null.
        static FakeListState* state = nullptr;
        return state;
    }
    // With no state set the factory returns null, so the frame gets no list at all.
    static IKivoPlayList* Make(CMainFrame*) { return State() ? new FakePlayList(State()) : nullptr; }

    void ShowPlayList(bool show) override { s_->shown = show; }
    bool IsPlayListShown() override { return s_->shown; }
    // The object deletes itself, so it must come from new, as Make does, and must not be used
    // after this call. Clearing the rows also ends every PlayListItem pointer handed out earlier.
    void DestroyPlayList() override {
        s_->destroyed++;
        s_->rows.clear();
        delete this;
    }
    int GetRowCount() override { return static_cast<int>(s_->rows.size()); }
    PlayListItem* GetItemById(int id) override {
        for (auto& r : s_->rows)
            if (r->id == id) return r.get();
        return nullptr;
    }
    // A sheet row is not playable itself: for a sheet followed by two tracks the answer is the
    // first track, and for a sheet with no tracks it is null.
    PlayListItem* GetFirstPlayItem() override {
        if (s_->rows.empty()) return nullptr;
        if (s_->rows[0]->type != PlayListItem::kCueSheet) return s_->rows[0].get();
        return s_->rows.size() > 1 ? s_->rows[1].get() : nullptr;
    }
    // The id is recorded even when no row has it and null is returned.
    PlayListItem* SelectPlayItem(int id) override {
        s_->selected.push_back(id);
        return GetItemById(id);
    }
    PlayListItem* FindNextItem(int, bool) override { return nullptr; }
    PlayListItem* FindPrevItem(int, bool) override { return nullptr; }
    std::wstring GetPlayPathAt(int row) override {
        return row >= 0 && row < GetRowCount() ? s_->rows[row]->path : std::wstring();
    }
    PlayListItem* SelectItemByPath(const std::wstring&) override { return nullptr; }
    std::wstring GetNextPath(const std::wstring&, bool) override { return {}; }
    std::wstring GetPrevPath(const std::wstring&, bool) override { return {}; }
    void InsertFileList(const std::vector<std::wstring>& paths) override {
        for (const std::wstring& p : paths) Add(p);
    }
    PlayListItem* InsertCueSheet(std::unique_ptr<zvCueSheet>) override { return nullptr; }
    void ClearList() override {
        s_->clears++;
        s_->rows.clear();
    }
    void SaveList() override { s_->saves++; }
    // One call also counts as one clear and one save, because it goes through ClearList and
    // SaveList. Sorting comes before the copy, so replacedWith holds the sorted order. The result
    // counts rows, not paths: one sheet with three tracks gives 4.
    int ReplaceList(std::vector<std::wstring> paths) override {
        s_->replaces++;
        ClearList();
        SortPaths(paths);
        s_->replacedWith = paths;
        InsertFileList(paths);
        SaveList();
        return GetRowCount();
    }
    void AddFiles(const std::wstring&, int) override {}

    // A file row, or a sheet row with its tracks (track i plays seconds 10 i .. 10 i + 10 of
    // "<sheet>.flac").
    void Add(const std::wstring& p) {
        if (!KivoIsCuePath(p)) {
            auto item = std::make_unique<PlayListItem>();
            item->type = KivoPlayListMediaType(p);
            item->path = p;
            s_->rows.push_back(std::move(item));
            return;
        }
        auto sheet = std::make_unique<PlayListItem>();
        sheet->type = PlayListItem::kCueSheet;
        sheet->path = p;
        sheet->ownedSheet = std::make_unique<zvCueSheet>();
        sheet->sheet = sheet->ownedSheet.get();
        sheet->sheet->performer = L"Band";
        sheet->sheet->title = L"Album";
        // Taken before the move below empties the pointer. The sheet row owns the sheet and the
        // track rows only borrow it.
        zvCueSheet* cue = sheet->sheet;
        s_->rows.push_back(std::move(sheet));
        for (int i = 0; i < s_->cueTracks; ++i) {
            auto track = std::make_unique<PlayListItem>();
            track->type = PlayListItem::kCueTrack;
            // Drops the four characters of the extension: "x.cue" becomes "x.flac".
            track->path = p.substr(0, p.size() - 4) + L".flac";
            // Times are in microseconds: the second track, i = 1, runs from 10000000 to 20000000.
            track->start = i * 10000000LL;
            track->end = (i + 1) * 10000000LL;
            track->sheet = cue;
            track->trackNumber = i + 1;
            track->track = &cue->tracks[i];
            cue->tracks[i].title = L"Song " + std::to_wstring(i + 1);
            // Differs from the sheet's "Band" only in case, which the caption rule treats as the
            // same performer and leaves out.
            cue->tracks[i].performer = L"BAND";
            s_->rows.push_back(std::move(track));
        }
    }

  private:
    FakeListState* s_;
};

}  // namespace apptest
