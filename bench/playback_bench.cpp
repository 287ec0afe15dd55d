// Whole-process playback cost. For each clip (made once with ffmpeg's lavfi sources) it measures,
// each in a child process of its own so that no peak or thread pool hides another:
//   - the engine playing the clip to its end in a 960x540 host window;
//   - decoding the clip alone with libavcodec (the engine's decoder thread count);
//   - decoding it and presenting every picture at the clip's pace in the same window size, once
//     for each way a picture can reach an SDL renderer (picture-size texture, output-size texture
//     filled by swscale in one pass, on each renderer SDL has here).
// The limit is decode-only CPU plus the cheapest presentation; the engine is compared with it.
// Also printed: the renderer SDL chose and its GL_RENDERER, the threads at mid-playback (the GL
// driver's rasteriser threads apart), dropped pictures, the A/V offset at each shown picture
// against the audio clock the engine follows, and the peak RSS of engine and decode-only.
// Sound goes to a private PulseAudio server's null sink when pulseaudio is installed (it plays
// on the system clock); SDL's dummy driver sleeps whole milliseconds per buffer and runs fast.
// KP_BENCH_AUDIO=dummy|disk|pulse and KP_BENCH_CLIPS=<name,...> choose otherwise.
// Exit status 1 when a clip cannot be made or a measurement fails; goals missed are reported only.
#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_bench_support.h"
#include "platform/appmsg.h"
#include "platform/text.h"
#include "platform/x11win.h"
#include "zvFFMpeg/cmdutils.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

namespace fs = std::filesystem;
// A 16:9 view, like the clips, so their pictures fill it without bars.
constexpr int kViewWidth = 960, kViewHeight = 540;

// ---------------------------------------------------------------------------------------------
// Clips

struct ClipSpec {
    // Goes into the clip's file name and is what KP_BENCH_CLIPS is matched against, so it must be
    // unique and hold no comma.
    const char* name;
    const char* label;
    const char* video;  // lavfi source
    // Pasted unquoted into a shell command, so it can carry several arguments.
    const char* codec;  // ffmpeg's encoder arguments
    AVCodecID decoder;
    // Besides the clip's length this sets when EngineChild takes its mid-playback sample and when
    // it gives up.
    int seconds;
};

// Length times rate gives the pictures to expect: 600 for 1080p30, 300 for 2160p30, 600 for 720p60
// and 300 for the HEVC clip.
const ClipSpec kClips[] = {
    {"1080p30", "1080p30 H.264 + AAC", "testsrc2=size=1920x1080:rate=30", "-c:v libx264 -preset veryfast",
     AV_CODEC_ID_H264, 20},
    {"2160p30", "2160p30 H.264 + AAC", "testsrc2=size=3840x2160:rate=30", "-c:v libx264 -preset veryfast",
     AV_CODEC_ID_H264, 10},
    {"720p60", "720p60 H.264 + AAC", "testsrc2=size=1280x720:rate=60", "-c:v libx264 -preset veryfast",
     AV_CODEC_ID_H264, 10},
    {"1080p30hevc", "1080p30 HEVC + AAC", "testsrc2=size=1920x1080:rate=30",
     "-c:v libx265 -preset veryfast -x265-params log-level=error", AV_CODEC_ID_HEVC, 10},
};

// One directory per user id, kept after the run so that the next run finds its clips ready.
fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / ("kp-bench-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    return dir;
}

// Made once, under a temporary name renamed into place; "" when ffmpeg fails.
std::string MakeClip(const ClipSpec& c) {
    // The name, such as "clip1080p30-20s.mp4", holds the spec's name and length but not its source
    // or encoder arguments. After a change to those, the old clip is used until it is deleted.
    fs::path clip = BenchDir() / ("clip" + std::string(c.name) + "-" + std::to_string(c.seconds) + "s.mp4");
    if (fs::exists(clip)) return clip.string();
    // The process id keeps two runs that make the same clip from writing to one file.
    std::string tmp = (BenchDir() / ("tmp-" + std::to_string(::getpid()) + ".mp4")).string();
    std::string cmd = std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + c.video +
                      " -f lavfi -i sine=frequency=440:sample_rate=48000 -t " + std::to_string(c.seconds) + " " +
                      c.codec + " -pix_fmt yuv420p -c:a aac -b:a 128k -movflags +faststart '" + tmp + "'";
    if (std::system(cmd.c_str()) != 0) {
        fs::remove(tmp);
        return "";
    }
    // Both names are in one directory, so the rename is a single step and a half-written file
    // doesn't appear under the final name.
    fs::rename(tmp, clip);
    return clip.string();
}

// ---------------------------------------------------------------------------------------------
// Small helpers

