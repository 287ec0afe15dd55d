// A folder tree of 10,000 media files dropped on the main window: from the drop to the document's
// open call (walk and sort the files, replace the play list and save it, pick and select the first
// item, open it), against a bare recursive walk and sort of the same tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/KivoPlayList.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/MainFrm.h"
#include "playlist/PlayList.h"
#include "app_bench_host.h"
#include "ratio_reporter.h"
#include "zvFFMpeg/zvCueSheet.h"

namespace {

namespace fs = std::filesystem;

// 100 folders of 100 files give the 10,000 media files. MakeTree adds two more at the root, so the
// reference walk collects 10,002 paths.
constexpr int kFolders = 100, kFilesPerFolder = 100;

std::string g_tree;
CMainFrame* g_frame = nullptr;
// Raised by the engine factory set in main, so it counts how often the document got as far as
// asking for an engine. It is not reset between runs.
int g_opens = 0;

// The list of the program without its window: the window only forwards to it.
struct MeasureHost : ITreeListHost {
    // A fixed 7 units per character, so "clip" measures 28; no font or window is needed.
    int MeasureText(const std::wstring& text) override { return 7 * static_cast<int>(text.size()); }
};

class WindowlessPlayList : public IKivoPlayList {
  public:
    // list_ is built on control_, and members are constructed in declaration order, so control_
    // has to stay declared above list_.
    WindowlessPlayList() : list_(control_) {
        control_.SetHost(&host_);
        control_.SetStyle(0x417EF9);
        control_.InsertColumn(L"FileName", 0x104144, 0);
    }
    void ShowPlayList(bool) override {}
    bool IsPlayListShown() override { return false; }
    // The object deletes itself, so it must come from new, as in MakeList, and must not be touched
    // after this call.
    void DestroyPlayList() override { delete this; }
    int GetRowCount() override { return list_.GetRowCount(); }
    PlayListItem* GetItemById(int id) override { return list_.GetItemById(id); }
    PlayListItem* GetFirstPlayItem() override { return list_.GetFirstPlayItem(); }
    PlayListItem* SelectPlayItem(int id) override { return list_.SelectPlayItem(id); }
    PlayListItem* FindNextItem(int id, bool wrap) override { return list_.FindNextItem(id, wrap); }
    PlayListItem* FindPrevItem(int id, bool wrap) override { return list_.FindPrevItem(id, wrap); }
    std::wstring GetPlayPathAt(int row) override { return list_.GetPlayPathAt(row); }
    PlayListItem* SelectItemByPath(const std::wstring& path) override { return list_.SelectItemByPath(path); }
    std::wstring GetNextPath(const std::wstring& path, bool wrap) override { return list_.GetNextPath(path, wrap); }
    std::wstring GetPrevPath(const std::wstring& path, bool wrap) override { return list_.GetPrevPath(path, wrap); }
    void InsertFileList(const std::vector<std::wstring>& paths) override { list_.InsertFileList(paths); }
    PlayListItem* InsertCueSheet(std::unique_ptr<zvCueSheet> sheet) override {
        return list_.InsertCueSheet(std::move(sheet));
    }
    void ClearList() override { list_.ClearList(); }
    void SaveList() override { list_.SaveList(); }
    int ReplaceList(std::vector<std::wstring> paths) override { return list_.ReplaceList(std::move(paths)); }
    void AddFiles(const std::wstring& path, int method) override { list_.AddFiles(path, method); }

  private:
    // Destruction runs in reverse order: list_, then control_, then the host whose address
    // control_ was given.
    MeasureHost host_;
    CTreeListCore control_;
    CPlayList list_;
};

IKivoPlayList* MakeList(CMainFrame*) {
    return new WindowlessPlayList;
}

// Builds paths such as "disc 0/tracks/clip 0.mp4" up to "disc 99/tracks/clip 99.mp4" under the
// root.
void MakeTree(const std::string& root) {
    for (int f = 0; f < kFolders; ++f) {
        const fs::path dir = fs::path(root) / ("disc " + std::to_string(f)) / "tracks";
        fs::create_directories(dir);
        // The temporary stream creates an empty file and closes it at the end of the statement.
        // Names and extensions are all the drop has to go by.
        for (int i = 0; i < kFilesPerFolder; ++i) std::ofstream(dir / ("clip " + std::to_string(i) + ".mp4"));
    }
    // Files the drop leaves out.
    std::ofstream(fs::path(root) / "notes.txt");
    std::ofstream(fs::path(root) / "clip.srt");
}

// One path, the root folder, is dropped over and over; the vector is built before the loop so that
// it isn't timed. The counters are read after the loop: rows is what the last drop left, while
// opens has added up over the runs of this function, including those the library makes to settle
// the iteration count.
void BM_DropFolderTreeToOpen(benchmark::State& state) {
    const std::vector<std::wstring> drop{fs::path(g_tree).wstring()};
    for (auto _ : state) g_frame->DropFiles(drop);
    state.counters["rows"] = g_frame->GetPlayList() ? g_frame->GetPlayList()->GetRowCount() : 0;
    state.counters["opens"] = g_opens;
}

// The floor for the drop: it takes every regular file whatever its extension and sorts by plain
// string order, so "clip 10.mp4" comes before "clip 2.mp4".
void BM_WalkAndSortReference(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::wstring> paths;
        for (const auto& entry : fs::recursive_directory_iterator(g_tree))
            if (entry.is_regular_file()) paths.push_back(entry.path().wstring());
        std::sort(paths.begin(), paths.end());
        benchmark::DoNotOptimize(paths.data());
    }
}

// MinTime adds "/min_time:2.000" to the benchmark's name. The pair given to the reporter in main
// spells that suffix out, so a new time has to be changed in both places.
BENCHMARK(BM_DropFolderTreeToOpen)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WalkAndSortReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // A private home: the play list is saved into its settings store at every drop.
    kpbench::AppBenchHost host("kp_drop_bench");
    if (!host.ok()) return 1;
    g_tree = host.home() + "/tree";
    MakeTree(g_tree);
    // Set ahead of CreatePlayList, so that the factory is in place when the frame makes its list.
    KivoSetPlayListFactory(&MakeList);
    CKivoDocManager manager;
    CKivoPlayerDoc* doc = manager.CreateMainDocument();
    g_frame = doc && doc->GetKivoView() ? doc->GetKivoView()->GetMainFrame() : nullptr;
    if (!g_frame) return 1;
    g_frame->CreatePlayList();
    // The open call ends the measured road: no player is made.
    doc->SetEngineFactory([] {
        ++g_opens;
        return std::unique_ptr<IKivoEngine>();
    });
    benchmark::Initialize(&argc, argv);
    kpbench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"BM_DropFolderTreeToOpen/min_time:2.000", "BM_WalkAndSortReference/min_time:2.000"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete g_frame;
    // No open call at all means that the measured road was not walked to its end, so the run
    // fails. A filter that leaves the drop benchmark out has the same result.
    return g_opens > 0 ? 0 : 1;
}
