// Drawing the sound: waveforms and a spectrum picture (grid, vectorscope and log-frequency bars)
// for players whose show mode is not the video mode.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/tx.h>
}

inline constexpr int kSampleRingSize = 0x80000;
inline constexpr int kVisBands = 62;

// The ring of the newest output samples (interleaved int16). The audio callback appends, the
// display reads: each sample is an atomic, so a frame may mix two callback periods but never
// reads a torn value.
class VisSampleRing {
  public:
    VisSampleRing();
    // Appends `count` samples (update_sample_display).
    void append(const int16_t* samples, int count);
    int16_t at(int index) const {
        return samples_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }
    int write_index() const { return index_.load(std::memory_order_acquire); }

  private:
    std::unique_ptr<std::atomic<int16_t>[]> samples_;
    std::atomic<int> index_{0};
};

// The real FFT of the spectrum picture, made again only when its size changes.
struct VisRdft {
    VisRdft() = default;
    ~VisRdft();
    VisRdft(const VisRdft&) = delete;
    VisRdft& operator=(const VisRdft&) = delete;
    void reset();

    AVTXContext* ctx = nullptr;
    av_tx_fn fn = nullptr;
    int bits = 0;
    float* real = nullptr;           // bin_count * 4 floats
    AVComplexFloat* complex_out = nullptr;  // (bin_count + 1) * 2 values
};

// What one visualisation frame needs of its player.
struct AudioVisFrame {
    int show_mode = 1;  // 1 waves, 2 spectrum; set to 1 when the transform cannot be made
    bool paused = false;
    int sample_rate = 44100;
    int channels = 2;
    int unwritten_bytes = 0;          // audio output bytes not yet handed to the device
    int64_t audio_callback_time = 0;  // microseconds of the last callback, 0 when none
    int64_t now = 0;                  // microseconds, same clock
    const VisSampleRing* ring = nullptr;
    int* last_start = nullptr;  // kept by the player between frames
    SDL_Rect rect{0, 0, 0, 0};  // display rectangle
};

// Pixel operations on a locked 32-bit texture; pixels outside the texture are never written.
struct VisCanvas {
    uint32_t* pixels;
    int pitch;  // in pixels
    int width, height;
};
void put_pixel(const VisCanvas& c, int x, int y, uint32_t colour);
void draw_line(const VisCanvas& c, int x0, int y0, int x1, int y1, uint32_t colour);
void draw_rect(const VisCanvas& c, int x, int y, int w, int h, uint32_t colour);
void fill_rect(const VisCanvas& c, int x, int y, int w, int h, uint32_t colour);

int sample_index_wrap(int64_t index);
int freq_to_bin(double hz, int sample_rate, int bin_count);
void build_band_bins(int bins[kVisBands + 1], int sample_rate, int bin_count);
int band_level(const AVComplexFloat* spectrum, int first, int end, int bin_count, int sample_rate, int maximum);
// Transform size in bits for a channel count (9..12).
int vis_rdft_bits(int channels);

// The smoothed bar heights of both groups, shared by all players and kept across files.
struct VisBandLevels {
    std::mutex lock;
    std::array<std::array<double, kVisBands>, 2> levels{};
};
VisBandLevels& band_levels();

// Start index of the samples to draw (trigger search in waves mode); stores it as the last start.
int vis_start_index(const AudioVisFrame& f, int bin_count);

// Waves mode: filled rectangles in the renderer's current target.
void vis_draw_waves(SDL_Renderer* renderer, const AudioVisFrame& f);
// Spectrum mode into a streaming ARGB8888 texture of the display size, then copied over the
// render target. Returns false (and sets show_mode to 1) when the transform cannot be made.
bool vis_draw_spectrum(SDL_Renderer* renderer, SDL_Texture* texture, AudioVisFrame& f, VisRdft& rdft);
