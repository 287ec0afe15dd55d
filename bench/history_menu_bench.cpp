// Opening the menu (the Menu button's update pass and toolkit menu) with a play history of 10,000
// rows whose files are all gone, so that every row is looked at and checked, against the bare list
// query over the same rows.
#include <benchmark/benchmark.h>
#include <wx/menu.h>

#include <memory>
#include <string>

#include "app/KivoHistory.h"
#include "app/KivoHistoryMenus.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/MainFrm.h"
#include "app_bench_host.h"
#include "platform/text.h"
#include "ratio_reporter.h"

namespace {

constexpr int kRows = 10000;

CMainFrame* g_frame = nullptr;
CKivoHistoryStore* g_store = nullptr;

void BM_MenuOpenWithGoneHistory(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<wxMenu> menu = g_frame->BuildMainPopup();
        benchmark::DoNotOptimize(menu.get());
    }
}

void BM_BareHistoryQuery(benchmark::State& state) {
    for (auto _ : state) {
        int rows = 0;
        g_store->Execute(kphist::kSelectHistory, {}, [&](int, int, zvSqliteField*, void*) {
            ++rows;
            return 1;
        });
        benchmark::DoNotOptimize(rows);
    }
}

BENCHMARK(BM_MenuOpenWithGoneHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHistoryQuery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    kpbench::AppBenchHost host("kp_history_menu_bench");
    if (!host.ok()) return 1;
    CKivoHistoryStore store;
    if (!store.Open(plat::Utf8ToWide(host.home() + "/history.dat"))) return 1;
    // One transaction: the rows are fixtures, not what is measured.
    store.Execute(L"begin;");
    for (int i = 0; i < kRows; ++i)
        store.Execute(L"insert into playHistory (filename, path, playtime, runningtime, lastpos, finish) values (?, "
                      L"?, '2024-01-01 00:00:00', 60000000, 0, 0);",
                      {L"gone" + std::to_wstring(i) + L".mkv", plat::Utf8ToWide(host.home() + "/gone")});
    store.Execute(L"commit;");
    CKivoDocManager manager;
    CKivoPlayerDoc* doc = manager.CreateMainDocument();
    g_frame = doc && doc->GetKivoView() ? doc->GetKivoView()->GetMainFrame() : nullptr;
    if (!g_frame) return 1;
    doc->SetHistoryStore(&store);
    g_store = &store;
    benchmark::Initialize(&argc, argv);
    kpbench::RatioReporter reporter(
        std::vector<std::pair<std::string, std::string>>{{"BM_MenuOpenWithGoneHistory", "BM_BareHistoryQuery"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    delete g_frame;
    store.Close();
    return 0;
}
