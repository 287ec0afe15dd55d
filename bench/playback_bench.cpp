// Whole-process playback: CPU seconds of the engine playing a generated 1080p30 H.264+AAC clip
// of 20 s to its end in a 960x540 host window (Xvfb, SDL's dummy audio driver), against the
// reference of decoding the same clip alone with libavcodec plus presenting as many frames of
// that size through a bare SDL renderer into the same window size. Prints the ratio, dropped
// frames, peak memory and the audio/video offset at each shown picture.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_bench_support.h"
#include "platform/appmsg.h"
#include "platform/text.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::mutex g_offsets_mutex;
std::vector<double> g_offsets;
void OnPicture(zaZIDazoVezovoz*, double pts, double master) {
    if (std::isnan(master)) return;
    std::lock_guard<std::mutex> lock(g_offsets_mutex);
    g_offsets.push_back(pts - master);
}

// Decodes every video and audio packet of the clip with the engine's thread setting.
int DecodeAll(const std::string& path) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(ic, nullptr);
    std::vector<AVCodecContext*> ctx(ic->nb_streams, nullptr);
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVCodec* codec = avcodec_find_decoder(ic->streams[i]->codecpar->codec_id);
        if (!codec) continue;
        ctx[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx[i], ic->streams[i]->codecpar);
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "threads", "auto", 0);
        avcodec_open2(ctx[i], codec, &opts);
        av_dict_free(&opts);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    auto drain = [&](AVCodecContext* c, bool video) {
        while (avcodec_receive_frame(c, frame) >= 0) {
            frames += video;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        AVCodecContext* c = ctx[pkt->stream_index];
        if (c && avcodec_send_packet(c, pkt) >= 0) drain(c, c->codec_type == AVMEDIA_TYPE_VIDEO);
        av_packet_unref(pkt);
    }
    for (AVCodecContext* c : ctx)
        if (c) {
            avcodec_send_packet(c, nullptr);
            drain(c, c->codec_type == AVMEDIA_TYPE_VIDEO);
        }
    for (AVCodecContext*& c : ctx) avcodec_free_context(&c);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return frames;
}

// Presents `frames` 1920x1080 pictures through a bare renderer into a window of the host's size.
void PresentFrames(plat::X11Window host, int frames) {
    plat::X11Window w = plat::X11CreateEngineChild(host, 960, 540, "bare");
    plat::X11ShowWindow(w);
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* win = SDL_CreateWindowFrom(reinterpret_cast<void*>(w));
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(win, -1, 0);
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, 1920, 1080);
    std::vector<uint8_t> y(1920 * 1080), u(960 * 540), v(960 * 540);
    SDL_Rect rect{0, 0, 960, 540};
    for (int i = 0; i < frames; i++) {
        std::fill(y.begin(), y.end(), static_cast<uint8_t>(i));
        SDL_UpdateYUVTexture(t, nullptr, y.data(), 1920, u.data(), 960, v.data(), 960);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, t, nullptr, &rect);
        SDL_RenderPresent(r);
        // At the clip's pace, as the engine presents.
        std::this_thread::sleep_for(std::chrono::microseconds(33333));
    }
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    plat::X11DestroyWindow(w);
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1) + 0.5)));
    return v[i];
}

}  // namespace

int main(int argc, char** argv) {
    if (benchsupport::NeedDisplay(argc, argv) != 0) return 1;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string clip = benchsupport::Clip1080p30();
    if (clip.empty()) {
        std::fprintf(stderr, "playback_bench: could not make the clip\n");
        return 1;
    }
    if (zaZIDazoVezovoz::InitSDL() != 0 || zaZIDazoVezovoz::GlobalInit(nullptr) != 0) return 1;
    plat::X11Window host = plat::X11CreateHostWindow(960, 540, "playback bench");
    plat::SetAppMsgUiThread();
    bool ended = false;
    plat::AppMsgWindow sink = plat::RegisterAppMsgWindow([&](uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == ZVFFMPEG_END_OF_VIDEO) ended = true;
        return 0;
    });
    zvPictureShownHook = OnPicture;

    auto* p = zaZIDazoVezovoz::Create();
    p->parent_hwnd = host;
    p->SetEventWnd(sink);
    p->startup_volume = 100;
    long base_kb = PeakRssKb();
    double cpu0 = CpuSeconds();
    auto wall0 = std::chrono::steady_clock::now();
    if (!p->OpenFile(plat::Utf8ToWide(clip), 0)) {
        std::fprintf(stderr, "playback_bench: open failed\n");
        return 1;
    }
    int dropped = 0;
    while (!ended) {
        plat::WaitAppMessages(50);
        plat::DispatchAppMessages();
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        if (VideoState* is = p->video_state) dropped = is->early_drops + is->late_drops;
    }
    double engine_cpu = CpuSeconds() - cpu0;
    double engine_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    int presented = static_cast<int>(p->frames_presented);
    p->Close();
    delete p;
    zvPictureShownHook = nullptr;
    long peak_kb = PeakRssKb();

    double cpu1 = CpuSeconds();
    int decoded = DecodeAll(clip);
    double decode_cpu = CpuSeconds() - cpu1;
    double cpu2 = CpuSeconds();
    PresentFrames(host, decoded);
    double present_cpu = CpuSeconds() - cpu2;
    double reference = decode_cpu + present_cpu;

    std::vector<double> abs_ms;
    {
        std::lock_guard<std::mutex> lock(g_offsets_mutex);
        for (double o : g_offsets) abs_ms.push_back(std::fabs(o) * 1000.0);
    }
    std::vector<double> signed_ms;
    for (double o : g_offsets) signed_ms.push_back(o * 1000.0);
    std::printf("playback: %d pictures shown in %.1f s wall\n", presented, engine_wall);
    std::printf("engine CPU            %.2f s\n", engine_cpu);
    std::printf("reference CPU         %.2f s (decode %.2f s of %d frames + present %.2f s)\n", reference,
                decode_cpu, decoded, present_cpu);
    std::printf("ratio engine / reference = %.2f (goal <= 1.15)\n",
                reference > 0 ? engine_cpu / reference : NAN);
    std::printf("frames dropped        %d (goal 0)\n", dropped);
    std::printf(
        "peak memory           %.1f MB (goal <= 250 MB); %.1f MB before the open (libraries, X11, GL)\n",
        peak_kb / 1024.0, base_kb / 1024.0);
    std::printf(
        "A/V offset            median %.1f ms, 95th percentile |offset| %.1f ms over %zu pictures (goal "
        "<= 20 ms)\n",
        Percentile(signed_ms, 0.5), Percentile(abs_ms, 0.95), abs_ms.size());
    plat::UnregisterAppMsgWindow(sink);
    zaZIDazoVezovoz::GlobalUninit();
    return 0;
}
