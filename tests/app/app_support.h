// The application's test host: the toolkit started once per test process, a stand-in player
// whose every call is recorded, and the document with its view and frame in a private home.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/KivoEngine.h"
#include "app/KivoHistory.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/MainFrm.h"
#include "common/test_support.h"

namespace apptest {

using Values = std::initializer_list<std::pair<const char*, const char*>>;

// What the stand-in player was asked to do, and what it answers.
struct FakeState {
    bool openResult = true;
    int64_t duration = 100 * 1000000LL;
    int width = 320, height = 240;
    int64_t position = 0;
    bool seekPending = false;
    uint32_t nextGeneration = 1;

    int created = 0, opens = 0, stops = 0, closes = 0, destroyed = 0;
    std::wstring openedPath;
    int playType = -1;
    KivoEngineSetup setup;
    std::vector<int64_t> seeks;
    std::vector<int> volumes;
    int mute = -1, repeat = 0, paused = 0, metadataReads = 0;
    KivoOverlayCallback callback = nullptr;
    void* callbackUser = nullptr;
    uint32_t generation = 0;

    int toggles = 0, fillMode = 0;
    std::vector<std::wstring> subtitles;
    // The clock the panel reads; NaN while stale (the pending seek then counts).
    bool clockState = true;
    double clock = 0;
    int64_t seekPosition = 0;
    bool previewEnabled = true;
    std::vector<int64_t> previews;
    // ---- the menu and view commands' calls ----
    std::vector<std::wstring> audioTracks;
    std::vector<double> relativeSeeks;
    float subtitleDelay = 0, domeFov = 180, domeDirection = 0;
    // ---- the document's commands ----
    std::wstring subtitleFont = L"Arial";
    int subtitleSize = 0, fontCalls = 0, sizeCalls = 0;
    int valign = 0, halign = 2, marginV = 0;
    bool subtitleStream = false;  // the file has an open subtitle stream
    int subtitleDisable = 0;
    int externalSubtitle = 0;
    bool subtitleFile = false;  // an external subtitle file is loaded
    int rotation = 0, vflip = 0, hflip = 0, zoom = 100;
    float aspectWidth = 0, aspectHeight = 0;
    int audioTrack = 0, audioDriver = -1;
    std::string audioDevice;
    int audioOutputs = 0, reopens = 0, filterRebuilds = 0;
    // ---- end of the command calls ----
};

class FakeEngine : public IKivoEngine {
  public:
    explicit FakeEngine(std::shared_ptr<FakeState> s) : s_(std::move(s)) { s_->created++; }
    ~FakeEngine() override { s_->destroyed++; }
    void Configure(const KivoEngineSetup& setup) override {
        s_->setup = setup;
        // A new player starts with its own picture and subtitle state.
        s_->rotation = s_->vflip = s_->hflip = 0;
        s_->zoom = 100;
        s_->valign = setup.subtitle_valign;
        s_->halign = setup.subtitle_halign >= 1 && setup.subtitle_halign <= 3 ? setup.subtitle_halign : 2;
        s_->marginV = 0;
        s_->aspectWidth = setup.aspect_width;
        s_->aspectHeight = setup.aspect_height;
    }
    bool OpenFile(const std::wstring& path, int playType) override {
        s_->opens++;
        s_->openedPath = path;
        s_->playType = playType;
        open_ = s_->openResult;
        if (open_) s_->generation = s_->nextGeneration++;
        return open_;
    }
    void Stop() override { s_->stops++; }
    void Close() override {
        s_->closes++;
        open_ = false;
    }
    bool HasOpenFile() override { return open_; }
    uint32_t GetGeneration() override { return s_->generation; }
    void SeekTo(int64_t us) override { s_->seeks.push_back(us); }
    bool IsSeekPending() override { return s_->seekPending; }
    int64_t GetPosition() override { return s_->position; }
    int64_t GetDuration() override { return s_->duration; }
    int GetVideoWidth() override { return s_->width; }
    int GetVideoHeight() override { return s_->height; }
    void SetVolume(int v) override { s_->volumes.push_back(v); }
    void SetMute(int m) override { s_->mute = m; }
    void Pause() override { s_->paused = 1; }
    void Resume() override { s_->paused = 0; }
    bool IsPaused() override { return s_->paused != 0; }
    void SetWindowSize(int, int) override {}
    void SetRepeatFile(int r) override { s_->repeat = r; }
    void ReadMetadata() override { s_->metadataReads++; }
    // ---- the menu and view commands' calls ----
    std::vector<std::wstring> GetAudioTrackNames() override { return open_ ? s_->audioTracks : std::vector<std::wstring>{}; }
    void SeekRelative(double seconds) override { s_->relativeSeeks.push_back(seconds); }
    float GetSubtitleDelay() override { return s_->subtitleDelay; }
    void SetSubtitleDelay(float seconds) override { s_->subtitleDelay = seconds; }
    float GetDomeFov() override { return s_->domeFov; }
    void SetDomeFov(float degrees) override { s_->domeFov = degrees; }
    float GetDomeDirection() override { return s_->domeDirection; }
    void SetDomeDirection(float degrees) override { s_->domeDirection = degrees; }
    // ---- the document's commands ----
    void SetSubtitleFont(const std::wstring& file, int size) override {
        s_->subtitleFont = file;
        s_->subtitleSize = size;
        s_->fontCalls++;
    }
    void SetSubtitleSize(int size) override {
        s_->subtitleSize = size;
        s_->sizeCalls++;
    }
    int GetSubtitleVAlign() override { return s_->valign; }
    void SetSubtitleVAlign(int v) override { s_->valign = v; }
    int GetSubtitleHAlign() override { return s_->halign; }
    void SetSubtitleHAlign(int v) override { s_->halign = v; }
    int GetSubtitleMarginV() override { return s_->marginV; }
    void SetSubtitleMarginV(int v) override { s_->marginV = v; }
    bool IsEmbeddedSubtitleShown() override { return !s_->subtitleDisable && open_ && s_->subtitleStream; }
    void EnableEmbeddedSubtitle(int on) override { s_->subtitleDisable = !on; }
    int GetExternalSubtitle() override { return s_->externalSubtitle; }
    bool HasExternalSubtitle() override { return s_->externalSubtitle && s_->subtitleFile; }
    void EnableExternalSubtitle(int on) override { s_->externalSubtitle = on; }
    int GetRotation() override { return s_->rotation; }
    void SetRotation(int d) override { s_->rotation = d; }
    int GetVFlip() override { return s_->vflip; }
    void SetVFlip(int on) override { s_->vflip = on; }
    int GetHFlip() override { return s_->hflip; }
    void SetHFlip(int on) override { s_->hflip = on; }
    int GetZoom() override { return s_->zoom; }
    void SetZoom(int p) override { s_->zoom = p; }
    void SetAspectOverride(float w, float h) override {
        s_->aspectWidth = w;
        s_->aspectHeight = h;
    }
    int GetAudioTrackCount() override { return open_ ? static_cast<int>(s_->audioTracks.size()) : 0; }
    int GetAudioTrack() override { return s_->audioTrack; }
    void SelectAudioTrack(int index) override {
        const int count = GetAudioTrackCount();
        if (count <= 0) return;
        s_->audioTrack = std::clamp(index, 0, count - 1);
        s_->reopens++;
    }
    void SetAudioOutput(int driver, const std::string& device) override {
        if (driver >= 0) s_->audioDriver = driver;
        if (!device.empty()) s_->audioDevice = device;
        s_->audioOutputs++;
    }
    void RequestAudioReopen() override {
        s_->reopens++;
        s_->filterRebuilds++;
    }
    void RequestAudioFilterRebuild() override { s_->filterRebuilds++; }
    // ---- end of the command calls ----
    void SetAfterPresent(KivoOverlayCallback cb, void* user) override {
        s_->callback = cb;
        s_->callbackUser = user;
    }
    void TogglePause() override {
        s_->toggles++;
        s_->paused = !s_->paused;
    }
    void LoadSubtitleFile(const std::wstring& path) override { s_->subtitles.push_back(path); }
    void SetFillMode(int mode) override { s_->fillMode = mode; }
    int GetFillMode() override { return s_->fillMode; }
    KivoEngineClock ReadClock() override {
        KivoEngineClock c;
        c.hasState = open_ && s_->clockState;
        c.clock = s_->clock;
        c.seekPosition = s_->seekPosition;
        return c;
    }
    bool IsPreviewEnabled() override { return s_->previewEnabled; }
    void ShowPreview(int64_t us) override { s_->previews.push_back(us); }
    bool GetPreviewPicture(KivoPreviewPicture* out) override {
        if (!out || s_->previews.empty()) return false;
        // A flat picture whose grey level says which call made it.
        out->width = 240;
        out->height = s_->height * 240 / std::max(1, s_->width);
        out->stride = out->width * 4;
        out->bgra.assign(static_cast<std::size_t>(out->stride) * out->height,
                         static_cast<uint8_t>(s_->previews.size() * 40 % 256));
        out->target = s_->previews.back();
        out->serial = s_->previews.size();
        return true;
    }
    KivoPreviewLayout GetPreviewLayout() override {
        KivoPreviewLayout l;
        l.height = s_->width > 0 ? s_->height * 240 / s_->width : 135;
        l.labelBottom = s_->width > 0 ? l.height - 10 : 80;
        return l;
    }
    std::wstring GetPreviewLabel(int64_t us) override { return std::to_wstring(us / 1000000); }

