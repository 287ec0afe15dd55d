// The program's two ways of showing a picture, one run: the 20 s 1080p30 clip of the playback
// benchmark played to its end by the application's document and view (the real player, SDL's dummy
// sound) in a 960 x 540 view, first through SDL, then drawn with OpenGL in the view's context.
// Prints CPU seconds per second of playback in each mode and their ratio, the frames drawn and
// dropped, and in OpenGL mode the drawn picture's offset from the master clock at each swap.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "app/KivoPlayerApp.h"
#include "app/KivoEngine.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoPlayerViewGL.h"
#include "app/MainFrm.h"
#include "app/Settings.h"
#include "app_bench_host.h"
#include "bench/engine_bench_support.h"
#include "platform/gui/wxnative.h"
#include "platform/text.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

constexpr int kClipFrames = 20 * 30;
constexpr double kFrameSeconds = 1.0 / 30;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1) + 0.5)))];
}

// What one mode's run saw.
struct Run {
    double cpu = 0, wall = 0;
    int drawn = 0, swaps = 0;
    std::vector<double> offsets_ms;  // picture time - master clock at each swap of a new picture
};

Run* g_run = nullptr;
double g_lastPicture = NAN;

// SDL mode: each picture the player shows.
void OnPicture(zaZIDazoVezovoz*, double, double) {
    if (g_run) g_run->drawn++;
}

// OpenGL mode: each swap of the view; a new picture when the renderer's picture time changed.
void OnSwap(IKivoEngine* engine) {
    if (!g_run || !engine) return;
    g_run->swaps++;
    const double picture = engine->GetGLPictureTime();
    if (std::isnan(picture) || picture == g_lastPicture) return;
    g_lastPicture = picture;
    g_run->drawn++;
    const KivoEngineClock clock = engine->ReadClock();
    if (clock.hasState && !std::isnan(clock.clock)) g_run->offsets_ms.push_back((picture - clock.clock) * 1000.0);
}

// Plays the clip to its end through the document, the toolkit's loop running.
bool PlayToEnd(CKivoPlayerDoc* doc, const std::string& clip, Run* run) {
    g_run = run;
    g_lastPicture = NAN;
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (!doc->OnOpenDocumentW(plat::Utf8ToWide(clip))) return false;
    // The toolkit's own loop, as in the program, left once the file has ended (or after 60 s).
    wxEventLoop loop;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        IKivoEngine* engine = doc->GetEngine();
        if (!engine || !engine->HasOpenFile() || std::chrono::steady_clock::now() - wall0 > std::chrono::seconds(60))
            loop.Exit();
    });
    watch.Start(50);
    loop.Run();
    watch.Stop();
    run->cpu = CpuSeconds() - cpu0;
    run->wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    doc->CloseFFPlay();
    g_run = nullptr;
    return true;
}

void Print(const char* name, const Run& r) {
    std::printf("%-7s CPU %.2f s over %.1f s = %.3f CPU s per s; frames drawn %d, dropped %d", name, r.cpu, r.wall,
                r.wall > 0 ? r.cpu / r.wall : NAN, r.drawn, std::max(0, kClipFrames - r.drawn));
    if (r.swaps) std::printf(", swaps %d", r.swaps);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (benchsupport::NeedDisplay(argc, argv) != 0) return 1;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string clip = benchsupport::Clip1080p30();
    if (clip.empty()) {
        std::fprintf(stderr, "gl_playback_bench: could not make the clip\n");
        return 1;
    }
    kpbench::AppBenchHost host("kp_gl_playback_bench");
    if (!host.ok()) return 1;
    const KivoEngineServices engine = KivoRealEngineServices();
    if (engine.global_init() != 0 || engine.init_sdl() != 0) return 1;
    engine.mark_startup_complete();
    plat::InstallAppMsgPump();

    CKivoDocManager manager;
    CKivoPlayerDoc* doc = manager.CreateMainDocument();
    CKivoPlayerView* view = doc ? doc->GetKivoView() : nullptr;
    CMainFrame* frame = view ? view->GetMainFrame() : nullptr;
    if (!frame) return 1;
    doc->SetEngineFactory(engine.create);
    frame->SetSize(0, 0, 1000, 700);
    frame->Show();
    // The view at 960 x 540: the frame grows by what the view lacks.
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        const wxSize have = view->GetViewWindow()->GetClientSize();
        frame->SetSize(frame->GetSize() + wxSize(960, 540) - have);
    }
    wxTheApp->Yield(true);
    const wxSize viewSize = view->GetViewWindow()->GetClientSize();

    Run sdl, gl;
    zvPictureShownHook = OnPicture;
    doc->m_bOpenGLDraw = 0;
    if (!PlayToEnd(doc, clip, &sdl)) return 1;
    zvPictureShownHook = nullptr;
    doc->m_bOpenGLDraw = 1;
    g_kivoGLSwapHook = OnSwap;
    if (!PlayToEnd(doc, clip, &gl)) return 1;
    g_kivoGLSwapHook = nullptr;
    const bool drewWithGL = view->HasGLContext();

    std::printf("view %d x %d, clip %s\n", viewSize.x, viewSize.y, clip.c_str());
    Print("SDL", sdl);
    Print("OpenGL", gl);
    if (!drewWithGL) std::printf("OpenGL: the view had no usable context; the second run played through SDL\n");
    const double ratio = (gl.cpu / gl.wall) / (sdl.cpu / sdl.wall);
    std::printf("ratio OpenGL / SDL = %.2f (goal <= 1.2)\n", ratio);
    std::printf("OpenGL picture - master clock at each swap: median %.1f ms, 95th percentile |offset| %.1f ms over %zu "
                "(goal <= one frame, %.1f ms)\n",
                Percentile(gl.offsets_ms, 0.5),
                [&] {
                    std::vector<double> a;
                    for (double o : gl.offsets_ms) a.push_back(std::fabs(o));
                    return Percentile(a, 0.95);
                }(),
                gl.offsets_ms.size(), kFrameSeconds * 1000.0);
    delete frame;
    engine.global_uninit();
    return 0;
}
