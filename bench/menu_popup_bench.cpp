// Menu button click to menu ready: the update pass over "Main" and the toolkit menu built from the
// model, against the toolkit menu built straight from the menu template (no update handlers).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/menu.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/MainFrm.h"
#include "foundation/zvRegistry.h"
#include "platform/resource.h"
#include "app_bench_host.h"
#include "ratio_reporter.h"
#include "res/kp_resources.h"

namespace {

CMainFrame* g_frame = nullptr;

// Copies the template level by level. nextId is a reference shared by all levels, so no id is used
// twice. A submenu's items are numbered before the submenu itself: A, then a popup with B and C,
// from 6000, gives A 6000, B 6001, C 6002 and the popup 6003.
void FillFromTemplate(wxMenu& menu, const std::vector<plat::MenuItem>& items, int& nextId) {
    for (const plat::MenuItem& item : items) {
        // Cuts the shortcut text after the tab; without a tab, find returns npos and the whole
        // text stays.
        const std::wstring label = item.text.substr(0, item.text.find(L'\t'));
        if (item.IsSeparator()) {
            menu.AppendSeparator();
        } else if (item.IsPopup()) {
            // Not leaked: the menu it is appended to takes ownership.
            auto* sub = new wxMenu;
            FillFromTemplate(*sub, item.items, nextId);
            menu.Append(nextId++, label, sub);
        } else {
            menu.Append(nextId++, label);
        }
    }
}

// The menu is destroyed inside the loop, so its teardown is timed, as in the reference.
void BM_MenuButtonPopup(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<wxMenu> menu = g_frame->BuildMainPopup();
        benchmark::DoNotOptimize(menu.get());
    }
}

void BM_TemplateMenuOnly(benchmark::State& state) {
    // Loaded once, outside the loop, so reading the template isn't part of the reference.
    const auto t = plat::LoadMenu(135);
    for (auto _ : state) {
        int id = 6000;
        auto menu = std::make_unique<wxMenu>();
        FillFromTemplate(*menu, t->items[0].items, id);
        benchmark::DoNotOptimize(menu.get());
    }
}

// Both names are repeated as strings in main's reporter pair and must match it.
BENCHMARK(BM_MenuButtonPopup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TemplateMenuOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // A private home: the frame reads and writes its settings.
    kpbench::AppBenchHost host("kp_menu_bench");
    if (!host.ok()) return 1;
    CKivoDocManager manager;
    CKivoPlayerDoc* doc = manager.CreateMainDocument();
    g_frame = doc && doc->GetKivoView() ? doc->GetKivoView()->GetMainFrame() : nullptr;
    if (!g_frame) return 1;
    benchmark::Initialize(&argc, argv);
    kpbench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_MenuButtonPopup", "BM_TemplateMenuOnly"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    delete g_frame;
    return 0;
}
