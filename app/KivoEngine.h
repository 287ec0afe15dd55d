// The document's view of one player. The application drives the playback engine through this
// interface so that the document's logic can be exercised with a stand-in player; the real player
// is adapted in KivoEngineReal.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The picture overlay handed back to the player after each present (premultiplied not required).
struct KivoOverlay {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    uint64_t version = 0;  // changes whenever the pixels change
};
// Called on the player's drawing thread; the result stays valid until the next call.
using KivoOverlayCallback = const KivoOverlay* (*)(void* user_data, unsigned long window);

// The seek preview's latest picture (BGRA rows) and where its time label goes.
struct KivoPreviewPicture {
    std::vector<uint8_t> bgra;
    int width = 0, height = 0, stride = 0;
    int64_t target = 0;   // microseconds
    uint64_t serial = 0;  // goes up with every new picture
};
struct KivoPreviewLayout {
    int width = 240, height = 135;
    uint32_t labelColor = 0xFFFF00;  // 0x00BBGGRR
    int labelX = 120, labelBottom = 125;
};

// The master clock as the control panel reads it: no state while nothing is open; the clock in
// seconds (NaN while stale) and the seek target waiting to be served.
struct KivoEngineClock {
    bool hasState = false;
    double clock = 0;
    int64_t seekPosition = 0;
};

// What PlayMovie configures on a new player before it opens the file.
struct KivoEngineSetup {
    int gl_render = 0;
    int sdl_present = 1;
    unsigned long parent_hwnd = 0;  // the view's native window (0: the player makes its own)
    int hw_decode = 0;
    uintptr_t event_hwnd = 0;  // receiver of the player's application messages
    std::wstring subtitle_font;
    int subtitle_font_size = 30;
    int subtitle_valign = 0;
    int subtitle_halign = 0;  // 1 left, 2 centre, 3 right; 0 (not chosen) keeps the player's 2
    int auto_subtitle = 1;
    int audio_driver = -1;          // <0: keep the player's own
    std::string audio_device_name;  // UTF-8; empty: the driver's default device
    int audio_reopen = 1;
    std::wstring player_name;
    int preview_enabled = 0;
    int audio_only = 0;
    int start_paused = 0;
    // The display aspect chosen in the Ratio menu (0, 0: the file's own).
    float aspect_width = 0, aspect_height = 0;
};

class IKivoEngine {
  public:
    virtual ~IKivoEngine() = default;

    virtual void Configure(const KivoEngineSetup& setup) = 0;
    // Returns once the duration (and for a video the picture size) is known; false when the file
    // cannot be played.
    virtual bool OpenFile(const std::wstring& path, int playType) = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool HasOpenFile() = 0;
    // The open this player's end message carries (0 before an open).
    virtual uint32_t GetGeneration() = 0;

    virtual void SeekTo(int64_t microseconds) = 0;
    // A seek was asked for and the player has not served it yet.
    virtual bool IsSeekPending() = 0;
    virtual int64_t GetPosition() = 0;
    virtual int64_t GetDuration() = 0;
    virtual int GetVideoWidth() = 0;
    virtual int GetVideoHeight() = 0;

    virtual void SetVolume(int volume) = 0;
    virtual void SetMute(int mute) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual bool IsPaused() = 0;
    virtual void SetWindowSize(int width, int height) = 0;
    virtual void SetRepeatFile(int repeat) = 0;
    virtual void ReadMetadata() = 0;
    // Why the last OpenFile failed, in the player's words (empty when it gives none).
    virtual std::wstring GetOpenError() { return {}; }
    virtual void SetAfterPresent(KivoOverlayCallback callback, void* user_data) = 0;

