// Player object, the process-wide player registry and mainThread.
#include "zvFFMpeg/zaZIDazoVezovoz.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cmath>

#include "foundation/zvLog.h"
#include "platform/appmsg.h"
#include "platform/file_bytes.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zvSmiSubtitleCache.h"
#include "zvFFMpeg/zvTextEncoding.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/log.h>
}

std::atomic<int32_t> channel_layout_mask{static_cast<int32_t>(0x80000003u)};
std::atomic<int> audio_normalize{0};
std::atomic<int> startup_complete{0};

namespace {

struct PlayerRegistry {
    zaZIDazoVezovoz* slots[ZV_MAX_PLAYERS] = {};
    std::atomic<int> count{0};
    std::atomic<zvEventWindow> last_event_wnd{0};
    std::atomic<SDL_mutex*> mutex{nullptr};
    SDL_cond* wake = nullptr;  // signalled on registration, so an idle mainThread starts at once
    SDL_Thread* thread = nullptr;
    std::atomic<int> run{0};
    std::atomic<int> started{0};
    void* instance = nullptr;
    std::atomic<SDL_threadID> thread_id{0};
    // Tasks handed to mainThread by other threads (close, teardown of SDL objects).
    struct Task {
        void (*fn)(void*);
        void* arg;
        bool* done;
    };
    std::vector<Task> tasks;
    SDL_cond* task_done = nullptr;
};

PlayerRegistry g_registry;
std::atomic<int> g_player_counter{0};
std::atomic<uint64_t> g_pump_count{0};
std::atomic<uint64_t> g_pass_count{0};

// Removes slot i; later slots move down, keeping their order. Caller holds the mutex.
void RemoveSlot(int i, double* remaining) {
    int count = g_registry.count;
    for (int j = i; j < count - 1; j++) {
        g_registry.slots[j] = g_registry.slots[j + 1];
        if (remaining) remaining[j] = remaining[j + 1];
    }
    g_registry.slots[count - 1] = nullptr;
    if (remaining) remaining[count - 1] = 0;
    g_registry.count = count - 1;
}

// The window id of events that name one; 0 for the others (they are never routed by id).
Uint32 EventWindowId(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return e.key.windowID;
        case SDL_TEXTEDITING:
            return e.edit.windowID;
        case SDL_TEXTINPUT:
            return e.text.windowID;
        case SDL_MOUSEMOTION:
            return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.windowID;
        case SDL_MOUSEWHEEL:
            return e.wheel.windowID;
        default:
            return 0;
    }
}

void PostEndOfVideo(zaZIDazoVezovoz* p, uint32_t generation) {
    zvEventWindow wnd = p->event_hwnd;
    if (wnd)
        plat::PostAppMessage(wnd, ZVFFMPEG_END_OF_VIDEO, reinterpret_cast<uintptr_t>(p),
                             static_cast<intptr_t>(generation));
}

}  // namespace

void zvPushQuitEvent(VideoState* is) {
    SDL_Event event{};
    event.type = FF_QUIT_EVENT;
    event.user.data1 = is;
    event.user.data2 = reinterpret_cast<void*>(static_cast<uintptr_t>(is->generation));
    SDL_PushEvent(&event);
}

int zvPlayerRegistryCount() {
    return g_registry.count;
}

bool zvPlayerRegistryContains(const zaZIDazoVezovoz* p) {
    SDL_mutex* m = g_registry.mutex;
    if (!m) return false;
    SDL_LockMutex(m);
    bool found = false;
    for (int i = 0; i < g_registry.count; i++) found = found || g_registry.slots[i] == p;
    SDL_UnlockMutex(m);
    return found;
}

uint64_t zvMainThreadPumpCount() {
    return g_pump_count;
}

uint64_t zvMainThreadPassCount() {
    return g_pass_count;
}

bool zvRegisterPlayer(zaZIDazoVezovoz* p) {
    SDL_mutex* m = g_registry.mutex;
    if (!m) return false;
    SDL_LockMutex(m);
    bool ok = false;
    if (g_registry.count < ZV_MAX_PLAYERS) {
        g_registry.slots[g_registry.count] = p;
        g_registry.count = g_registry.count + 1;
        ok = true;
    }
    if (g_registry.wake) SDL_CondSignal(g_registry.wake);
    SDL_UnlockMutex(m);
    return ok;
}