  private:
    std::shared_ptr<FakeState> s_;
    bool open_ = false;
};

// Writes a registry file with the given Setting and Control values before anything reads it.
void WriteSettings(const kptest::TempHome& home, Values setting, Values control = {});

// Delivers the application messages and toolkit calls waiting on this thread.
void Pump();
// Runs the toolkit's events (also inside a modal dialog's loop) for `ms`, or until `done` holds.
void PumpFor(int ms, const std::function<bool()>& done = nullptr);

// The pixel size of a dialog template with this display's dialog font (the title bar's 338 and
// the control panel's 310 set where the view lies).
wxSize TemplatePixelSize(uint32_t id);
// The pixel rectangles of a dialog template's controls, in template order, with that font.
std::vector<wxRect> TemplateControlRects(uint32_t id);

// The document, its view and frame, a history store and the stand-in player, all in a private
// home folder.
class DocHost {
  public:
    explicit DocHost(Values setting = {}, Values control = {});
    ~DocHost();

    // A file below the home folder (contents do not matter to the stand-in player).
    std::wstring File(const std::string& name, const std::string& bytes = "media");

    kptest::TempHome home;
    std::shared_ptr<FakeState> fake = std::make_shared<FakeState>();
    CKivoHistoryStore store;
    std::unique_ptr<CKivoDocManager> manager;
    CKivoPlayerDoc* doc = nullptr;
    CKivoPlayerView* view = nullptr;
    CMainFrame* frame = nullptr;
};

}  // namespace apptest