    // Control panel, title bar and frame.
    virtual void TogglePause() = 0;
    virtual void LoadSubtitleFile(const std::wstring& path) = 0;
    virtual void SetFillMode(int mode) = 0;  // 0 fit, 1 crop, 2 stretch
    virtual int GetFillMode() = 0;
    virtual KivoEngineClock ReadClock() = 0;
    virtual bool IsPreviewEnabled() = 0;
    // Decodes the picture at that time for the preview (UI thread).
    virtual void ShowPreview(int64_t microseconds) = 0;
    virtual bool GetPreviewPicture(KivoPreviewPicture* out) = 0;
    virtual KivoPreviewLayout GetPreviewLayout() = 0;
    virtual std::wstring GetPreviewLabel(int64_t microseconds) = 0;
    // ---- used by the menu and view commands ----
    // The names of the file's audio tracks, in stream order (empty without a file).
    virtual std::vector<std::wstring> GetAudioTrackNames() = 0;
    virtual void SeekRelative(double seconds) = 0;
    virtual float GetSubtitleDelay() = 0;
    virtual void SetSubtitleDelay(float seconds) = 0;
    virtual float GetDomeFov() = 0;
    virtual void SetDomeFov(float degrees) = 0;
    virtual float GetDomeDirection() = 0;
    virtual void SetDomeDirection(float degrees) = 0;
    // ---- the document's commands ----
    virtual void SetSubtitleFont(const std::wstring& fontFile, int size) = 0;
    virtual void SetSubtitleSize(int size) = 0;
    virtual int GetSubtitleVAlign() = 0;
    virtual void SetSubtitleVAlign(int value) = 0;  // 0 bottom, 4 top, 8 centre
    virtual int GetSubtitleHAlign() = 0;
    virtual void SetSubtitleHAlign(int value) = 0;  // 1 left, 2 centre, 3 right
    virtual int GetSubtitleMarginV() = 0;
    virtual void SetSubtitleMarginV(int value) = 0;
    // Embedded subtitles are shown: not switched off, a file open and a subtitle stream open.
    virtual bool IsEmbeddedSubtitleShown() = 0;
    virtual void EnableEmbeddedSubtitle(int on) = 0;
    // The external-subtitle switch, and whether it is on with a subtitle file behind it.
    virtual int GetExternalSubtitle() = 0;
    virtual bool HasExternalSubtitle() = 0;
    virtual void EnableExternalSubtitle(int on) = 0;
    virtual int GetRotation() = 0;
    virtual void SetRotation(int degrees) = 0;
    virtual int GetVFlip() = 0;
    virtual void SetVFlip(int on) = 0;
    virtual int GetHFlip() = 0;
    virtual void SetHFlip(int on) = 0;
    virtual int GetZoom() = 0;
    virtual void SetZoom(int percent) = 0;
    // (0, 0): the file's own aspect.
    virtual void SetAspectOverride(float width, float height) = 0;
    virtual int GetAudioTrackCount() = 0;
    virtual int GetAudioTrack() = 0;
    // Clamped to the file's tracks; nothing without an audio track.
    virtual void SelectAudioTrack(int index) = 0;
    // The output for the next audio open (driver < 0 keeps it, an empty name keeps the device).
    virtual void SetAudioOutput(int driver, const std::string& deviceUtf8) = 0;
    // Reopens the audio output and rebuilds its filter.
    virtual void RequestAudioReopen() = 0;
    virtual void RequestAudioFilterRebuild() = 0;
    // ---- end of the command calls ----
    // ---- OpenGL mode: the host's context is current for the last three ----
    // Whether this player hands its pictures to the host's OpenGL drawing.
    virtual int IsGLRender() { return 0; }
    // Binds the program and textures of the newest picture (the last one again when none came);
    // false when the renderer cannot be set up.
    virtual bool RenderGLFrame() { return false; }
    // Whether a picture waits that RenderGLFrame has not taken yet.
    virtual bool HasNewGLPicture() { return false; }
    // Frees the renderer's OpenGL objects now (the player goes after the host's context).
    virtual void ReleaseGLRenderer() {}
    // Whether the picture the renderer holds has no alpha (false while it holds none).
    virtual bool IsGLPictureOpaque() { return false; }
    // The time in seconds of the picture the renderer holds (NaN: none yet).
    virtual double GetGLPictureTime() { return std::nan(""); }
};

// The process-wide side of the engine. Every member may be empty (no engine built in).
struct KivoEngineServices {
    std::function<std::unique_ptr<IKivoEngine>()> create;
    std::function<int()> global_init;
    std::function<int()> global_uninit;
    std::function<int()> init_sdl;
    std::function<int(const std::string& device)> audio_device_channels;
    std::function<void()> mark_startup_complete;
};

// The services of the engine linked into this program (empty members when none is).
KivoEngineServices KivoRealEngineServices();

// Process-wide values of the linked engine, read by every player when it builds its audio filter:
// the loudness normaliser (0 or 1) and the output channel mask in FFmpeg's channel-bit order, bit
// 31 marking a mask chosen by the user (device probing leaves such a mask alone).
void KivoSetAudioNormalize(int on);
int KivoGetAudioNormalize();
void KivoSetChannelLayoutMask(uint32_t mask);
uint32_t KivoGetChannelLayoutMask();
// The output channels of an SDL output device (2 when it is not found), and the engine's default
// mask for that many channels (not marked as the user's).
int KivoGetAudioDeviceChannels(const std::string& deviceUtf8);
void KivoSetDefaultChannelLayout(int channels);
// A device name as the engine takes it: UTF-8, at most 131 bytes, cut on a character boundary.
std::string KivoEngineDeviceName(const std::wstring& name);