void zvUnregisterPlayer(zaZIDazoVezovoz* p) {
    SDL_mutex* m = g_registry.mutex;
    if (!m) return;
    SDL_LockMutex(m);
    for (int i = 0; i < g_registry.count;) {
        if (g_registry.slots[i] == p)
            RemoveSlot(i, nullptr);
        else
            i++;
    }
    SDL_UnlockMutex(m);
}

// Runs the tasks handed over; caller holds the registry mutex, which is released while a
// task runs.
void RunTasks(SDL_mutex* m) {
    while (!g_registry.tasks.empty()) {
        PlayerRegistry::Task t = g_registry.tasks.front();
        g_registry.tasks.erase(g_registry.tasks.begin());
        SDL_UnlockMutex(m);
        t.fn(t.arg);
        SDL_LockMutex(m);
        *t.done = true;
        SDL_CondBroadcast(g_registry.task_done);
    }
}

void zvRunOnMainThread(void (*task)(void*), void* arg) {
    SDL_mutex* m = g_registry.mutex;
    if (!m || !g_registry.run || SDL_ThreadID() == g_registry.thread_id) {
        task(arg);
        return;
    }
    bool done = false;
    SDL_LockMutex(m);
    if (!g_registry.run) {
        SDL_UnlockMutex(m);
        task(arg);
        return;
    }
    g_registry.tasks.push_back({task, arg, &done});
    SDL_CondSignal(g_registry.wake);
    while (!done) SDL_CondWait(g_registry.task_done, m);
    SDL_UnlockMutex(m);
}

bool zvMainThreadRunning() {
    return g_registry.mutex.load() != nullptr && g_registry.run;
}

zaZIDazoVezovoz::zaZIDazoVezovoz() {
    player_name = plat::Format(L"%03d", g_player_counter.fetch_add(1));
    metadata = std::make_unique<Metadata>();
    std::memset(metadata.get(), 0, sizeof(Metadata));
    display_mutex = SDL_CreateMutex();
    // FFmpeg's errors keep going to the engine's log (GlobalInit installed its callback): a
    // player never silences them.
    av_log_set_level(AV_LOG_WARNING);
}

zaZIDazoVezovoz::~zaZIDazoVezovoz() {
    // A player deleted without Close must never stay in the table.
    zvUnregisterPlayer(this);
    closed = 1;
    if (video_state || video_hwnd || sdl_window || sdl_renderer) CloseOnMainThread();
    if (sws_frame) av_frame_free(&sws_frame);
    av_freep(&sws_buffer);
    sws_buffer_size = 0;
    if (sws_cache) sws_freeContext(sws_cache);
    sws_cache = nullptr;
    sws_freeContext(rect_scaler);
    rect_scaler = nullptr;
    av_frame_free(&rect_frame);
    subtitle_filter_text.clear();
    subtitle_filter_text_utf8.clear();
    if (!temp_subtitle_path.empty()) plat::RemoveFile(temp_subtitle_path);
    if (!temp_srt_path.empty()) {
        plat::RemoveFile(temp_srt_path);
        temp_srt_path.clear();
    }
    smi_cache.reset();
    upload_queue_clear(upload_queue);
    if (display_mutex) SDL_DestroyMutex(display_mutex);
}

zaZIDazoVezovoz* zaZIDazoVezovoz::Create() {
    return new (std::nothrow) zaZIDazoVezovoz();
}

void zaZIDazoVezovoz::SetEventWnd(zvEventWindow wnd) {
    event_hwnd = wnd;
    g_registry.last_event_wnd = wnd;
}

