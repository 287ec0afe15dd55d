// The playback engine behind the document's player interface.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "app/KivoEngine.h"
#include "platform/text.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"
#include "zvFFMpeg/zvGLRenderer.h"

namespace {

// Adapts one player object to the document's interface. Most methods forward directly; the others
// convert text or structures, or read player fields themselves. Fields reached through the
// player's video state are read under its state_mutex, while the picture queue has a mutex of its
// own. The object also owns the OpenGL renderer state and the overlay record that the drawing
// thread hands back to the player.
class KivoRealEngine : public IKivoEngine {
  public:
    KivoRealEngine() : m_player(zaZIDazoVezovoz::Create()) {}
    ~KivoRealEngine() override {
        // The hook carries a pointer to this object, so it is taken out before anything is torn
        // down. Closing comes next, and the renderer's objects are released last.
        m_player->SetAfterPresentCallback(nullptr, nullptr);
        Close();
        // The document makes the view's context current before a drawing player goes.
        if (m_player->gl_render) m_gl.ReleaseGLRenderer();
    }

    void Configure(const KivoEngineSetup& s) override {
        zaZIDazoVezovoz& p = *m_player;
        // Options of this kind are only ever switched on here: a zero in the setup makes no call
        // and leaves the player as it was created.
        if (s.gl_render) p.EnableGLRender();
        p.SetSdlPresent(s.sdl_present);
        p.SetParentWnd(s.parent_hwnd);
        p.SetHardwareDecoding(s.hw_decode);
        p.SetEventWnd(s.event_hwnd);
        p.subtitle_font = s.subtitle_font;
        p.subtitle_font_size = s.subtitle_font_size;
        p.subtitle_valign = s.subtitle_valign;
        // A value outside 1 to 3, such as the setup's default 0, leaves the player's own alignment
        // in place.
        if (s.subtitle_halign >= 1 && s.subtitle_halign <= 3) p.subtitle_halign = s.subtitle_halign;
        // The subtitle fields above are written directly rather than through setters, so this
        // update has to follow them.
        p.UpdateSubtitleFilter();
        p.video_filters_dirty = 1;
        if (s.auto_subtitle) p.EnableAutoSubtitle();
        // With audio_reopen at 0, the driver and device name in the setup are ignored.
        if (s.audio_reopen) p.SetAudioOutput(s.audio_driver, s.audio_device_name.c_str());
        p.player_name = s.player_name;
        p.SetPreviewEnabled(s.preview_enabled);
        if (s.audio_only) p.SetAudioOnly();
        p.start_paused = s.start_paused;
        p.SetAspectOverride(s.aspect_width, s.aspect_height);
    }

    bool OpenFile(const std::wstring& path, int playType) override {
        // The path is stored before the open starts, and the pointer that the open returns is
        // reduced to success or failure.
        m_player->media_path = path;
        return m_player->OpenFile(path, playType) != nullptr;
    }
    void Stop() override { m_player->Stop(); }
    void Close() override {
        // The player is closed once at most. The destructor calls this again after an explicit
        // Close, and the flag, set before the player's own call, makes that second call return at
        // once.
        if (m_closed) return;
        m_closed = true;
        m_player->Close();
    }
    // The pointer is only compared with null and not followed, so the atomic load is enough
    // without the state lock.
    bool HasOpenFile() override { return m_player->video_state.load() != nullptr; }
    uint32_t GetGeneration() override { return m_player->generation.load(); }

    void SeekTo(int64_t microseconds) override { m_player->SeekTo(microseconds); }
    bool IsSeekPending() override {
        // The lock covers both the null test and the read behind it, so the two see the same
        // state. Without an open file the answer is false.
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        return is && is->seek_request;
    }
    int64_t GetPosition() override { return m_player->GetPosition(); }
    int64_t GetDuration() override { return m_player->GetDuration(); }
    int GetVideoWidth() override { return m_player->GetVideoWidth(); }
    int GetVideoHeight() override { return m_player->GetVideoHeight(); }

