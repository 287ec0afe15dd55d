// The playback engine behind the document's player interface.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/KivoEngine.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

class KivoRealEngine : public IKivoEngine {
  public:
    KivoRealEngine() : m_player(zaZIDazoVezovoz::Create()) {}
    ~KivoRealEngine() override {
        m_player->after_present_callback = nullptr;
        Close();
    }

    void Configure(const KivoEngineSetup& s) override {
        zaZIDazoVezovoz& p = *m_player;
        p.gl_render = s.gl_render;
        p.sdl_present = s.sdl_present;
        p.parent_hwnd = s.parent_hwnd;
        p.hw_decode = s.hw_decode;
        p.SetEventWnd(s.event_hwnd);
        p.subtitle_font = s.subtitle_font;
        p.subtitle_font_size = s.subtitle_font_size;
        p.subtitle_valign = s.subtitle_valign;
        p.UpdateSubtitleFilter();
        p.video_filters_dirty = 1;
        p.auto_subtitle = s.auto_subtitle;
        if (s.audio_driver >= 0) p.audio_driver = s.audio_driver;
        if (!s.audio_device_name.empty()) p.audio_device_name = s.audio_device_name;
        p.audio_reopen = s.audio_reopen;
        p.player_name = s.player_name;
        p.preview_enabled = s.preview_enabled;
        p.audio_only = s.audio_only;
        p.start_paused = s.start_paused;
    }

    bool OpenFile(const std::wstring& path, int playType) override {
        m_player->media_path = path;
        return m_player->OpenFile(path, playType) != nullptr;
    }
    void Stop() override {}
    void Close() override {
        if (m_closed) return;
        m_closed = true;
        m_player->Close();
    }
    bool HasOpenFile() override { return m_player->video_state.load() != nullptr; }
    uint32_t GetGeneration() override { return m_player->generation.load(); }

    void SeekTo(int64_t microseconds) override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        if (!is || !is->ic) return;
        int64_t target = microseconds;
        if (is->ic->start_time != AV_NOPTS_VALUE) target += is->ic->start_time;
        m_player->stream_seek(is, target, 0, 0);
    }
    bool IsSeekPending() override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        return is && is->seek_req;
    }
    int64_t GetPosition() override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        if (!is || !is->ic) return m_lastPosition;
        const double clock = m_player->get_master_clock(is);
        if (std::isnan(clock)) return m_lastPosition;
        int64_t position = static_cast<int64_t>(clock * 1000000.0);
        if (is->ic->start_time != AV_NOPTS_VALUE) position -= is->ic->start_time;
        m_lastPosition = position < 0 ? 0 : position;
        return m_lastPosition;
    }
    int64_t GetDuration() override { return m_player->duration_us.load(); }
    int GetVideoWidth() override { return m_player->video_width.load(); }
    int GetVideoHeight() override { return m_player->video_height.load(); }

    void SetVolume(int volume) override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        if (VideoState* is = m_player->video_state)
            is->audio_volume = std::clamp(volume, 0, SDL_MIX_MAXVOLUME);
    }
    void SetMute(int mute) override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        if (VideoState* is = m_player->video_state) is->muted = mute ? 1 : 0;
    }
    void Pause() override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        if (VideoState* is = m_player->video_state; is && !is->paused) m_player->toggle_pause(is);
    }
    void Resume() override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        if (!is) return;
        if (is->paused) m_player->toggle_pause(is);
        is->step = 0;
    }
    bool IsPaused() override {
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        return is && is->paused;
    }
    void SetWindowSize(int width, int height) override {
        m_player->window_width = width;
        m_player->window_height = height;
        m_player->size_pending = 1;
        m_player->refresh_requested = 1;
    }
    void SetRepeatFile(int repeat) override { m_player->repeat_file = repeat; }
    void ReadMetadata() override { m_player->ReadMetadata(); }

    void SetAfterPresent(KivoOverlayCallback callback, void* user) override {
        m_callback = callback;
        m_user = user;
        m_player->callback_user_data = this;
        m_player->after_present_callback = callback ? &KivoRealEngine::AfterPresent : nullptr;
    }

  private:
    // On the engine's drawing thread.
    static const EngineOverlay* AfterPresent(void* self, zvNativeWindow window) {
        auto* engine = static_cast<KivoRealEngine*>(self);
        const KivoOverlay* overlay =
            engine->m_callback ? engine->m_callback(engine->m_user, window) : nullptr;
        if (!overlay) return nullptr;
        engine->m_overlay.rgba = overlay->rgba;
        engine->m_overlay.width = overlay->width;
        engine->m_overlay.height = overlay->height;
        engine->m_overlay.pitch = overlay->pitch;
        engine->m_overlay.version = overlay->version;
        return &engine->m_overlay;
    }

    std::unique_ptr<zaZIDazoVezovoz> m_player;
    int64_t m_lastPosition = 0;
    bool m_closed = false;
    // Set before the hook is installed and read on the drawing thread only after that.
    KivoOverlayCallback m_callback = nullptr;
    void* m_user = nullptr;
    EngineOverlay m_overlay;
};

}  // namespace

KivoEngineServices KivoRealEngineServices() {
    KivoEngineServices services;
    services.create = [] { return std::unique_ptr<IKivoEngine>(new KivoRealEngine); };
    services.global_init = [] { return zaZIDazoVezovoz::GlobalInit(nullptr); };
    services.global_uninit = [] { return zaZIDazoVezovoz::GlobalUninit(); };
    services.init_sdl = [] { return zaZIDazoVezovoz::InitSDL(); };
    services.audio_device_channels = [](const std::string& device) {
        return zaZIDazoVezovoz::GetAudioDeviceChannels(device.c_str());
    };
    services.mark_startup_complete = [] { startup_complete = 1; };
    return services;
}
