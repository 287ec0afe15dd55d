// Keys of the engine's own video windows and the engine's full screen. Both run on mainThread
// (handle_sdl_event, or a task handed to it), where no toolkit call may be made: every window call
// here goes through the window layer's own X11 connection.
#include <atomic>
#include <mutex>

#include "foundation/zvLog.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

std::atomic<plat::X11ScreenGeometry*> g_geometry{nullptr};

// The window size the full screen restores, shared by all players.
std::mutex g_saved_mutex;
int g_saved_width = 0;
int g_saved_height = 0;

plat::X11ScreenGeometry& Geometry() {
    plat::X11ScreenGeometry* g = g_geometry;
    return g ? *g : plat::X11DefaultScreenGeometry();
}

}  // namespace

void zvSetScreenGeometry(plat::X11ScreenGeometry* geometry) {
    g_geometry = geometry;
}

void zvGetSavedWindowSize(int* width, int* height) {
    std::lock_guard<std::mutex> lock(g_saved_mutex);
    *width = g_saved_width;
    *height = g_saved_height;
}

void zaZIDazoVezovoz::handle_key(VideoState* is, const SDL_Keysym& key) {
    switch (key.sym) {
        case SDLK_SPACE:
        case SDLK_p:
            toggle_pause(is);
            break;
        case SDLK_m:
            is->muted = !is->muted;
            break;
        case SDLK_0:
        case SDLK_KP_MULTIPLY:
            update_volume(is, 1, 0.75);
            break;
        case SDLK_9:
        case SDLK_KP_DIVIDE:
            update_volume(is, -1, 0.75);
            break;
        case SDLK_s:
            step_to_next_frame(is);
            break;
        case SDLK_f:
            toggle_full_screen();
            is->force_refresh = 1;
            break;
        case SDLK_w: {
            int count;
            {
                std::lock_guard<std::mutex> lock(vfilters_mutex);
                count = static_cast<int>(vfilters_list.size());
            }
            if (is->show_mode == kShowVideo && is->video_filter_index < count - 1) {
                is->video_filter_index = is->video_filter_index + 1;
            } else {
                is->video_filter_index = 0;
                toggle_audio_display(is);
            }
            break;
        }
        case SDLK_RIGHT:
        case SDLK_LEFT: {
            double step = seek_interval != 0 ? seek_interval : 10.0;
            request_relative_seek(is, key.sym == SDLK_RIGHT ? step : -step, false);
            break;
        }
        case SDLK_UP:
            request_relative_seek(is, 60.0, false);
            break;
        case SDLK_DOWN:
            request_relative_seek(is, -60.0, false);
            break;
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
            // With chapters these keys would move between them; here they do nothing then.
            if (is->format_context && is->format_context->nb_chapters <= 1)
                request_relative_seek(is, key.sym == SDLK_PAGEUP ? 600.0 : -600.0, false);
            break;
        default:
            break;
    }
}

// SDL keeps the position it last saw of the window and moves the window back there whenever it is
// resized through SDL; a reparent shows it nothing, so it is told.
void zaZIDazoVezovoz::TellSdlWhereTheWindowIs(int x, int y) {
    if (sdl_window) SDL_SetWindowPosition(sdl_window, x, y);
}

void zaZIDazoVezovoz::toggle_full_screen() {
    const int leaving = is_full_screen;
    is_full_screen = !leaving;
    zvNativeWindow w = video_hwnd;
    if (!w || !parent_hwnd) return;
    if (leaving) {
        int sw, sh;
        zvGetSavedWindowSize(&sw, &sh);
        plat::X11ReparentWindow(w, parent_hwnd, 0, 0);
        TellSdlWhereTheWindowIs(0, 0);
        if (sw > 0 && sh > 0) {
            plat::X11ResizeWindow(w, sw, sh);
            // The picture is laid out for the restored size with the next display.
            window_width = sw;
            window_height = sh;
            size_pending = 1;
        }
        return;
    }
    plat::X11ScreenGeometry& g = Geometry();
    plat::X11Rect rect;
    if (!g.WindowRect(w, &rect)) return;
    {
        std::lock_guard<std::mutex> lock(g_saved_mutex);
        g_saved_width = rect.width;
        g_saved_height = rect.height;
    }
    std::vector<plat::X11Rect> monitors = g.Monitors();
    int i = plat::X11NearestMonitor(monitors, rect);
    if (i < 0) return;
    // The monitor the window is on, at that monitor's own origin (not the desktop's).
    const plat::X11Rect& m = monitors[i];
    plat::X11ReparentWindow(w, 0, m.x, m.y);
    plat::X11PlaceWindowOnTop(w, m.x, m.y, m.width, m.height);
    TellSdlWhereTheWindowIs(m.x, m.y);
    window_width = m.width;
    window_height = m.height;
    size_pending = 1;
    zvLogNotify(L"Window Size: %d x %d", m.width, m.height);
}