double CpuSeconds() {
    // Adds user and system time over all threads of this process, so with several busy threads it
    // can grow faster than the clock. Child processes are not in it.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// This process's peak resident size so far, in kilobytes.
long PeakKb() {
    // The number follows the six characters of "VmHWM:", and atol skips the blanks before it. 0
    // when the line isn't found.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Nearest rank, without interpolation. 600 values at 0.95 give floor(569.05 + 0.5) = index 569; 4
// values at 0.5 give index 2, the third. The vector is taken by value because it gets sorted. An
// empty one gives NaN.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1) + 0.5)));
    return v[i];
}

// This process's threads: all of them, and those of the GL driver. Its rasteriser threads are
// named llvmpipe-N; its other pools carry the name of the thread that made the context (the
// engine's mainThread, which starts no thread of its own), so every "mainThread" but the oldest
// is the driver's.
struct ThreadCount {
    int total = 0;
    int driver = 0;
    std::string names;  // name x count, digits folded
};
// Reads each thread's name from /proc, then walks the names in order of thread id, the lowest
// "mainThread" id being taken as the oldest.
ThreadCount CountThreads() {
    ThreadCount t;
    std::map<long, std::string> by_tid;
    // A thread that ends between the listing and the read still counts, with an empty name.
    for (const auto& e : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        by_tid[std::atol(e.path().filename().c_str())] = name;
    }
    std::map<std::string, int> by_name;
    bool main_seen = false;
    for (const auto& [tid, name] : by_tid) {
        t.total++;
        // main_seen is tested before the next line sets it, so the first "mainThread" stays out of
        // the driver's count. Threads mainThread, mainThread and llvmpipe-0 give driver 2.
        if (name.rfind("llvmpipe", 0) == 0 || (name == "mainThread" && main_seen)) t.driver++;
        main_seen |= name == "mainThread";
        // Folding groups numbered threads: llvmpipe-0 to llvmpipe-7 become "llvmpipe-# x8", while
        // llvmpipe-10 falls under "llvmpipe-##".
        std::string folded;
        for (char ch : name) folded += (ch >= '0' && ch <= '9') ? '#' : ch;
        by_name[folded]++;
    }
    for (const auto& [n, k] : by_name) t.names += (t.names.empty() ? "" : ", ") + n + " x" + std::to_string(k);
    return t;
}

// CPU seconds of the X server, found as the peer of an X connection (local servers only).
struct XServer {
    // Stays 0 when there is no display or the peer can't be told; Cpu then gives NaN.
    pid_t pid = 0;
    // Connects just to ask the kernel which process holds the other end of the socket, then
    // disconnects.
    XServer() {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0) pid = cred.pid;
        XCloseDisplay(d);
    }
    double Cpu() const {
        if (pid <= 0) return NAN;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return NAN;
        // The process name stands in brackets and may itself hold blanks or brackets, so reading
        // starts after the last one. Two characters on, the first word is field 3.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        // Fields 14 and 15 are user and system time in clock ticks. With 100 ticks a second, 200
        // and 50 make 2.5 s.
        for (int i = 3; i <= 15 && rest >> field; i++)
            if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
};


// ---------------------------------------------------------------------------------------------
// Decoding, shared by the decode-only and the presenting children

// Decodes every audio and video packet of the clip; `on_picture` sees each decoded picture.
// Returns the number of pictures, -1 on failure.
int DecodeClip(const std::string& path, const std::function<void(AVFrame*, double)>& on_picture) {
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return -1;
    if (avformat_find_stream_info(ic, nullptr) < 0) {
        avformat_close_input(&ic);
        return -1;
    }
    // One slot per stream. It stays null for streams that are neither audio nor video and for
    // those without a working decoder, and their packets are passed over.
    std::vector<AVCodecContext*> ctx(ic->nb_streams, nullptr);
    bool have_video = false;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) continue;
        ctx[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx[i], par);
        ctx[i]->pkt_timebase = ic->streams[i]->time_base;
        AVDictionary* opts = nullptr;
        // The engine's thread count for this stream.
        av_dict_set_int(&opts, "threads", zvDecoderThreads(par), 0);
        // A failed open frees the context and sets the slot back to null, so that one stream is
        // left out and the rest go on.
        if (avcodec_open2(ctx[i], codec, &opts) < 0) avcodec_free_context(&ctx[i]);
        av_dict_free(&opts);
        // Set once a video decoder has really opened; without one the function returns -1. A
        // missing audio decoder is no failure.
        have_video |= ctx[i] && par->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    // Takes out all pictures or sound the decoder has ready; the loop ends when it wants more
    // input or has been flushed. One packet may yield no frame or several.
    auto drain = [&](unsigned index) {
        AVCodecContext* c = ctx[index];
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                pictures++;
                // Timestamp 1024 with a time base of 1/15360 is 0.067 s. A picture without a
                // timestamp goes to the callback with NaN.
                const int64_t ts = frame->best_effort_timestamp;
                const double pts = ts == AV_NOPTS_VALUE ? NAN : ts * av_q2d(ic->streams[index]->time_base);
                if (on_picture) on_picture(frame, pts);
            }
            // The frame's buffers are given back here, so on_picture must not keep the pointer.
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        const unsigned index = static_cast<unsigned>(pkt->stream_index);
        // Draining after each packet leaves the decoder room to take the next one. A packet it
        // refuses is skipped.
        if (index < ctx.size() && ctx[index] && avcodec_send_packet(ctx[index], pkt) >= 0) drain(index);
        av_packet_unref(pkt);
    }
    for (unsigned i = 0; i < ctx.size(); i++)
        if (ctx[i]) {
            // A null packet starts the flush: pictures held back for reordering or by decoder
            // threads come out now. Without it the last ones would be missing from the count.
            avcodec_send_packet(ctx[i], nullptr);
            drain(i);
        }
    for (AVCodecContext*& c : ctx) avcodec_free_context(&c);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return have_video ? pictures : -1;
}