int zaZIDazoVezovoz::GlobalInit(void* instance) {
    if (g_registry.started) return 0;
    av_log_set_callback(ffmpeg_log_callback);
    avformat_network_init();
    avdevice_register_all();
    g_registry.instance = instance;
    if (!plat::X11EngineInit()) {
        zvLogError(L"zaZIDazoVezovoz::GlobalInit - no X11 display for the video windows");
        return -1;
    }
    SDL_mutex* m = SDL_CreateMutex();
    SDL_cond* c = SDL_CreateCond();
    SDL_cond* td = SDL_CreateCond();
    if (!m || !c || !td) {
        if (td) SDL_DestroyCond(td);
        av_log(nullptr, AV_LOG_ERROR, "zaZIDazoVezovoz::GlobalInit - SDL_CreateMutex(): %s\n",
               SDL_GetError());
        if (m) SDL_DestroyMutex(m);
        if (c) SDL_DestroyCond(c);
        return -1;
    }
    // A new start (after GlobalUninit) begins with an empty table.
    for (auto& slot : g_registry.slots) slot = nullptr;
    g_registry.count = 0;
    g_registry.wake = c;
    g_registry.task_done = td;
    g_registry.mutex = m;
    g_registry.run = 1;
    g_registry.thread = SDL_CreateThread(mainThread, "mainThread", nullptr);
    if (!g_registry.thread) {
        av_log(nullptr, AV_LOG_ERROR, "zaZIDazoVezovoz::GlobalInit - SDL_CreateThread(): %s\n",
               SDL_GetError());
        g_registry.run = 0;
        g_registry.mutex = nullptr;
        g_registry.wake = nullptr;
        g_registry.task_done = nullptr;
        SDL_DestroyMutex(m);
        SDL_DestroyCond(c);
        SDL_DestroyCond(td);
        return -1;
    }
    g_registry.started = 1;
    return 0;
}

int zaZIDazoVezovoz::GlobalUninit() {
    if (!g_registry.thread) return 0;
    SDL_mutex* m = g_registry.mutex;
    if (m) {
        SDL_LockMutex(m);
        g_registry.run = 0;
        SDL_CondSignal(g_registry.wake);
        SDL_UnlockMutex(m);
    }
    SDL_WaitThread(g_registry.thread, nullptr);
    // Tasks handed over while the thread was ending run here.
    if (m) {
        SDL_LockMutex(m);
        RunTasks(m);
        SDL_UnlockMutex(m);
    }
    g_registry.thread = nullptr;
    g_registry.mutex = nullptr;
    if (m) SDL_DestroyMutex(m);
    if (g_registry.wake) SDL_DestroyCond(g_registry.wake);
    g_registry.wake = nullptr;
    if (g_registry.task_done) SDL_DestroyCond(g_registry.task_done);
    g_registry.task_done = nullptr;
    // Allows a new GlobalInit (tests start and stop the engine several times).
    g_registry.started = 0;
    return 0;
}

int zaZIDazoVezovoz::InitSDL() {
    static std::atomic<int> done{0};
    if (done) return 0;
    plat::X11InitThreads();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL's hints are not safe to change while other threads read them: every hint the engine
    // needs is set here, before any engine thread runs.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // SDL's software renderer draws into the window's own X11 image, not into an OpenGL texture
    // behind the window surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
        zvLogError(L"zaZIDazoVezovoz::InitSDL - SDL_Init: %s", SDL_GetError());
        return -1;
    }
    extern int zvInitAudioSubsystem(int driver);
    zvInitAudioSubsystem(1);
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    done = 1;
    return 0;
}

namespace {

// SDL's cursor goes on each player's first refresh; over a hosted child the view's cursor shows.
void HideCursorOnce(zaZIDazoVezovoz* p) {
    if (p->cursor_hidden || engine_time_us() - p->cursor_last_shown <= 1000000) return;
    SDL_ShowCursor(SDL_DISABLE);
    p->cursor_hidden = 1;
    if (!p->sdl_window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(p->sdl_window, &info) && info.subsystem == SDL_SYSWM_X11)
        plat::X11ResetChildCursor(info.info.x11.display, p->video_hwnd);
}

// A pass without an event: every registered player with a file is refreshed once. Returns how
// long the pass may sleep (the time until the first player's next picture, at most 0.02 s).
// Caller holds the registry mutex.
double RefreshPlayers(double* remaining) {
    double sleep_s = 0.02;
    for (int i = 0; i < g_registry.count; i++) {
        zaZIDazoVezovoz* p = g_registry.slots[i];
        VideoState* is = p ? p->video_state.load() : nullptr;
        if (!is) continue;
        remaining[i] = 0.02;
        HideCursorOnce(p);
        if (p->refresh_requested.exchange(0)) is->force_refresh = 1;
        if (is->show_mode != kShowNone && (!is->paused || is->force_refresh)) p->video_refresh(is, &remaining[i]);
        sleep_s = std::min(sleep_s, remaining[i]);
    }
    return sleep_s;
}

// A pass with an event: players marked closed leave the table, the event goes to the player
// whose window it names, and a quit event of a player's file closes that file and tells the
// event window. Caller holds the registry mutex.
void RouteEvent(const SDL_Event& event, double* remaining) {
    const bool quit = event.type == FF_QUIT_EVENT;
    const Uint32 window_id = quit ? 0 : EventWindowId(event);
    const auto generation = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.user.data2));
    for (int i = 0; i < g_registry.count;) {
        zaZIDazoVezovoz* p = g_registry.slots[i];
        if (!p) {
            i++;
            continue;
        }
        remaining[i] = 0;
        if (p->closed) {
            RemoveSlot(i, remaining);  // the next player moves into slot i
            continue;
        }
        if (!quit) {
            if (window_id && p->sdl_window && window_id == SDL_GetWindowID(p->sdl_window)) p->handle_sdl_event(event);
        } else if (event.user.data1 == p) {
            PostEndOfVideo(p, generation);
        } else if (VideoState* is = p->video_state; is && event.user.data1 == is && generation == is->generation) {
            p->handle_sdl_event(event);  // closes the file here, on mainThread
            PostEndOfVideo(p, generation);
        }
        i++;
    }
}

}  // namespace

