// Repaint cost of the skinned controls: a 1920-pixel control-panel strip with seven panel-sized
// image buttons and the two sliders, painted off screen, against filling the strip and blitting
// seven prepared bitmaps of the buttons' size (what a repaint cannot do with less). A slow repaint
// shows while the user resizes the main window. Needs an X display (Xvfb will do).
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/controls/KivoSliderCtrl.h"
#include "bench/ratio_reporter.h"
#include "foundation/gui/zvButton.h"
#include "res/kp_resources.h"

namespace {

const wxColour kFace(60, 60, 60);
constexpr int kStripWidth = 1920;
constexpr int kStripHeight = 50;
const wxSize kButton(42, 39);
// The panel's transport row and its outer buttons at a 1920-pixel width (gap 30).
const int kButtonX[7] = {30, 798, 870, 939, 1011, 1083, 1641};
const int kFirstImage[7] = {357, 354, 351, 339, 348, 345, 360};

struct Strip {
    wxFrame* frame = nullptr;
    std::vector<zvButton*> buttons;
    CKivoSliderCtrl* seek = nullptr;
    CKivoSliderCtrl* volume = nullptr;
    wxBitmap target{kStripWidth, kStripHeight, 24};

    Strip() {
        frame = new wxFrame(nullptr, wxID_ANY, "strip", wxDefaultPosition, wxSize(kStripWidth, 200));
        for (int i = 0; i < 7; ++i) {
            auto* b = new zvButton(frame, 1000 + i, "", wxPoint(kButtonX[i], 6), kButton);
            b->SetFaceColor(60, 60, 60);
            b->SetImages(kFirstImage[i], kFirstImage[i] + 1, kFirstImage[i] + 2);
            buttons.push_back(b);
        }
        seek = new CKivoSliderCtrl(frame, 1004, wxPoint(12, 3), wxSize(1706, 23));
        seek->SetRange(0, 10000);
        seek->SetPos(3700);
        volume = new CKivoSliderCtrl(frame, 1007, wxPoint(1719, 26), wxSize(171, 23));
        volume->SetRange(0, 128);
        volume->SetLevelStyle(1);
        volume->SetPos(96);
    }
    ~Strip() { frame->Destroy(); }

    void Paint(wxDC& dc, const wxSize& button) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kFace));
        dc.DrawRectangle(0, 0, kStripWidth, kStripHeight);
        for (int i = 0; i < 7; ++i) buttons[i]->DrawItem(dc, wxRect(wxPoint(kButtonX[i], 6), button), 0);
        for (CKivoSliderCtrl* s : {seek, volume}) {
            dc.SetDeviceOrigin(s->GetPosition().x, s->GetPosition().y);
            s->Paint(dc);
            dc.SetDeviceOrigin(0, 0);
        }
    }
};

Strip* g_strip = nullptr;

void BM_SkinStripRepaint(benchmark::State& state) {
    wxMemoryDC dc(g_strip->target);
    for (auto _ : state) g_strip->Paint(dc, kButton);
    state.counters["repaints_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinStripRepaint);

// The buttons change size every repaint, so every image is scaled again: the worst a resize does.
void BM_SkinStripRepaintResizing(benchmark::State& state) {
    wxMemoryDC dc(g_strip->target);
    bool odd = false;
    for (auto _ : state) {
        g_strip->Paint(dc, odd ? kButton + wxSize(1, 1) : kButton);
        odd = !odd;
    }
    state.counters["repaints_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinStripRepaintResizing);

void BM_ReferenceFillAndBlit(benchmark::State& state) {
    std::vector<wxBitmap> prepared;
    for (int i = 0; i < 7; ++i) {
        wxBitmap b(kButton, 24);
        {
            wxMemoryDC m(b);
            g_strip->buttons[i]->DrawItem(m, wxRect(kButton), 0);
        }
        prepared.push_back(b);
    }
    wxMemoryDC dc(g_strip->target);
    for (auto _ : state) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kFace));
        dc.DrawRectangle(0, 0, kStripWidth, kStripHeight);
        for (int i = 0; i < 7; ++i) dc.DrawBitmap(prepared[i], kButtonX[i], 6, false);
    }
    state.counters["repaints_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceFillAndBlit);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::printf("skin_bench: no X display, nothing measured\n");
        return 0;
    }
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char name[] = "skin_bench";
    char* wxArgv[] = {name, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !kpres::InstallOwnResources()) {
        std::printf("skin_bench: the toolkit did not start\n");
        return 1;
    }
    g_strip = new Strip;
    const int rc = kpbench::RunWithRatios(argc, argv,
                                          {{"BM_SkinStripRepaint", "BM_ReferenceFillAndBlit"},
                                           {"BM_SkinStripRepaintResizing", "BM_ReferenceFillAndBlit"}});
    delete g_strip;
    wxEntryCleanup();
    return rc;
}