// The baseline for the other children. Its time includes opening and probing the file, and it
// prints "key value" lines for RunChild to split.
int DecodeChild(const std::string& clip) {
    const double cpu0 = CpuSeconds();
    const int pictures = DecodeClip(clip, nullptr);
    if (pictures <= 0) return 1;
    std::printf("cpu %.3f\npictures %d\n", CpuSeconds() - cpu0, pictures);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Presenting

// The fit rectangle of a picture in the view (square pixels).
SDL_Rect FitRect(int w, int h) {
    // Tries the full width first and rounds down to an even size. 1920x1080 gives 960x540 at 0,0.
    int rw = kViewWidth, rh = static_cast<int>(std::lround(kViewWidth * static_cast<double>(h) / w)) & ~1;
    if (rh > kViewHeight) {
        // Too tall, so the height rules instead: 1080x1920 would need 1706 rows at full width, so
        // it becomes 304x540 at x 328.
        rh = kViewHeight;
        rw = static_cast<int>(std::lround(kViewHeight * static_cast<double>(w) / h)) & ~1;
    }
    return SDL_Rect{(kViewWidth - rw) / 2, (kViewHeight - rh) / 2, rw, rh};
}

// Presents every decoded picture through `driver` ("auto": as the engine creates its renderer;
// otherwise SDL's render driver of that name) in one of three shapes:
//   picture  the picture's own size, its format as it is (IYUV), scaled by the renderer;
//   yuv      the output size, IYUV, scaled by swscale into the locked texture;
//   xrgb     the output size, RGB888, scaled and converted by swscale in one pass (the frame's
//            colour space and range), so the renderer only copies.
int PresentChild(const std::string& clip, const std::string& driver, const std::string& shape) {
    // The hints come before the window and textures: the first lets SDL use OpenGL in a window it
    // did not create, and the second is read when a texture is made.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The software renderer draws into the X11 window's own shared-memory image, not into an
    // OpenGL texture that SDL would otherwise put behind the window surface.
    if (driver == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    plat::X11Window host = plat::X11CreateHostWindow(kViewWidth, kViewHeight, "playback bench");
    plat::X11Window child = plat::X11CreateEngineChild(host, kViewWidth, kViewHeight, "present");
    plat::X11ShowWindow(child);
    SDL_Window* win = SDL_CreateWindowFrom(reinterpret_cast<void*>(child));
    if (!win) return 1;
    SDL_Renderer* r = nullptr;
    // r stays null in this case; the pictures are decoded and paced, but the callback returns
    // before it draws.
    if (driver == "none") {
        // Decoding at the clip's pace and nothing presented: what pacing alone costs.
    } else if (driver == "auto") {
        // Asks for an accelerated renderer with vertical sync, then takes what SDL offers if there
        // is none.
        r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!r) r = SDL_CreateRenderer(win, -1, 0);
    } else {
        // Looks for the driver by name among those SDL was built with and stops at the first that
        // can make a renderer.
        for (int i = 0; i < SDL_GetNumRenderDrivers() && !r; i++) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && driver == info.name) r = SDL_CreateRenderer(win, i, 0);
        }
    }
    if (!r && driver != "none") return 2;  // no such renderer here: not an error of the run
    SDL_RendererInfo info{};
    info.name = "none";
    if (r) SDL_GetRendererInfo(r, &info);
    std::string gl_renderer = "-";
    // There is a current context when the renderer works through OpenGL. The function is looked up
    // through SDL, so the bench needs no OpenGL library of its own; otherwise the name stays "-".
    if (SDL_GL_GetCurrentContext()) {
        using GetString = const unsigned char* (*)(unsigned);
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
            if (const unsigned char* s = get(0x1F01 /* GL_RENDERER */)) gl_renderer = reinterpret_cast<const char*>(s);
    }

    SDL_Texture* tex = nullptr;
    int tex_w = 0, tex_h = 0;
    SwsContext* sws = nullptr;
    double start = NAN;
    bool failed = false;
    // The clock and the CPU count start after the window and the renderer are made, so their
    // set-up is left out of the presentation cost.
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    auto present = [&](AVFrame* f, double pts) {
        // The planes are handled as 8-bit 4:2:0 below. The first picture in another format marks
        // the run as failed; the rest is decoded without being shown, and the child returns 1.
        if (failed || f->format != AV_PIX_FMT_YUV420P) {
            failed = true;
            return;
        }
        // At the clip's pace, as a player presents.
        if (std::isnan(start)) start = pts;
        // Each picture waits for its own time counted from t0, so one late picture doesn't push
        // back those after it. At 30 pictures a second, picture 15 is due at 0.5 s. The sleep
        // costs next to no CPU, and max keeps a picture stamped before the first from getting a
        // time before t0.
        if (!std::isnan(pts))
            std::this_thread::sleep_until(t0 + std::chrono::duration<double>(std::max(0.0, pts - start)));
        if (!r) return;
        const SDL_Rect rect = FitRect(f->width, f->height);
        const bool picture = shape == "picture";
        const int w = picture ? f->width : rect.w, h = picture ? f->height : rect.h;
        const Uint32 format = shape == "xrgb" ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_IYUV;
        // The texture is kept from picture to picture and made anew when the wanted size changes.
        // The format depends on the shape alone, so it is the same for the whole run.
        if (!tex || tex_w != w || tex_h != h) {
            if (tex) SDL_DestroyTexture(tex);
            tex = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_STREAMING, w, h);
            tex_w = w;
            tex_h = h;
            if (!tex) {
                failed = true;
                return;
            }
        }
        // Full range is tested first, so such a picture gets the JPEG mode whatever its matrix.
        // With no known matrix the choice is left to SDL.
        SDL_SetYUVConversionMode(f->color_range == AVCOL_RANGE_JPEG       ? SDL_YUV_CONVERSION_JPEG
                                 : f->colorspace == AVCOL_SPC_BT709        ? SDL_YUV_CONVERSION_BT709
                                 : f->colorspace == AVCOL_SPC_BT470BG ||
                                         f->colorspace == AVCOL_SPC_SMPTE170M ? SDL_YUV_CONVERSION_BT601
                                                                              : SDL_YUV_CONVERSION_AUTOMATIC);
        if (picture) {
            SDL_UpdateYUVTexture(tex, nullptr, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                                 f->linesize[2]);
        } else {
            // BGR0 names the bytes in memory order. SDL's RGB888 is a 32-bit word, which on a
            // little-endian machine lies in memory as the same B, G, R and padding.
            const AVPixelFormat out = shape == "xrgb" ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
            // Returns the same context while sizes and formats stay as they are, and replaces it
            // when they change, so the call is cheap for each picture.
            sws = sws_getCachedContext(sws, f->width, f->height, AV_PIX_FMT_YUV420P, w, h, out, SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
            if (!sws) {
                failed = true;
                return;
            }
            if (out == AV_PIX_FMT_BGR0) {
                // A picture without a stated matrix gets swscale's default one.
                const int space = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : f->colorspace;
                const int* coef = sws_getCoefficients(space);
                // The source range follows the frame and the output is full range. 0 leaves the
                // brightness alone; 1 << 16 is 1.0 in 16.16 fixed point, for contrast and
                // saturation.
                sws_setColorspaceDetails(sws, coef, f->color_range == AVCOL_RANGE_JPEG, coef, 1, 0, 1 << 16, 1 << 16);
            }
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
                failed = true;
                return;
            }
            // The packed format has one plane, so the other entries stay null and zero.
            uint8_t* dst[4] = {static_cast<uint8_t*>(pixels)};
            int dst_pitch[4] = {pitch};
            if (out == AV_PIX_FMT_YUV420P) {
                // SDL's IYUV layout: U after Y, V after U, chroma rows and pitch halved up.
                dst_pitch[1] = dst_pitch[2] = (pitch + 1) / 2;
                // With a pitch of 960 and 540 rows, U starts at byte 518,400. Its 270 rows of 480
                // bytes put V at 648,000.
                dst[1] = dst[0] + static_cast<ptrdiff_t>(pitch) * h;
                dst[2] = dst[1] + static_cast<ptrdiff_t>(dst_pitch[1]) * ((h + 1) / 2);
            }
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dst_pitch);
            SDL_UnlockTexture(tex);
        }
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        // Clears to black first, as the picture need not cover the whole view.
        SDL_RenderClear(r);
        SDL_RenderCopy(r, tex, nullptr, &rect);
        SDL_RenderPresent(r);
    };
    const int pictures = DecodeClip(clip, present);
    // Read before the teardown below, so freeing the textures and windows isn't counted.
    const double cpu = CpuSeconds() - cpu0;
    sws_freeContext(sws);
    if (tex) SDL_DestroyTexture(tex);
    if (r) SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    plat::X11DestroyWindow(child);
    plat::X11DestroyWindow(host);
    // Tested after the cleanup, so a failed run gives its windows back too. No figures are printed
    // then, and RunClip goes by the exit status.
    if (pictures <= 0 || failed) return 1;
    std::printf("cpu %.3f\npictures %d\nrenderer %s\ngl %s\n", cpu, pictures, info.name, gl_renderer.c_str());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The engine