    void SetVolume(int volume) override { m_player->SetVolume(volume); }
    void SetMute(int mute) override { m_player->SetMute(mute); }
    void Pause() override { m_player->Pause(); }
    void Resume() override { m_player->Resume(); }
    bool IsPaused() override { return m_player->IsPaused() != 0; }
    void SetWindowSize(int width, int height) override { m_player->SetWindowSize(width, height); }
    void SetRepeatFile(int repeat) override { m_player->SetRepeatFile(repeat); }
    void ReadMetadata() override { m_player->ReadMetadata(); }
    std::wstring GetOpenError() override { return plat::Utf8ToWide(m_player->GetOpenError()); }

    void TogglePause() override { m_player->TogglePause(); }
    void LoadSubtitleFile(const std::wstring& path) override { m_player->LoadSubtitleFile(path); }
    void SetFillMode(int mode) override { m_player->SetFillMode(mode); }
    int GetFillMode() override { return m_player->fill_mode.load(); }
    KivoEngineClock ReadClock() override {
        KivoEngineClock c;
        // Clock and seek target are read under one lock and so belong together. Without a state
        // the defaults go back, with hasState false.
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        if (!is) return c;
        c.hasState = true;
        c.clock = m_player->get_master_clock(is);
        c.seekPosition = is->seek_position;
        return c;
    }
    bool IsPreviewEnabled() override { return m_player->preview_enabled != 0; }
    void ShowPreview(int64_t microseconds) override { m_player->ShowPreview(microseconds); }
    bool GetPreviewPicture(KivoPreviewPicture* out) override {
        zvPreviewPicture picture;
        // A null target is refused before the player is asked, and on failure the caller's picture
        // stays untouched.
        if (!out || !m_player->GetPreviewPicture(&picture)) return false;
        // The pixel buffer is moved, not copied; the local picture is discarded anyway.
        out->bgra = std::move(picture.bgra);
        out->width = picture.width;
        out->height = picture.height;
        out->stride = picture.stride;
        out->target = picture.target_us;
        out->serial = picture.serial;
        return true;
    }
    KivoPreviewLayout GetPreviewLayout() override {
        const zvPreviewLayout l =
            zaZIDazoVezovoz::PreviewLayout(m_player->GetVideoWidth(), m_player->GetVideoHeight());
        // The values are matched by position, so their order must follow the field order of
        // KivoPreviewLayout. Swapping two numbers of the same type would still compile.
        return KivoPreviewLayout{l.width, l.height, l.label_color, l.label_x, l.label_bottom};
    }
    std::wstring GetPreviewLabel(int64_t microseconds) override {
        return zaZIDazoVezovoz::PreviewTimeLabel(microseconds);
    }
    // ---- used by the menu and view commands ----
    std::vector<std::wstring> GetAudioTrackNames() override {
        // Through the player's locked getter: the track list belongs to the read thread's open.
        std::vector<std::wstring> names;
        // The order is kept, so a name's index here is its index in the player's list.
        // GetAudioTrackCount counts the same list.
        for (const std::string& name : m_player->GetAudioTrackNames()) names.push_back(plat::Utf8ToWide(name));
        return names;
    }
    void SeekRelative(double seconds) override { m_player->SeekRelative(seconds); }
    // The delay and the two dome values are single atomics, read and written without the state
    // lock. Two of them changed in a row may therefore be seen one at a time by another thread.
    float GetSubtitleDelay() override { return m_player->subtitle_delay.load(); }
    void SetSubtitleDelay(float seconds) override { m_player->subtitle_delay.store(seconds); }
    float GetDomeFov() override { return m_player->dome_fov.load(); }
    void SetDomeFov(float degrees) override { m_player->dome_fov.store(degrees); }
    float GetDomeDirection() override { return m_player->dome_direction.load(); }
    void SetDomeDirection(float degrees) override { m_player->dome_direction.store(degrees); }
    // ---- the document's commands ----
    void SetSubtitleFont(const std::wstring& fontFile, int size) override { m_player->SetSubtitleFont(fontFile, size); }
    void SetSubtitleSize(int size) override { m_player->SetSubtitleSize(size); }
    int GetSubtitleVAlign() override { return m_player->GetSubtitleVAlign(); }
    void SetSubtitleVAlign(int value) override { m_player->SetSubtitleVAlign(value); }
    int GetSubtitleHAlign() override { return m_player->GetSubtitleHAlign(); }
    void SetSubtitleHAlign(int value) override { m_player->SetSubtitleHAlign(value); }
    int GetSubtitleMarginV() override { return m_player->GetSubtitleMarginV(); }
    void SetSubtitleMarginV(int value) override { m_player->SetSubtitleMarginV(value); }
    bool IsEmbeddedSubtitleShown() override { return m_player->HasSubtitleStream() != 0; }
    void EnableEmbeddedSubtitle(int on) override { m_player->EnableEmbeddedSubtitle(on); }
    int GetExternalSubtitle() override { return m_player->external_subtitle.load(); }
    bool HasExternalSubtitle() override { return m_player->HasExternalSubtitle() != 0; }
    void EnableExternalSubtitle(int on) override { m_player->EnableExternalSubtitle(on); }
    int GetRotation() override { return m_player->GetRotation(); }
    void SetRotation(int degrees) override { m_player->SetRotation(degrees); }
    int GetVFlip() override { return m_player->GetVFlip(); }
    void SetVFlip(int on) override { m_player->SetVFlip(on); }
    int GetHFlip() override { return m_player->GetHFlip(); }
    void SetHFlip(int on) override { m_player->SetHFlip(on); }
    int GetZoom() override { return m_player->GetZoom(); }
    void SetZoom(int percent) override { m_player->SetZoom(percent); }
    void SetAspectOverride(float width, float height) override { m_player->SetAspectOverride(width, height); }
    int GetAudioTrackCount() override { return static_cast<int>(m_player->GetAudioTrackNames().size()); }
    int GetAudioTrack() override { return m_player->GetAudioTrack(); }
    void SelectAudioTrack(int index) override { m_player->SelectAudioTrack(index); }
    void SetAudioOutput(int driver, const std::string& deviceUtf8) override {
        m_player->SetAudioOutput(driver, deviceUtf8.c_str());
    }
    void RequestAudioReopen() override { m_player->RequestAudioReopen(); }
    void RequestAudioFilterRebuild() override { m_player->RequestAudioFilterRebuild(); }
    // ---- end of the command calls ----

