// Latencies of the player as the user feels them, on a 1080p clip: opening a file (OpenFile's
// return), seeking (SeekTo to the first picture of the new position shown) and the seek-bar
// preview (hover to picture ready). Each is set beside the bare FFmpeg work it cannot avoid
// (open and first picture; seek and first picture) measured in the same run.
// Needs an X display (xvfb-run -a bench/engine_control_bench).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/appmsg.h"
#include "platform/text.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string& Clip1080() {
    static std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "kp-bench-1080p.mp4").string();
        if (!std::filesystem::exists(p)) {
            std::string tmp = p + ".tmp.mp4";
            std::string cmd =
                "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -t 12 -c:v libx264 -preset ultrafast -g 30 -pix_fmt "
                "yuv420p "
                "-c:a aac -movflags +faststart -shortest '" +
                tmp + "'";
            if (std::system(cmd.c_str()) != 0) return std::string();
            std::filesystem::rename(tmp, p);
        }
        return p;
    }();
    return path;
}

bool StartEngine() {
    static bool ok = [] {
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        plat::SetAppMsgUiThread();
        return zaZIDazoVezovoz::InitSDL() == 0 && zaZIDazoVezovoz::GlobalInit(nullptr) == 0;
    }();
    return ok;
}

plat::X11Window Host() {
    static plat::X11Window w = plat::X11CreateHostWindow(960, 540, "engine benchmark host");
    return w;
}

std::unique_ptr<zaZIDazoVezovoz> NewPlayer() {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->parent_hwnd = Host();
    p->subtitle_font_size = 24;
    return p;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kOpensPerSample = 5;

// Opening: the median of several opens per measured iteration.
void BM_OpenFile(benchmark::State& state) {
    if (!StartEngine() || Clip1080().empty()) return state.SkipWithError("no engine or no clip");
    std::wstring path = plat::Utf8ToWide(Clip1080());
    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < kOpensPerSample; i++) {
            auto p = NewPlayer();
            auto t0 = Clock::now();
            VideoState* is = p->OpenFile(path, 0);
            auto t1 = Clock::now();
            if (!is) return state.SkipWithError("open failed");
            times.push_back(Seconds(t1 - t0));
            p->Close();
        }
        state.SetIterationTime(Median(times));
    }
}

// Plain FFmpeg: the input, its video decoder and the first picture from where the input stands.
struct PlainDecoder {
    AVFormatContext* ic = nullptr;
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int vs = -1;
    explicit PlainDecoder(const std::string& path) {
        if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(ic, nullptr);
        vs = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vs < 0) return;
        const AVCodec* codec = avcodec_find_decoder(ic->streams[vs]->codecpar->codec_id);
        ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, ic->streams[vs]->codecpar);
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    }
    ~PlainDecoder() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
        avformat_close_input(&ic);
    }
    bool ok() const { return ctx != nullptr; }
    bool FirstPicture() {
        bool got = false;
        while (!got && av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == vs) avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            got = avcodec_receive_frame(ctx, frame) >= 0;
        }
        av_frame_unref(frame);
        return got;
    }
};

// The least an open costs: the input, its streams, the video decoder and one picture.
void BM_OpenReference(benchmark::State& state) {
    if (Clip1080().empty()) return state.SkipWithError("no clip");
    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < kOpensPerSample; i++) {
            auto t0 = Clock::now();
            PlainDecoder d(Clip1080());
            if (!d.ok() || !d.FirstPicture()) return state.SkipWithError("open failed");
            times.push_back(Seconds(Clock::now() - t0));
        }
        state.SetIterationTime(Median(times));
    }
}

const int64_t kTargets[] = {2000000, 8000000, 4000000, 10000000, 6000000, 1000000};

// From SeekTo to the first picture of the new position on the screen.
void BM_SeekLatency(benchmark::State& state) {
    if (!StartEngine() || Clip1080().empty()) return state.SkipWithError("no engine or no clip");
    auto p = NewPlayer();
    VideoState* is = p->OpenFile(plat::Utf8ToWide(Clip1080()), 0);
    if (!is) return state.SkipWithError("open failed");
    p->repeat_file = 1;  // never ends under the benchmark
    size_t n = 0;
    for (auto _ : state) {
        int64_t target = kTargets[n++ % std::size(kTargets)];
        uint64_t shown = p->frames_presented;
        auto t0 = Clock::now();
        p->SeekTo(target);
        // Served, and the video clock set from a picture of the new serial that was presented.
        auto deadline = t0 + std::chrono::seconds(5);
        while (Clock::now() < deadline &&
               (is->seek_request || is->video_clock.serial != is->video_packets.serial || p->frames_presented <= shown))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.SetIterationTime(Seconds(Clock::now() - t0));
    }
    p->Close();
}

// The least a seek costs: demuxer seek and one decoded picture.
void BM_SeekReference(benchmark::State& state) {
    PlainDecoder d(Clip1080());
    if (!d.ok()) return state.SkipWithError("no clip");
    size_t n = 0;
    for (auto _ : state) {
        int64_t target = kTargets[n++ % std::size(kTargets)];
        auto t0 = Clock::now();
        avformat_seek_file(d.ic, -1, INT64_MIN, target, INT64_MAX, 0);
        avcodec_flush_buffers(d.ctx);
        d.FirstPicture();
        state.SetIterationTime(Seconds(Clock::now() - t0));
    }
}

// Hover to picture ready: ShowPreview of a playing file.
void BM_PreviewLatency(benchmark::State& state) {
    if (!StartEngine() || Clip1080().empty()) return state.SkipWithError("no engine or no clip");
    auto p = NewPlayer();
    VideoState* is = p->OpenFile(plat::Utf8ToWide(Clip1080()), 0);
    if (!is) return state.SkipWithError("open failed");
    p->repeat_file = 1;
    size_t n = 0;
    zvPreviewPicture pic;
    for (auto _ : state) {
        int64_t target = kTargets[n++ % std::size(kTargets)];
        auto t0 = Clock::now();
        p->ShowPreview(target);
        p->GetPreviewPicture(&pic);
        state.SetIterationTime(Seconds(Clock::now() - t0));
    }
    if (pic.bgra.empty()) state.SkipWithError("no preview picture");
    p->Close();
}

BENCHMARK(BM_OpenFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_SeekReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_PreviewLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

int main(int argc, char** argv) {
    int r = kpbench::RunWithRatios(
        argc, argv,
        {{"BM_OpenFile/iterations:3/manual_time", "BM_OpenReference/iterations:3/manual_time"},
         {"BM_SeekLatency/iterations:12/manual_time", "BM_SeekReference/iterations:12/manual_time"},
         {"BM_PreviewLatency/iterations:12/manual_time", "BM_SeekReference/iterations:12/manual_time"}});
    zaZIDazoVezovoz::GlobalUninit();
    return r;
}