std::mutex g_offsets_mutex;
// Filled by OnPicture and read by EngineChild, both under the mutex above.
std::vector<double> g_offsets;
// Keeps the offset in seconds, positive when the picture is ahead of the clock: pts 2.040 at
// master 2.030 gives +0.010. Pictures shown while the clock has no value are left out.
void OnPicture(zaZIDazoVezovoz*, double pts, double master) {
    if (std::isnan(master)) return;
    std::lock_guard<std::mutex> lock(g_offsets_mutex);
    g_offsets.push_back(pts - master);
}

// What the sound server says of the playing stream: its buffer and the sink's latency, in ms
// (NaN without a PulseAudio server of the bench's).
double PulseLatencyMs() {
    if (!std::getenv("PULSE_SERVER")) return NAN;
    FILE* f = popen("pactl list sink-inputs 2>/dev/null", "r");
    if (!f) return NAN;
    double total = 0;
    int found = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        for (const char* key : {"Buffer Latency:", "Sink Latency:"})
            if (const char* at = std::strstr(line, key)) {
                // pactl prints microseconds: 25000 and 5000 add up to 30 ms.
                total += std::atof(at + std::strlen(key)) / 1000.0;  // usec
                found++;
            }
    }
    pclose(f);
    // Two finds mean one stream with both its figures. With more streams the sum would mix them,
    // so NaN is returned.
    return found == 2 ? total : NAN;
}