    // ---- OpenGL mode, on the view's thread with its context current ----
    int IsGLRender() override { return m_player->gl_render; }
    bool RenderGLFrame() override { return m_gl.RenderGLFrame(m_player->upload_queue); }
    bool HasNewGLPicture() override {
        // This only looks: a waiting picture stays in the queue for RenderGLFrame. The queue's
        // mutex is separate from state_mutex and is not recursive, so code already holding it must
        // not call this.
        std::lock_guard<std::mutex> lock(m_player->upload_queue.mutex);
        return !m_player->upload_queue.frames.empty();
    }
    void ReleaseGLRenderer() override { m_gl.ReleaseGLRenderer(); }
    bool IsGLPictureOpaque() override { return m_gl.IsOpaque(); }
    double GetGLPictureTime() override {
        // NaN stands for an unknown time. It is returned when the renderer has shown no timed
        // picture, and below when the state or its video stream is gone.
        if (m_gl.shown_pts == AV_NOPTS_VALUE) return std::nan("");
        std::lock_guard<std::recursive_mutex> lock(m_player->state_mutex);
        VideoState* is = m_player->video_state;
        AVStream* video = is ? is->video_stream.load() : nullptr;
        // The timestamp counts units of the stream's time base: 450000 at 1/90000 is 5 seconds.
        return video ? static_cast<double>(m_gl.shown_pts) * av_q2d(video->time_base) : std::nan("");
    }

    void SetAfterPresent(KivoOverlayCallback callback, void* user) override {
        // Both members are written before the hook is passed on, because the drawing thread may
        // call AfterPresent as soon as the player has it.
        m_callback = callback;
        m_user = user;
        // The player receives the static adapter with this object as its argument, since its
        // overlay type differs from the document's. A null callback removes the hook.
        m_player->SetAfterPresentCallback(callback ? &KivoRealEngine::AfterPresent : nullptr, this);
    }

