// Tree-list core: building a large list, expanding it, and painting one page.
#include <benchmark/benchmark.h>

#include <string>

#include "playlist/treelist/TreeListCore.h"

namespace {

struct Host : ITreeListHost {
    int MeasureText(const std::wstring& t) override { return 7 * static_cast<int>(t.size()); }
    int GetFontHeight() override { return -12; }
};

// Counts the calls a page paint issues.
struct CountingCanvas : ITreeListCanvas {
    TLRect GetClipBox() const override { return {0, 0, 2000, 2000}; }
    void FillRect(const TLRect&, COLORREF) override { ++calls; }
    void Line(int, int, int, int, COLORREF) override { ++calls; }
    void DotLine(int, int, int, int, COLORREF) override { ++calls; }
    void FrameRect(const TLRect&, COLORREF) override { ++calls; }
    void DrawText(const std::wstring&, const TLRect&, unsigned, COLORREF) override { ++calls; }
    void DrawImage(int, int, int, int, const TLRect&, bool) override { ++calls; }
    void TileBitmap(int, const TLRect&, int, int, const TLRect&) override { ++calls; }
    void FocusRect(const TLRect&, COLORREF, COLORREF) override { ++calls; }
    long calls = 0;
};

// 1,000 parents with 99 children each: 100,000 items.
void Build(CTreeListCore& core) {
    for (int p = 0; p < 1000; ++p) {
        CTreeListItem* parent = core.InsertItem(L"parent folder");
        for (int c = 0; c < 99; ++c) core.InsertItem(L"a file name of usual length.mkv", parent);
    }
}

void Setup(CTreeListCore& core, Host& host) {
    core.SetHost(&host);
    core.InitializeControl();
    core.SetWindowSize(800, 600);
    core.SetStyle(0x417EF9);
    core.InsertColumn(L"FileName", TLF_DEFAULT, 600);
}

// A play-list-styled control holding the 100,000 items.
struct BuiltList {
    Host host;
    CTreeListCore core;
    BuiltList() {
        Setup(core, host);
        Build(core);
    }
    void ExpandAll(int code) {
        for (CTreeListItem* p = core.GetChildItem(TLI_ROOT); p; p = p->m_pNext) core.Expand(p, code, 0);
    }
};

void BM_Insert100k(benchmark::State& state) {
    for (auto _ : state) {
        Host host;
        CTreeListCore core;
        Setup(core, host);
        Build(core);
        benchmark::DoNotOptimize(core.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Insert100k)->Unit(benchmark::kMillisecond);

void BM_ExpandAll(benchmark::State& state) {
    Host host;
    CTreeListCore core;
    Setup(core, host);
    Build(core);
    for (auto _ : state) {
        for (CTreeListItem* p = core.GetChildItem(TLI_ROOT); p; p = p->m_pNext) core.Expand(p, TLE_EXPAND, 0);
        benchmark::DoNotOptimize(core.GetVisibleCount());
        state.PauseTiming();
        for (CTreeListItem* p = core.GetChildItem(TLI_ROOT); p; p = p->m_pNext)
            core.Expand(p, TLE_COLLAPSE, 0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ExpandAll)->Unit(benchmark::kMillisecond);

void BM_PaintPage(benchmark::State& state) {
    BuiltList list;
    CTreeListCore& core = list.core;
    list.ExpandAll(TLE_EXPAND);
    core.SetControlState(TLS_FOCUS, 0);
    core.SelectItem(core.GetItemByIndex(50000), 0, true);  // a page deep in the list
    long calls = 0;
    for (auto _ : state) {
        CountingCanvas dc;
        core.DrawControl(dc);
        calls += dc.calls;
    }
    state.counters["plan_calls_per_s"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["calls_per_page"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintPage);

}  // namespace

BENCHMARK_MAIN();