// Plays the clip through the engine, driving the message loop itself until the end-of-video
// message sets ended. The drop counts are copied as it goes, the threads and latencies sampled
// once half-way, and the figures printed for RunChild.
int EngineChild(const std::string& clip, double seconds) {
    if (zaZIDazoVezovoz::InitSDL() != 0 || zaZIDazoVezovoz::GlobalInit(nullptr) != 0) return 1;
    plat::X11Window host = plat::X11CreateHostWindow(kViewWidth, kViewHeight, "playback bench");
    plat::SetAppMsgUiThread();
    bool ended = false;
    plat::AppMsgWindow sink = plat::RegisterAppMsgWindow([&](uint32_t m, uintptr_t, intptr_t) -> intptr_t {
        if (m == ZVFFMPEG_END_OF_VIDEO) ended = true;
        return 0;
    });
    // Set before the file is opened, so that the first pictures are counted too.
    zvPictureShownHook = OnPicture;
    auto* p = zaZIDazoVezovoz::Create();
    p->parent_hwnd = host;
    p->SetEventWnd(sink);
    p->startup_volume = 100;
    // The peak so far, taken after the libraries, X11 and SDL are up, so the parent can show how
    // much of the final peak was there before playback.
    const long before_open_kb = PeakKb();
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (!p->OpenFile(plat::Utf8ToWide(clip), 0)) return 1;
    int early = 0, late = 0;
    double pulse_ms = NAN, counted_ms = NAN;
    ThreadCount threads;
    bool counted = false;
    std::string renderer = "-";
    while (!ended) {
        plat::WaitAppMessages(50);
        plat::DispatchAppMessages();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // Held to the end of each turn, so the state isn't read while another holder of the mutex
        // changes it.
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        VideoState* is = p->video_state;
        if (is) {
            // Copied on each turn that has a video_state, so the last counts seen remain once the
            // pointer is null.
            early = is->early_drops;
            late = is->late_drops;
        }
        // Taken once, at 10 s of a 20 s clip. The device's share is 2000 * buffer bytes / bytes
        // per second: 8,192 bytes at 192,000 a second come to 85.3 ms.
        if (!counted && wall >= seconds / 2) {
            counted = true;
            threads = CountThreads();
            // The latency the audio clock counts for the device: two of its buffers.
            if (is && is->audio_target.bytes_per_second > 0)
                counted_ms = 2000.0 * is->device_buffer_size / is->audio_target.bytes_per_second;
            // pactl runs as a process of its own, so its CPU time is not part of CpuSeconds.
            pulse_ms = PulseLatencyMs();
            SDL_RendererInfo info;
            if (p->sdl_renderer && SDL_GetRendererInfo(p->sdl_renderer, &info) == 0) renderer = info.name;
        }
        // A 20 s clip is given up after 110 s, a 10 s one after 70 s.
        if (wall > seconds * 4 + 30) return 1;  // hung
    }
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // Copied, like the CPU and wall times, before Close, since p is deleted just below.
    const int presented = static_cast<int>(p->frames_presented);
    p->Close();
    delete p;
    zvPictureShownHook = nullptr;
    std::vector<double> signed_ms, abs_ms;
    {
        std::lock_guard<std::mutex> lock(g_offsets_mutex);
        // Writes the raw offsets in ms, one a line, to the named file. Each clip's child opens it
        // anew, so it holds the last clip's figures.
        if (const char* dump = std::getenv("KP_BENCH_OFFSETS")) {
            std::ofstream out(dump);
            for (double o : g_offsets) out << o * 1000.0 << "\n";
        }
        // The signed values show a steady lead or lag, the absolute ones the size of the error.
        // Offsets -10, 0 and +10 ms have a median of 0 but a 95th percentile of 10.
        for (double o : g_offsets) {
            signed_ms.push_back(o * 1000.0);
            abs_ms.push_back(std::fabs(o) * 1000.0);
        }
    }
    std::printf("cpu %.3f\nwall %.2f\npresented %d\nearly %d\nlate %d\nbefore_open_kb %ld\n", cpu, wall, presented,
                early, late, before_open_kb);
    std::printf("offset_median %.2f\noffset_p95 %.2f\noffsets %zu\n", Percentile(signed_ms, 0.5),
                Percentile(abs_ms, 0.95), abs_ms.size());
    std::printf("pulse_ms %.2f\ncounted_ms %.2f\n", pulse_ms, counted_ms);
    // The thread names hold blanks. That is no trouble for RunChild, which splits at the first
    // blank of a line and keeps the rest.
    std::printf("threads %d\ndriver %d\nthread_names %s\nrenderer %s\n", threads.total, threads.driver,
                threads.names.c_str(), renderer.c_str());
    plat::UnregisterAppMsgWindow(sink);
    zaZIDazoVezovoz::GlobalUninit();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent

struct ChildResult {
    int status = -1;  // exit status, -1 when it did not end normally
    double server_cpu = NAN;
    // From the kernel's ru_maxrss for the child, which Linux gives in kilobytes.
    long peak_kb = 0;
    std::map<std::string, std::string> values;
    // A missing key gives NaN. A child's printed "nan" is read back as NaN too, so an unknown
    // latency stays unknown.
    double Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? NAN : std::atof(it->second.c_str());
    }
    std::string Text(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? "-" : it->second;
    }
};

