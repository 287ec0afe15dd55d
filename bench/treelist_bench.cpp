// Tree-list core: building a large list, expanding it, and painting one page. The page's paint
// plan is set against the floor of drawing the same visible texts into a bitmap (Pango on a cairo
// image surface, what the toolkit draws text with on this system).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/text.h"
#include "playlist/treelist/TreeListCore.h"

namespace {

// Every text measures 7 units per wide character, so "parent folder" with its 13 characters is 91
// wide. The fixed numbers keep font lookups out of the timings.
struct Host : ITreeListHost {
    int MeasureText(const std::wstring& t) override { return 7 * static_cast<int>(t.size()); }
    int GetFontHeight() override { return -12; }
};

// Counts the calls a page paint issues.
struct CountingCanvas : ITreeListCanvas {
    // The clip box is larger than the 800 by 600 window that Setup gives the control, so it cuts
    // nothing off a page.
    TLRect GetClipBox() const override { return {0, 0, 2000, 2000}; }
    void FillRect(const TLRect&, COLORREF) override { ++calls; }
    void Line(int, int, int, int, COLORREF) override { ++calls; }
    void DotLine(int, int, int, int, COLORREF) override { ++calls; }
    void FrameRect(const TLRect&, COLORREF) override { ++calls; }
    void DrawText(const std::wstring& text, const TLRect& rect, unsigned, COLORREF) override {
        ++calls;
        // Copying strings costs time, so BM_PaintPage leaves the pointer null and only PageTexts
        // sets it.
        if (texts) texts->emplace_back(text, rect);
    }
    void DrawImage(int, int, int, int, const TLRect&, bool) override { ++calls; }
    void TileBitmap(int, const TLRect&, int, int, const TLRect&) override { ++calls; }
    void FocusRect(const TLRect&, COLORREF, COLORREF) override { ++calls; }
    long calls = 0;
    std::vector<std::pair<std::wstring, TLRect>>* texts = nullptr;  // recorded when set
};

// 1,000 parents with 99 children each: 100,000 items.
void Build(CTreeListCore& core) {
    for (int p = 0; p < 1000; ++p) {
        CTreeListItem* parent = core.InsertItem(L"parent folder");
        for (int c = 0; c < 99; ++c) core.InsertItem(L"a file name of usual length.mkv", parent);
    }
}

// The core is handed a pointer to the host, so callers declare the host first; C++ then destroys
// it after the core.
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
        // Walking the top-level siblings is enough, because the children that Build inserts have
        // no children of their own.
        for (CTreeListItem* p = core.GetChildItem(TLI_ROOT); p; p = p->m_pNext) core.Expand(p, code, 0);
    }
};

// Setup and the destruction of core and host fall inside the timed loop, so the result covers a
// whole life of the list and not the insertions alone.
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
        // Collapsing runs with the clock stopped. It is still needed, since the next iteration
        // would otherwise expand parents that are already open.
        state.PauseTiming();
        for (CTreeListItem* p = core.GetChildItem(TLI_ROOT); p; p = p->m_pNext)
            core.Expand(p, TLE_COLLAPSE, 0);
        state.ResumeTiming();
    }
    // An item here is one expanded parent, not one of the 100,000 rows.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ExpandAll)->Unit(benchmark::kMillisecond);

// The steps before the loop must stay the same as in PageTexts, or the two benchmarks would draw
// different pages.
void BM_PaintPage(benchmark::State& state) {
    BuiltList list;
    CTreeListCore& core = list.core;
    list.ExpandAll(TLE_EXPAND);
    core.SetControlState(TLS_FOCUS, 0);
    core.SelectItem(core.GetItemByIndex(50000), 0, true);  // a page deep in the list
    long calls = 0;
    for (auto _ : state) {
        // A new canvas per paint starts its count at zero, so adding dc.calls never counts an
        // earlier page twice.
        CountingCanvas dc;
        core.DrawControl(dc);
        calls += dc.calls;
    }
    state.counters["plan_calls_per_s"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["calls_per_page"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintPage);

// The texts that one page paint draws, each at its place.
std::vector<std::pair<std::wstring, TLRect>> PageTexts() {
    BuiltList list;
    list.ExpandAll(TLE_EXPAND);
    list.core.SetControlState(TLS_FOCUS, 0);
    list.core.SelectItem(list.core.GetItemByIndex(50000), 0, true);
    std::vector<std::pair<std::wstring, TLRect>> texts;
    CountingCanvas dc;
    dc.texts = &texts;
    list.core.DrawControl(dc);
    return texts;
}

// Conversion to UTF-8 and creation of the layout happen once, outside the loop. Each iteration
// pays for clearing the bitmap and for clipping, laying out and drawing each text.
void BM_ReferenceDrawTexts(benchmark::State& state) {
    const auto texts = PageTexts();
    std::vector<std::string> utf8;
    for (const auto& t : texts) utf8.push_back(plat::WideToUtf8(t.first));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const TLRect& r = texts[i].second;
            // cairo_clip can only shrink the current clip. Without this save and its restore, each
            // text would be cut to the overlap of all rectangles before it, which is soon empty.
            cairo_save(cr);
            cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
            cairo_clip(cr);
            cairo_move_to(cr, r.left, r.top);
            pango_layout_set_text(layout, utf8[i].c_str(), -1);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
        // Flushing completes any drawing cairo still holds back, so it is charged to this
        // iteration.
        cairo_surface_flush(surface);
    }
    state.counters["texts_per_page"] = static_cast<double>(texts.size());
    // The layout keeps its own copy of the description, so the order of these two releases does
    // not matter.
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_ReferenceDrawTexts);

}  // namespace

int main(int argc, char** argv) {
    // These strings must match the names BENCHMARK derives from the functions, so renaming a
    // function means changing them too.
    return kpbench::RunWithRatios(argc, argv, {{"BM_PaintPage", "BM_ReferenceDrawTexts"}});
}
