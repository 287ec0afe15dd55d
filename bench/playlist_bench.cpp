// The play list with 10,000 media files.
// (1) Filling it from a folder as an opened file does (AddFiles, method 1) until the result is
//     inserted, saved and the opened file selected, against a bare opendir/readdir of the folder;
//     the UI thread's part (insert, save, select) apart.
// (2) Painting a page of the real control and scrolling through the list page by page, per step,
//     against wxDC::DrawText of the same visible texts into a bitmap of the same size (needs an X
//     display; skipped without one).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "bench/ratio_reporter.h"
#include "foundation/zvRegistry.h"
#include "platform/text.h"
#include "playlist/PlayList.h"
#include "playlist/PlayListDlg.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 10000;

struct Host : ITreeListHost {
    int MeasureText(const std::wstring& t) override { return 7 * static_cast<int>(t.size()); }
    int GetFontHeight() override { return -12; }
};

// A folder of 10,000 (empty) media files and a private settings folder, made once.
struct Fixture {
    std::string root;
    std::string folder;
    Fixture() {
        char tmpl[] = "/tmp/kp-playlist-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        folder = root + "/media";
        fs::create_directories(folder);
        for (int i = 0; i < kFiles; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/Episode %05d.mkv", i);
            std::ofstream(folder + name).put('\0');
        }
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        zvRegSetCompanyName(L"Vantrel");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::wstring Opened() const { return plat::Utf8ToWide(folder + "/Episode 05000.mkv"); }
};

Fixture& Files() {
    static Fixture f;
    return f;
}

// Hands a worker's result to the benchmark's thread, as the window's message would.
struct Mailbox {
    std::mutex m;
    std::condition_variable cv;
    uint64_t serial = 0;
    CPlayList::Poster Poster() {
        return [this](uint64_t s) {
            std::lock_guard<std::mutex> lock(m);
            serial = s;
            cv.notify_all();
            return true;
        };
    }
    uint64_t Wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return serial != 0; });
        const uint64_t s = serial;
        serial = 0;
        return s;
    }
};

// One fill: the worker's scan and sort, then the result on this thread. Returns the seconds of the
// result's part.
double FillOnce(bool check) {
    Host host;
    CTreeListCore core;
    core.SetHost(&host);
    core.InitializeControl();
    core.SetWindowSize(400, 600);
    core.SetStyle(0x417EF9);
    core.InsertColumn(L"FileName", TLF_DEFAULT, 0);
    CPlayList list(core);
    Mailbox box;
    list.SetPoster(box.Poster());
    int current = 0;
    list.SetCurrentItemSink([&](int id) { current = id; });
    list.AddFiles(Files().Opened(), 1);
    const uint64_t serial = box.Wait();
    const auto t0 = std::chrono::steady_clock::now();
    list.OnAddFilesResult(serial);
    const auto t1 = std::chrono::steady_clock::now();
    if (check && (list.GetRowCount() != kFiles || current == 0)) std::abort();
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_FillFromFolder(benchmark::State& state) {
    Files();
    for (auto _ : state) FillOnce(true);
}
BENCHMARK(BM_FillFromFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillUiThreadPart(benchmark::State& state) {
    Files();
    for (auto _ : state) state.SetIterationTime(FillOnce(false));
}
BENCHMARK(BM_FillUiThreadPart)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ReaddirReference(benchmark::State& state) {
    const std::string folder = Files().folder;
    for (auto _ : state) {
        DIR* d = ::opendir(folder.c_str());
        int n = 0;
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ReaddirReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- painting ----

bool StartToolkit() {
    static int state = 0;
    if (state == 0) {
        state = 2;
        if (std::getenv("DISPLAY")) {
            static int argc = 1;
            static char name[] = "playlist_bench";
            static char* argv[] = {name, nullptr};
            wxApp::SetInstance(new wxApp);
            if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) state = 1;
        }
    }
    return state == 1;
}

// The real control of the window, filled with 10,000 rows.
struct PaintedList {
    wxFrame* frame = nullptr;
    CPlayListCtrl* ctrl = nullptr;
    std::unique_ptr<CPlayList> list;
    PaintedList() {
        frame = new wxFrame(nullptr, wxID_ANY, wxT("bench"), wxPoint(0, 0), wxSize(420, 640));
        ctrl = new CPlayListCtrl(frame, 1009, 0, wxPoint(0, 0), wxSize(400, 600));
        ctrl->Core().SetStyle(0x417EF9);
        CTreeListHeaderCore& header = ctrl->Core().GetHeaderCtrl();
        header.SetHeaderStyle((header.GetHeaderStyle() & ~0x7) | 0x8);
        ctrl->Core().InsertColumn(L"FileName", TLF_DEFAULT, 0);
        list = std::make_unique<CPlayList>(ctrl->Core());
        std::vector<std::wstring> paths;
        for (int i = 0; i < kFiles; ++i) paths.push_back(plat::Utf8ToWide(Files().folder) + L"/Episode " + std::to_wstring(10000 + i) + L".mkv");
        list->InsertFileList(paths);
        list->SelectPlayItem(list->GetItemAt(3)->id);
        frame->Show();
        wxTheApp->Yield(true);
    }
    ~PaintedList() {
        list.reset();
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    // One page further down (back to the top after the last page).
    void Step() {
        CTreeListCore& core = ctrl->Core();
        const TLScrollInfo& v = core.GetScrollInfo(SB_VERT);
        if (v.nPos + v.nPage > v.nMax)
            core.OnVScroll(SB_TOP);
        else
            core.OnVScroll(SB_PAGEDOWN);
    }
};

// Steps a page down and draws into a bitmap of the control's size, once per iteration.
template <typename Draw>
void PageSteps(benchmark::State& state, Draw draw) {
    if (!StartToolkit()) {
        state.SkipWithError("no X display");
        return;
    }
    PaintedList p;
    const wxSize size = p.ctrl->GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.SetFont(p.ctrl->GetFont());
    for (auto _ : state) {
        p.Step();
        draw(p, dc, size);
    }
}

void BM_PaintPageAndScroll(benchmark::State& state) {
    PageSteps(state, [](PaintedList& p, wxMemoryDC& dc, const wxSize& size) {
        p.ctrl->PaintTo(dc, wxRect(wxPoint(0, 0), size));
    });
}
BENCHMARK(BM_PaintPageAndScroll)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DrawTextPageReference(benchmark::State& state) {
    PageSteps(state, [](PaintedList& p, wxMemoryDC& dc, const wxSize&) {
        // The same visible texts at their rows, nothing else.
        CTreeListCore& core = p.ctrl->Core();
        const int rowHeight = core.GetItemHeight();
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const int top = core.GetTopIndex();
        for (int r = 0; r < core.GetCountPerPage() && top + r < core.GetVisibleCount(); ++r)
            dc.DrawText(wxString(core.GetItemTextByIndex(top + r)), 20, 1 + r * rowHeight);
    });
}
BENCHMARK(BM_DrawTextPageReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int rc = kpbench::RunWithRatios(argc, argv,
                                          {{"BM_FillFromFolder/real_time", "BM_ReaddirReference/real_time"},
                                           {"BM_FillUiThreadPart/manual_time", "BM_ReaddirReference/real_time"},
                                           {"BM_PaintPageAndScroll/real_time", "BM_DrawTextPageReference/real_time"}});
    if (wxTheApp) wxEntryCleanup();
    return rc;
}