// Starts this program again in a child mode, collects what it prints and returns that with its
// exit status, peak memory and the X server's CPU time. When pipe, fork or wait fails, status
// stays -1.
ChildResult RunChild(const std::vector<std::string>& args, const XServer& server) {
    ChildResult res;
    int fds[2];
    if (pipe(fds) != 0) return res;
    const double server0 = server.Cpu();
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output goes into the pipe; its error output still goes where the
        // parent's does.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv = {const_cast<char*>("/proc/self/exe")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // A fresh program image, so the child doesn't start with the parent's memory, threads or
        // library state.
        execv("/proc/self/exe", argv.data());
        // Reached when exec fails. _exit doesn't flush, so text the parent had buffered isn't sent
        // down the pipe.
        _exit(127);
    }
    // Needed for the read loop below to end: the pipe reports its end when no process holds the
    // write side.
    close(fds[1]);
    std::string out;
    char buf[4096];
    // Reads to the end before waiting. A child with more output than the pipe holds would block,
    // and waiting first would then hang both.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage u{};
    // wait4 returns the resource use of this one child. A failed fork is caught here too; the read
    // loop has then ended at once, with nobody writing.
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return res;
    // What the server spent during the child's life, including work for other programs on the
    // display.
    res.server_cpu = server.Cpu() - server0;
    res.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    res.peak_kb = u.ru_maxrss;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // "renderer opengl" is stored as renderer with the value opengl; a line without a blank is
        // dropped.
        const size_t space = line.find(' ');
        if (space != std::string::npos) res.values[line.substr(0, space)] = line.substr(space + 1);
    }
    return res;
}

