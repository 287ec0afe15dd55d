// Peak memory and time on hostile but valid input: a 16000 x 16000 MJPEG clip against FFmpeg's
// own decode of it, and a clip whose sidecar subtitle file is one line of 5 MB (time to the
// first picture and the memory the burn-in costs). Each case runs in a child process of its own,
// so that one peak never hides another. Needs an X display (it runs itself under xvfb-run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/engine_bench_support.h"
#include "platform/appmsg.h"
#include "platform/text.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

namespace fs = std::filesystem;

fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / ("kp-bench-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    return dir;
}

// Made once, under a temporary name renamed into place.
std::string Made(const std::string& name, const std::string& ffmpeg_args) {
    fs::path out = BenchDir() / name;
    if (fs::exists(out)) return out.string();
    fs::path tmp = BenchDir() / ("tmp-" + std::to_string(::getpid()) + "-" + name);
    std::string cmd = "ffmpeg -nostdin -v error -y " + ffmpeg_args + " '" + tmp.string() + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    fs::rename(tmp, out);
    return out.string();
}

std::string HugeMjpeg() {
    return Made("huge16000.avi", "-f lavfi -i color=c=gray:s=16000x16000:r=1:d=3 -c:v mjpeg -q:v 10");
}

// A small clip with a sidecar ".srt" beside it whose one event is a single line of 5 MB.
std::string ClipWithHugeSubtitle() {
    std::string clip = Made("subline.mp4",
                            "-f lavfi -i testsrc=size=640x360:rate=25 -t 4 -c:v libx264 -preset ultrafast "
                            "-pix_fmt yuv420p");
    if (clip.empty()) return "";
    fs::path srt = fs::path(clip).replace_extension(".srt");
    if (!fs::exists(srt)) {
        fs::path tmp = BenchDir() / ("tmp-" + std::to_string(::getpid()) + ".srt");
        std::ofstream(tmp) << "1\n00:00:00,000 --> 00:00:04,000\n" << std::string(5 * 1024 * 1024, 'w') << "\n\n";
        fs::rename(tmp, srt);
    }
    return clip;
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The peak of a child command, in kilobytes (-1 when it fails).
long ChildPeakKb(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || wait4(pid, &status, 0, &u) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return u.ru_maxrss;
}

// Plays one file in a hosted window to its end; prints "<peak KB> <KB before the open> <ms to the
// first picture>".
int PlayCase(const std::string& file, bool sidecar) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (zaZIDazoVezovoz::InitSDL() != 0 || zaZIDazoVezovoz::GlobalInit(nullptr) != 0) return 1;
    plat::X11Window host = plat::X11CreateHostWindow(960, 540, "memory bench");
    plat::SetAppMsgUiThread();
    bool ended = false;
    plat::AppMsgWindow sink = plat::RegisterAppMsgWindow([&](uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == ZVFFMPEG_END_OF_VIDEO) ended = true;
        return 0;
    });
    auto* p = zaZIDazoVezovoz::Create();
    p->parent_hwnd = host;
    p->SetEventWnd(sink);
    p->subtitle_font = L"DejaVu Sans";
    p->subtitle_font_size = 24;
    if (sidecar) p->EnableAutoSubtitle();
    std::wstring path = plat::Utf8ToWide(file);
    zaZIDazoVezovoz::zvSlashToBackslash(p->media_path, path);
    long base_kb = PeakRssKb();
    auto t0 = std::chrono::steady_clock::now();
    if (!p->OpenFile(path, 0)) return 1;
    double first_ms = -1;
    auto deadline = t0 + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (first_ms < 0 && p->frames_presented > 0)
            first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        plat::WaitAppMessages(5);
        plat::DispatchAppMessages();
    }
    p->Close();
    delete p;
    std::printf("%ld %ld %.0f\n", PeakRssKb(), base_kb, first_ms);
    plat::UnregisterAppMsgWindow(sink);
    zaZIDazoVezovoz::GlobalUninit();
    return ended ? 0 : 2;
}

// Runs this program on one case and reads its line back.
bool RunCase(const char* self, const char* which, long* peak_kb, long* base_kb, double* first_ms) {
    std::string cmd = std::string("'") + self + "' " + which;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return false;
    int n = std::fscanf(f, "%ld %ld %lf", peak_kb, base_kb, first_ms);
    return pclose(f) == 0 && n == 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (benchsupport::NeedDisplay(argc, argv) != 0) return 1;
    if (argc > 1 && !std::strcmp(argv[1], "huge")) return PlayCase(HugeMjpeg(), false);
    if (argc > 1 && !std::strcmp(argv[1], "subtitle")) return PlayCase(ClipWithHugeSubtitle(), true);

    const std::string huge = HugeMjpeg();
    const std::string clip = ClipWithHugeSubtitle();
    if (huge.empty() || clip.empty()) {
        std::fprintf(stderr, "engine_memory_bench: could not make the clips\n");
        return 1;
    }
    long ffmpeg_kb = ChildPeakKb({"ffmpeg", "-nostdin", "-v", "error", "-i", huge, "-f", "null", "-"});
    long peak = 0, base = 0;
    double first = 0;
    if (!RunCase(argv[0], "huge", &peak, &base, &first)) {
        std::fprintf(stderr, "engine_memory_bench: the huge picture did not play\n");
        return 1;
    }
    std::printf("16000x16000 MJPEG: engine peak %.0f MB (%.0f MB before the open), FFmpeg alone %.0f MB; "
                "first picture after %.0f ms\n",
                peak / 1024.0, base / 1024.0, ffmpeg_kb / 1024.0, first);
    std::printf("ratio (engine peak - before the open) / FFmpeg alone = %.2f (goal <= 2)\n",
                ffmpeg_kb > 0 ? static_cast<double>(peak - base) / ffmpeg_kb : NAN);
    if (!RunCase(argv[0], "subtitle", &peak, &base, &first)) {
        std::fprintf(stderr, "engine_memory_bench: the clip with the huge subtitle did not play\n");
        return 1;
    }
    std::printf("5 MB subtitle line: first picture after %.0f ms, peak %.0f MB (%.0f MB before the open)\n", first,
                peak / 1024.0, base / 1024.0);
    return 0;
}