int zaZIDazoVezovoz::mainThread(void*) {
    double remaining[ZV_MAX_PLAYERS] = {};
    g_registry.thread_id = SDL_ThreadID();
    SDL_mutex* m = g_registry.mutex;
    while (g_registry.run) {
        g_pass_count++;
        SDL_LockMutex(m);
        RunTasks(m);
        if (g_registry.count == 0) {
            // Nothing to refresh and no events to pump: sleep until a player registers or a
            // task comes.
            if (g_registry.run && g_registry.tasks.empty()) SDL_CondWaitTimeout(g_registry.wake, m, 50);
            SDL_UnlockMutex(m);
            continue;
        }
        SDL_UnlockMutex(m);
        SDL_Event event;
        SDL_PumpEvents();
        g_pump_count++;
        const bool have_event = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
        SDL_LockMutex(m);
        double sleep_s = 0;
        if (have_event)
            RouteEvent(event, remaining);
        else
            sleep_s = RefreshPlayers(remaining);
        SDL_UnlockMutex(m);
        // One sleep per pass, for the player whose next picture is due first; outside the lock,
        // so that Close on the UI thread never waits for it. An event pass does not sleep.
        SDL_Delay(sleep_s > 0 ? static_cast<Uint32>(std::lround(sleep_s * 1000.0)) : 0);
    }
    SDL_LockMutex(m);
    RunTasks(m);
    SDL_UnlockMutex(m);
    return 0;
}

void zaZIDazoVezovoz::handle_sdl_event(const SDL_Event& event) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    VideoState* is = video_state;
    if (event.type == SDL_QUIT || event.type == FF_QUIT_EVENT) {
        if (is) do_exit(is);
        return;
    }
    if (!is) return;
    switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                    is->force_refresh = 1;
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                    plat::X11ResizeWindow(video_hwnd, window_width, window_height);
                    is->force_refresh = 1;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            handle_key(is, event.key.keysym);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A top-level engine window forwards its double click to the last event window.
            if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2 &&
                plat::X11IsEngineTopLevel(video_hwnd)) {
                zvEventWindow last = g_registry.last_event_wnd;
                if (last) {
                    intptr_t lparam = (event.button.x & 0xFFFF) | ((event.button.y & 0xFFFF) << 16);
                    plat::PostAppMessage(last, ZV_WM_LBUTTONDBLCLK, 0x0001, lparam);
                }
            }
            break;
        default:
            break;
    }
}

void zaZIDazoVezovoz::toggle_audio_display(VideoState* is) {
    // The next mode the file can show: the picture needs a video stream, waves and spectrum a
    // sound stream. At most one round, so a file that can show none stays as it is.
    const int current = is->show_mode;
    int next = current;
    for (int tried = 0; tried < kShowModeCount; tried++) {
        next = (next + 1 + kShowModeCount) % kShowModeCount;
        if (next == current) break;
        if (next == kShowVideo ? is->video_stream != nullptr : is->audio_stream != nullptr) break;
    }
    if (next != current && (next == kShowVideo ? is->video_stream != nullptr : is->audio_stream != nullptr)) {
        is->force_refresh = 1;
        is->show_mode = next;
    }
}