// A private PulseAudio server with a null sink, for the engine's sound; ended by the destructor.
struct PulseNullSink {
    pid_t pid = 0;
    fs::path dir;
    // Starts the server in a directory of its own and returns true once it answers. After a
    // failure pid and dir keep what was set, so the destructor still cleans up.
    bool Start() {
        if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0) return false;
        char tmpl[] = "/tmp/kp-bench-pulse-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        const std::string socket = (dir / "native").string();
        pid = fork();
        if (pid == 0) {
            // These paths keep the server away from the user's own configuration, state and
            // running sound server.
            setenv("HOME", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", (dir / "run").c_str(), 1);
            setenv("PULSE_STATE_PATH", (dir / "state").c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
            unsetenv("DISPLAY");
            const std::string proto = "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
            // -n skips the default start-up script, so the two modules named here are what gets
            // loaded. Without daemonizing, the forked pid is the server itself, which the
            // destructor needs to end it.
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                   "--disable-shm=yes", "--log-target=stderr", "--log-level=error", "-L", "module-null-sink", "-L",
                   proto.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return false;
        const std::string address = "unix:" + socket;
        for (int i = 0; i < 200; i++) {
            // The socket can exist before the server answers, so pactl has to succeed as well. 200
            // tries with 50 ms between them make at least 10 s.
            if (fs::exists(socket) &&
                std::system(("PULSE_SERVER='" + address + "' pactl list short sinks >/dev/null 2>&1").c_str()) == 0) {
                // Set in this process so that the children inherit it; SDL's sound and
                // PulseLatencyMs both rely on it there.
                setenv("PULSE_SERVER", address.c_str(), 1);
                return true;
            }
            usleep(50000);
        }
        return false;
    }
    ~PulseNullSink() {
        // The test matters: kill with 0 or -1 would signal this process group or every process it
        // may reach.
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waits for the server to be gone, so it can't write into the directory while that is
            // being removed.
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// driver and shape are passed as they stand to PresentChild; label is for the printed table.
struct Method {
    const char* driver;
    const char* shape;
    const char* label;
};
// The "none" row shows the cost of pacing alone and is left out when RunClip looks for the
// cheapest way.
const Method kMethods[] = {
    {"none", "none", "nothing presented: decoding at the clip's pace"},
    {"auto", "picture", "picture-size IYUV texture, renderer scales (today's path)"},
    {"auto", "yuv", "output-size IYUV texture, swscale scales"},
    {"auto", "xrgb", "output-size RGB888 texture, swscale scales and converts"},
    {"software", "picture", "software renderer, picture-size IYUV texture"},
    {"software", "yuv", "software renderer, output-size IYUV texture (swscale)"},
    {"software", "xrgb", "software renderer, output-size RGB888 texture (swscale)"},
    {"opengles2", "picture", "OpenGL ES 2 renderer, picture-size IYUV texture"},
    {"opengles2", "yuv", "OpenGL ES 2 renderer, output-size IYUV texture (swscale)"},
};

// Decode-only comes first because the other figures are set against it, then each way of
// presenting, then the engine. Returns false when the clip, the decoding or the engine fails, or
// when a presentation fails for a reason other than a missing renderer.
bool RunClip(const ClipSpec& c, const XServer& server, const std::string& audio) {
    const std::string clip = MakeClip(c);
    if (clip.empty()) {
        std::printf("\n== %s: the clip could not be made\n", c.label);
        return false;
    }
    std::printf("\n== %s, %d s, in a %dx%d view; sound: %s\n", c.label, c.seconds, kViewWidth, kViewHeight,
                audio.c_str());
    std::fflush(stdout);
    bool ok = true;
    const ChildResult decode = RunChild({"--child", "decode", clip}, server);
    if (decode.status != 0) {
        std::printf("  decode-only failed\n");
        return false;
    }
    const double decode_cpu = decode.Number("cpu");
    std::printf("  decode only (the engine's decoder threads): CPU %.2f s, %d pictures, peak RSS %.1f MB\n", decode_cpu, static_cast<int>(decode.Number("pictures")), decode.peak_kb / 1024.0);
    double cheapest = NAN;
    std::string cheapest_label;
    std::string auto_renderer, auto_gl;
    for (const Method& m : kMethods) {
        const ChildResult r = RunChild({"--child", "present", clip, m.driver, m.shape}, server);
        // Status 2 is PresentChild's sign for a renderer that isn't here, which doesn't fail the
        // run.
        if (r.status == 2) {
            std::printf("  present: %-62s not available\n", m.label);
            continue;
        }
        if (r.status != 0) {
            std::printf("  present: %-62s FAILED\n", m.label);
            ok = false;
            continue;
        }
        // The child decodes as well, so decoding is taken off: 5.50 s in all with 4.00 s of
        // decoding leaves 1.50 s for presenting.
        const double present = r.Number("cpu") - decode_cpu;
        if (std::string(m.driver) == "auto") {
            auto_renderer = r.Text("renderer");
            auto_gl = r.Text("gl");
        }
        std::printf("  present: %-62s %-9s +%.2f s (X server %.2f s)\n", m.label, r.Text("renderer").c_str(),
                    present, r.server_cpu);
        std::fflush(stdout);
        // NaN stands for none found yet and has to be tested first, as a comparison with NaN is
        // false.
        if (std::string(m.driver) != "none" && (std::isnan(cheapest) || present < cheapest)) {
            cheapest = present;
            cheapest_label = std::string(m.label) + " [" + r.Text("renderer") + "]";
        }
    }
    std::printf("  SDL's renderer as the engine asks for it: %s; GL_RENDERER: %s\n", auto_renderer.c_str(),
                auto_gl.c_str());
    // 4.00 s and 1.50 s give a limit of 5.50 s; an engine at 6.05 s is then at 1.10. With no
    // presentation measured, the limit is decoding alone.
    const double limit = decode_cpu + (std::isnan(cheapest) ? 0.0 : cheapest);
    std::printf("  limit: decode %.2f s + cheapest presentation %.2f s (%s) = %.2f s\n", decode_cpu, cheapest,
                cheapest_label.c_str(), limit);

    const ChildResult e = RunChild({"--child", "engine", clip, std::to_string(c.seconds)}, server);
    if (e.status != 0) {
        std::printf("  engine playback FAILED\n");
        return false;
    }
    const double engine_cpu = e.Number("cpu");
    const int frames = static_cast<int>(decode.Number("pictures"));
    std::printf("  engine: CPU %.2f s (X server %.2f s), %d pictures shown in %.1f s, renderer %s\n", engine_cpu,
                e.server_cpu, static_cast<int>(e.Number("presented")), e.Number("wall"), e.Text("renderer").c_str());
    std::printf("  ratio engine / limit = %.2f (goal <= 1.15)\n", engine_cpu / limit);
    std::printf("  pictures dropped: %d of %d (early %d, late %d) (goal 0)\n",
                static_cast<int>(e.Number("early") + e.Number("late")), frames, static_cast<int>(e.Number("early")),
                static_cast<int>(e.Number("late")));
    std::printf(
        "  A/V offset against the engine's audio clock: median %.1f ms, 95th percentile |offset| %.1f ms over %d "
        "pictures (goal +-5 / 20 ms)\n",
        e.Number("offset_median"), e.Number("offset_p95"), static_cast<int>(e.Number("offsets")));
    // The last figure corrects the median by the latency the clock counts too much: median 2 ms,
    // counted 85 and held 60 give 2 - 25 = -23 ms. Left out when the server's latency is unknown.
    if (!std::isnan(e.Number("pulse_ms")))
        std::printf(
            "    the sound server holds %.1f ms of the stream (its buffer and the sink) where the audio clock counts "
            "%.1f ms: against the sound as played the median is %.1f ms\n",
            e.Number("pulse_ms"), e.Number("counted_ms"),
            e.Number("offset_median") - (e.Number("counted_ms") - e.Number("pulse_ms")));
    std::printf("  threads at mid-playback: %d, of them %d the GL driver's: %d without (goal <= 24)\n",
                static_cast<int>(e.Number("threads")), static_cast<int>(e.Number("driver")),
                static_cast<int>(e.Number("threads") - e.Number("driver")));
    std::printf("    %s\n", e.Text("thread_names").c_str());
    // Both peaks are in kilobytes. The divisor is at least 1, so a peak of 0 can't divide by zero.
    std::printf(
        "  peak RSS: engine %.1f MB (%.1f MB before the open: libraries, X11, SDL), decode-only %.1f MB, ratio %.2f "
        "(goal <= 1.15)\n",
        e.peak_kb / 1024.0, e.Number("before_open_kb") / 1024.0, decode.peak_kb / 1024.0,
        static_cast<double>(e.peak_kb) / std::max(1L, decode.peak_kb));
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // The child modes branch off before the display and sound set-up. A child uses what the parent
    // has put in the environment and must not start a server of its own.
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        const std::string mode = argv[2], clip = argv[3];
        if (mode == "decode") return DecodeChild(clip);
        if (mode == "present" && argc >= 6) return PresentChild(clip, argv[4], argv[5]);
        if (mode == "engine" && argc >= 5) return EngineChild(clip, std::atof(argv[4]));
        return 1;
    }
    if (benchsupport::NeedDisplay(argc, argv) != 0) return 1;
    std::string audio = std::getenv("KP_BENCH_AUDIO") ? std::getenv("KP_BENCH_AUDIO") : "pulse";
    // Lives in main's scope, so the server runs until all clips are done and is ended on return.
    PulseNullSink pulse;
    if (audio == "pulse" && pulse.Start()) {
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        audio = "PulseAudio null sink (private server; system clock)";
    } else {
        // A private server that can't be started falls back to the dummy driver. Other values go
        // to SDL as the driver's name.
        if (audio == "pulse") audio = "dummy";
        setenv("SDL_AUDIODRIVER", audio.c_str(), 1);
        if (audio == "disk") setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        audio = "SDL " + audio + " driver";
    }
    const XServer server;
    const std::string only = std::getenv("KP_BENCH_CLIPS") ? std::getenv("KP_BENCH_CLIPS") : "";
    std::printf("playback_bench: client CPU of each process; load average at the start: ");
    // cut writes to the terminal directly, so the text before it has to be flushed to come out
    // first.
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    bool ok = true;
    for (const ClipSpec& c : kClips) {
        // The commas around both sides make it a match of whole names: "1080p30hevc" in the list
        // doesn't select "1080p30".
        if (!only.empty() && ("," + only + ",").find("," + std::string(c.name) + ",") == std::string::npos) continue;
        if (!avcodec_find_decoder(c.decoder)) {
            std::printf("\n== %s: libavcodec has no decoder here; skipped\n", c.label);
            continue;
        }
        // RunClip stands first so that it runs even after an earlier clip has failed; the other
        // way round, && would skip it.
        ok = RunClip(c, server, audio) && ok;
    }
    std::printf("\nload average at the end: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    return ok ? 0 : 1;
}