  private:
    // On the engine's drawing thread.
    static const EngineOverlay* AfterPresent(void* self, zvNativeWindow window) {
        auto* engine = static_cast<KivoRealEngine*>(self);
        // No callback, or a callback without a picture, results in a null overlay for this
        // present.
        const KivoOverlay* overlay =
            engine->m_callback ? engine->m_callback(engine->m_user, window) : nullptr;
        if (!overlay) return nullptr;
        // Only the pixel pointer is copied, so the callback's buffer has to stay alive after this
        // returns. The record itself is a member for the same reason: a local one would be gone
        // when the player reads it.
        engine->m_overlay.rgba = overlay->rgba;
        engine->m_overlay.width = overlay->width;
        engine->m_overlay.height = overlay->height;
        engine->m_overlay.pitch = overlay->pitch;
        engine->m_overlay.version = overlay->version;
        return &engine->m_overlay;
    }

    // Declared before m_gl and therefore destroyed after it.
    std::unique_ptr<zaZIDazoVezovoz> m_player;
    bool m_closed = false;
    // Set before the hook is installed and read on the drawing thread only after that.
    KivoOverlayCallback m_callback = nullptr;
    void* m_user = nullptr;
    EngineOverlay m_overlay;
    // The OpenGL objects of this player's pictures (view's thread only).
    GLRenderState m_gl;
};

}  // namespace

void KivoSetAudioNormalize(int on) {
    // Any nonzero value is stored as 1.
    zaZIDazoVezovoz::SetNormalize(on ? 1 : 0);
}
int KivoGetAudioNormalize() {
    return zaZIDazoVezovoz::GetNormalize();
}
void KivoSetChannelLayoutMask(uint32_t mask) {
    // The engine holds the mask as a signed number. The casts here and in the getter keep all 32
    // bits, so 0x80000003 is negative inside and comes back unchanged with its top bit set.
    zaZIDazoVezovoz::SetChannelMask(static_cast<int32_t>(mask));
}
uint32_t KivoGetChannelLayoutMask() {
    return static_cast<uint32_t>(zaZIDazoVezovoz::GetChannelMask());
}
int KivoGetAudioDeviceChannels(const std::string& deviceUtf8) {
    return zaZIDazoVezovoz::GetAudioDeviceChannels(deviceUtf8.c_str());
}
void KivoSetDefaultChannelLayout(int channels) {
    zaZIDazoVezovoz::SetDefaultChannelLayout(channels);
}
std::string KivoEngineDeviceName(const std::wstring& name) {
    constexpr std::size_t kDeviceNameBytes = 131;
    std::string utf8 = plat::WideToUtf8(name);
    if (utf8.size() <= kDeviceNameBytes) return utf8;
    // This index is the first byte to be cut off. While it is a UTF-8 continuation byte, the cut
    // moves back to the start of that character. A three-byte character at bytes 130 to 132 is
    // dropped whole, leaving 130 bytes rather than a broken 131.
    std::size_t cut = kDeviceNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
    return utf8;
}

// Fills in all the services with lambdas that capture nothing, so the returned structure can be
// copied and kept freely. No player exists until create is called.
KivoEngineServices KivoRealEngineServices() {
    KivoEngineServices services;
    // Each call makes a new player, owned by the caller; deleting it through the interface works
    // because the interface's destructor is virtual.
    services.create = [] { return std::unique_ptr<IKivoEngine>(new KivoRealEngine); };
    services.global_init = [] { return zaZIDazoVezovoz::GlobalInit(nullptr); };
    services.global_uninit = [] { return zaZIDazoVezovoz::GlobalUninit(); };
    services.init_sdl = [] { return zaZIDazoVezovoz::InitSDL(); };
    services.audio_device_channels = [](const std::string& device) {
        return zaZIDazoVezovoz::GetAudioDeviceChannels(device.c_str());
    };
    // Sets a flag shared by the whole process, not one belonging to a single player.
    services.mark_startup_complete = [] { startup_complete = 1; };
    return services;
}
