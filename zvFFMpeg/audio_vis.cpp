/*
 * Draws recent audio either as one waveform per channel or as a picture with a
 * channel-against-channel trace and two groups of spectrum bars. Samples enter through
 * VisSampleRing::append, and both drawing functions ask vis_start_index where in the ring to begin
 * reading. The spectrum path then windows and transforms the samples, groups the bins into bands,
 * and eases each bar towards its new height. Those heights are shared by the whole process and
 * guarded by a lock. If the transform cannot be set up, the frame is switched to waveform mode and
 * the caller is told by a false result.
 */
#include "zvFFMpeg/audio_vis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// These words go into the locked texture unconverted, so its pixel format has to match their
// channel order.
constexpr uint32_t kBackground = 0xFF000000;
constexpr uint32_t kFrame = 0xFF003300;
constexpr uint32_t kCross = 0xFF005500;
constexpr uint32_t kSquares = 0xFF002200;
constexpr uint32_t kTrace = 0xFF00FF00;
constexpr uint32_t kBottom = 0xFF003366;
constexpr uint32_t kGroup1 = 0xFF2244FF;
constexpr uint32_t kGroup2 = 0xFF44AAFF;

// At least 1, because the result is used as a divisor and as a loop step; a zero would divide by
// zero or never advance.
int Channels(const AudioVisFrame& f) {
    return std::max(1, f.channels);
}

}  // namespace

// Zeros make a read before the first append look like silence.
VisSampleRing::VisSampleRing() : samples_(new std::atomic<int16_t>[kSampleRingSize]) {
    for (int i = 0; i < kSampleRingSize; ++i) samples_[i].store(0, std::memory_order_relaxed);
}

// Copies in runs that stop at the end of the ring: 25 samples arriving 10 short of the end fill
// those 10 places, then 15 at the front, and the index ends at 15. The index is loaded and stored
// separately, so there may be just one writer at a time. Samples are atomic because a reader may
// look at places while they are overwritten.
void VisSampleRing::append(const int16_t* samples, int count) {
    int idx = index_.load(std::memory_order_relaxed);
    while (count > 0) {
        const int len = std::min(kSampleRingSize - idx, count);
        for (int k = 0; k < len; ++k) samples_[idx + k].store(samples[k], std::memory_order_relaxed);
        samples += len;
        idx += len;
        // The index must wrap right here; left at the ring size, the next run would have length 0
        // and the loop would not end.
        if (idx >= kSampleRingSize) idx = 0;
        count -= len;
    }
    // Published last and with release order, so a reader that acquires this index also sees the
    // samples before it.
    index_.store(idx, std::memory_order_release);
}

VisRdft::~VisRdft() {
    reset();
}

// Can be called repeatedly, since the FFmpeg calls accept null and leave null behind. Setting bits
// to 0 makes vis_draw_spectrum build everything again.
void VisRdft::reset() {
    av_tx_uninit(&ctx);
    fn = nullptr;
    av_freep(&real);
    av_freep(&complex_out);
    bits = 0;
}

// Points outside the canvas are dropped here, so line drawing needs no clipping of its own. The
// pitch counts pixels, not bytes.
void put_pixel(const VisCanvas& c, int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    c.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.pitch) + static_cast<std::size_t>(x)] =
        colour;
}

// Bresenham's line with both ends included, in any direction; dy is kept negative so one error
// term serves both axes. From (0,0) to (2,1) it plots (0,0), (1,1), (2,1).
void draw_line(const VisCanvas& c, int x0, int y0, int x1, int y1, uint32_t colour) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        put_pixel(c, x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Taken once before both tests, since the first one changes err; a step may move on both
        // axes.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void draw_rect(const VisCanvas& c, int x, int y, int w, int h, uint32_t colour) {
    const int x2 = x + w - 1, y2 = y + h - 1;
    draw_line(c, x, y, x2, y, colour);
    draw_line(c, x, y2, x2, y2, colour);
    draw_line(c, x, y, x, y2, colour);
    draw_line(c, x2, y, x2, y2, colour);
}

void fill_rect(const VisCanvas& c, int x, int y, int w, int h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(c.width, x + w), y1 = std::min(c.height, y + h);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = c.pixels + static_cast<std::size_t>(yy) * static_cast<std::size_t>(c.pitch);
        // For a rectangle wholly beside the canvas x1 can be less than x0; the max turns that into
        // an empty range instead of a reversed one.
        std::fill(row + x0, row + std::max(x0, x1), colour);
    }
}

// The remainder of a negative number is negative in C++, so -3 becomes the ring size minus 3.
// Callers can therefore step backwards past the start.
int sample_index_wrap(int64_t index) {
    int64_t r = index % kSampleRingSize;
    if (r < 0) r += kSampleRingSize;
    return static_cast<int>(r);
}

// Bins spread evenly from 0 to half the sample rate. At 48000 Hz with 2048 bins, 1000 Hz gives
// 85.3 and rounds to 85. The result may equal bin_count, which is valid as an end but not as an
// index.
int freq_to_bin(double hz, int sample_rate, int bin_count) {
    const double nyquist = sample_rate * 0.5;
    if (!(nyquist > 0)) return 0;
    const double f = std::min(nyquist, std::max(0.0, hz));
    const int bin = static_cast<int>(f * bin_count / nyquist + 0.5);
    return std::clamp(bin, 0, bin_count);
}

// Band k covers bins[k] up to but not including bins[k + 1], with edges at equal ratios from 20 Hz
// to the top. At 48000 Hz with 2048 bins the top is 14000 Hz, bin 1195. Asking for at least
// kVisBands + 1 there gives each band a bin of its own when bin_count allows it.
void build_band_bins(int bins[kVisBands + 1], int sample_rate, int bin_count) {
    const double nyquist = sample_rate * 0.5;
    const double top = std::min(0.9 * nyquist, 14000.0);
    const int topBin = std::min(std::max(freq_to_bin(top, sample_rate, bin_count), kVisBands + 1), bin_count);
    for (int i = 0; i <= kVisBands; ++i) {
        const double f = 20.0 * std::pow(top / 20.0, static_cast<double>(i) / kVisBands);
        bins[i] = std::min(topBin, std::max(1, freq_to_bin(f, sample_rate, bin_count)));
    }
    // Low edges often round to the same bin. This pass pushes them up, so 2, 2, 2, 3 becomes 2, 3,
    // 4, 5; the cap can create new ties at the top, which the downward pass then spreads, turning
    // 4, 5, 5 into 3, 4, 5.
    for (int j = 1; j <= kVisBands; ++j) {
        if (bins[j - 1] >= bins[j]) bins[j] = bins[j - 1] + 1;
        bins[j] = std::min(bins[j], topBin);
    }
    for (int j = kVisBands - 1; j >= 0; --j) {
        if (bins[j] >= bins[j + 1]) bins[j] = bins[j + 1] - 1;
        bins[j] = std::max(bins[j], 1);
    }
    bins[0] = 1;
    bins[kVisBands] = topBin;
}

// Gives a bar height between 0 and about nine tenths of maximum, from the mean power of bins first
// to end - 1. Bin 0 is skipped because it holds the constant offset, with the half-rate value
// packed into its imaginary part.
int band_level(const AVComplexFloat* spectrum, int first, int end, int bin_count, int sample_rate,
               int maximum) {
    first = std::max(first, 1);
    if (first >= end) return 0;
    double power = 0;
    for (int k = first; k < end; ++k)
        power += double(spectrum[k].re) * spectrum[k].re + double(spectrum[k].im) * spectrum[k].im;
    // The mean keeps a wide band from standing taller merely because it has more bins; the second
    // division offsets the unscaled transform's length.
    power = power / (end - first) / (2.0 * bin_count);
    // About -85 dB. Even with the largest weight, 16 dB, this stays under the -40 dB where bars
    // begin, so leaving early does not change the result.
    if (power < 3e-9) return 0;
    const double centre = (first + end) * 0.5 * (sample_rate * 0.5) / bin_count;
    // Lifts high bands, which usually carry less power. A centre of 580 Hz gets 0 dB; 10000 Hz
    // gets the capped 2 plus three steps of 2, so 8 dB.
    double weight = std::clamp(6.0 * std::log10((centre + 120.0) / 700.0), -6.0, 2.0);
    for (double edge : {4000.0, 8000.0, 9000.0, 11000.0})
        if (centre > edge) weight += 2;
    for (double edge : {12000.0, 15000.0})
        if (centre > edge) weight += 3;
    const double db = 10.0 * std::log10(power + 1e-20) + weight;
    if (db < -60) return 0;
    // Maps -40..0 dB to 0..1 and bends it so quiet bands stay low. At -20 dB and a maximum of 100
    // this is 0.33, giving a height of 30.
    const double v = std::pow(std::clamp((db + 40.0) / 40.0, 0.0, 1.0), 1.6);
    return static_cast<int>(maximum * v * 0.9 + 0.5);
}

// Picks the largest size for which the ring holds two windows per channel, then clamps it to
// 512..4096 samples, that is 256..2048 bins.
int vis_rdft_bits(int channels) {
    channels = std::max(1, channels);
    int bits = 1;
    for (int k = 1; k < 30; ++k) {
        if ((int64_t{1} << (k + 1)) <= kSampleRingSize / channels) bits = k;
    }
    return std::clamp(bits, 9, 12);
}

// Hold the lock inside the returned object while using its levels; players share them.
VisBandLevels& band_levels() {
    // Never destroyed: a player may still draw while the process exits.
    static VisBandLevels* levels = new VisBandLevels();
    return *levels;
}

// Estimates which samples are being heard and returns a ring index to read from. With 2 channels,
// 8192 unwritten bytes are 2048 frames; 10000 µs since the callback at 48000 Hz takes off 480,
// leaving 1568. A width of 800 adds 1600, so reading starts 3168 frames, or 6336 samples, behind
// the write index. While paused the last answer is repeated, which freezes the picture.
int vis_start_index(const AudioVisFrame& f, int bin_count) {
    const int channels = Channels(f);
    if (f.paused) return *f.last_start;
    const int needed = f.show_mode == 1 ? f.rect.w : 2 * bin_count;
    int64_t delay = f.unwritten_bytes / (2 * channels);
    if (f.audio_callback_time != 0) delay -= (f.now - f.audio_callback_time) * f.sample_rate / 1000000;
    // The lower bound keeps a full window of already written frames ahead of the start, even when
    // the clock has overtaken the buffer estimate.
    delay = std::max<int64_t>(delay + 2 * needed, needed);
    int start = sample_index_wrap(f.ring->write_index() - delay * channels);
    // Looks back through up to 1000 samples for a sign change between frames 4 and 5, preferring
    // the largest fall across 9 frames. Starting each picture at a similar point of the wave keeps
    // it from jittering; without a crossing, as in silence, the estimated start stands.
    if (f.show_mode == 1) {
        int best = INT_MIN;
        int chosen = -1;
        for (int i = 0; i < 1000; i += channels) {
            const int idx = sample_index_wrap(int64_t{start} - i);
            const int a = f.ring->at(idx);
            const int b = f.ring->at(sample_index_wrap(int64_t{idx} + 9 * channels));
            const int c = f.ring->at(sample_index_wrap(int64_t{idx} + 4 * channels));
            const int d = f.ring->at(sample_index_wrap(int64_t{idx} + 5 * channels));
            const int score = a - b;
            if (score > best && ((c < 0) != (d < 0))) {
                best = score;
                chosen = idx;
            }
        }
        if (chosen >= 0) start = chosen;
    }
    *f.last_start = start;
    return start;
}

void vis_draw_waves(SDL_Renderer* renderer, const AudioVisFrame& f) {
    const int channels = Channels(f);
    // The bin count plays no part in waveform mode, where the window is as long as the rectangle
    // is wide.
    const int start = vis_start_index(f, 0);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    const int h = f.rect.h / channels;
    const int h2 = h * 9 / 20;
    for (int ch = 0; ch < channels; ++ch) {
        // Samples are interleaved, so starting at offset ch and stepping by the channel count
        // stays within one channel.
        int i = sample_index_wrap(int64_t{start} + ch);
        const int y1 = f.rect.y + ch * h + h / 2;
        for (int x = 0; x < f.rect.w; ++x) {
            // The 9/20 height leaves a margin: with h = 100, full scale reaches 45 of the 50
            // pixels on either side. Positive samples go down the screen.
            const int y = (f.ring->at(i) * h2) >> 15;
            if (y < 0) {
                SDL_Rect r{f.rect.x + x, y1 + y, 1, -y};
                SDL_RenderFillRect(renderer, &r);
            } else if (y > 0) {
                SDL_Rect r{f.rect.x + x, y1, 1, y};
                SDL_RenderFillRect(renderer, &r);
            }
            i = sample_index_wrap(int64_t{i} + channels);
        }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
    for (int ch = 1; ch < channels; ++ch) {
        SDL_Rect r{f.rect.x, f.rect.y + ch * h, f.rect.w, 1};
        SDL_RenderFillRect(renderer, &r);
    }
}

// Needs a lockable texture of at least the rectangle's size. On false nothing was drawn and
// show_mode is already 1, so the caller can go on with vis_draw_waves.
bool vis_draw_spectrum(SDL_Renderer* renderer, SDL_Texture* texture, AudioVisFrame& f, VisRdft& rdft) {
    const int channels = Channels(f);
    const int bits = vis_rdft_bits(channels);
    const int bin_count = 1 << (bits - 1);
    const int start = vis_start_index(f, bin_count);
    const int shown = std::min(channels, 2);

    // The buffers and plan survive between frames and are rebuilt when the size changes or no plan
    // exists.
    if (rdft.bits != bits || !rdft.ctx) {
        rdft.reset();
        rdft.bits = bits;
        rdft.real =
            static_cast<float*>(av_malloc_array(static_cast<std::size_t>(bin_count) * 4, sizeof(float)));
        // A real transform of 2 * bin_count samples writes bin_count + 1 values, hence the extra
        // room. FFmpeg's allocator provides the alignment its transforms expect.
        rdft.complex_out = static_cast<AVComplexFloat*>(
            av_malloc_array(static_cast<std::size_t>(bin_count + 1) * 2, sizeof(AVComplexFloat)));
        const float scale = 1.0f;
        if (!rdft.real || !rdft.complex_out ||
            av_tx_init(&rdft.ctx, &rdft.fn, AV_TX_FLOAT_RDFT, 0, 1 << bits, &scale, 0) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Failed to allocate buffers for RDFT, switching to waves display\n");
            rdft.reset();
            f.show_mode = 1;
            return false;
        }
    }

    for (int c = 0; c < shown; ++c) {
        float* in = rdft.real + 2 * bin_count * c;
        AVComplexFloat* out = rdft.complex_out + bin_count * c;
        int i = sample_index_wrap(int64_t{start} + c);
        for (int x = 0; x < 2 * bin_count; ++x) {
            const double w = double(x - bin_count) / bin_count;
            // A parabolic window, 0 at the left edge and 1 in the middle, fades the ends so the
            // cut does not smear energy across bins.
            in[x] = static_cast<float>(f.ring->at(i) / 32768.0 * (1 - w * w));
            i = sample_index_wrap(int64_t{i} + channels);
        }
        rdft.fn(rdft.ctx, out, in, sizeof(float));
        // For the first channel, out[bin_count] is also slot 0 of the second channel's output. Its
        // value has to be moved before the next pass overwrites it, so the channels must be
        // transformed in order.
        out[0].im = out[bin_count].re;
        out[bin_count].re = 0;
    }

    void* raw = nullptr;
    int pitchBytes = 0;
    if (SDL_LockTexture(texture, nullptr, &raw, &pitchBytes) == 0) {
        const int W = f.rect.w, H = f.rect.h;
        VisCanvas cv{static_cast<uint32_t*>(raw), pitchBytes / 4, W, H};
        // Locked texture memory need not hold the previous picture, so each pixel is painted
        // again.
        fill_rect(cv, 0, 0, W, H, kBackground);
        // The outer square is larger than the short side: at 640 by 480, R is 288 and the top edge
        // lies at -48, where it is clipped.
        const int cx = W / 2, cy = H / 2, R = std::min(W, H) * 60 / 100;
        draw_rect(cv, 0, 0, W, H, kFrame);
        draw_line(cv, cx, 0, cx, H - 1, kCross);
        draw_line(cv, 0, cy, W - 1, cy, kCross);
        draw_rect(cv, cx - R, cy - R, 2 * R, 2 * R, kSquares);
        draw_rect(cv, cx - R / 2, cy - R / 2, R, R, kSquares);

        const int points = std::clamp(3 * W, 2, 2048);
        // First channel across, second channel upwards; mono plots against itself and gives a
        // diagonal. Half scale, 16384, lands on the inner square.
        auto point = [&](int j, int& x, int& y) {
            const int jy = channels >= 2 ? sample_index_wrap(int64_t{j} + 1) : j;
            x = cx + f.ring->at(j) * R / 32768;
            y = cy - f.ring->at(jy) * R / 32768;
        };
        int j = start, px, py;
        point(j, px, py);
        for (int k = 1; k < points; ++k) {
            j = sample_index_wrap(int64_t{j} + channels);
            int nx, ny;
            point(j, nx, ny);
            draw_line(cv, px, py, nx, ny, kTrace);
            px = nx;
            py = ny;
        }
        draw_line(cv, 0, H - 1, W - 1, H - 1, kBottom);
        draw_line(cv, cx, H - 1 - H / 5, cx, H - 1, kBottom);

        const int N = std::max(1, cx / kVisBands);
        const int barWidth = std::max(1, N - 1);
        // Centres a group in its half. In a very narrow window this can be negative, which
        // fill_rect clips.
        const int x0 = (cx - kVisBands * N) / 2;
        int bins[kVisBands + 1];
        build_band_bins(bins, f.sample_rate, bin_count);
        VisBandLevels& bl = band_levels();
        std::lock_guard<std::mutex> g(bl.lock);
        for (int group = 0; group < 2; ++group) {
            // With one channel both groups show the same spectrum.
            const AVComplexFloat* spectrum = rdft.complex_out + bin_count * (shown >= 2 ? group : 0);
            const int gx = x0 + group * cx;
            const uint32_t colour = group == 0 ? kGroup1 : kGroup2;
            for (int k = 0; k < kVisBands; ++k) {
                const int level = band_level(spectrum, bins[k], bins[k + 1], bin_count, f.sample_rate, H / 5);
                double& old = bl.levels[static_cast<std::size_t>(group)][static_cast<std::size_t>(k)];
                // Bars rise quickly and fall slowly: from 0 towards 100 they go 45, 69.75; from
                // 100 towards 0 they go 90, 81. The fraction is kept, so rounding for display does
                // not stall the fall.
                old += (level - old) * (level > old ? 0.45 : 0.1);
                const int u = static_cast<int>(old + 0.5);
                if (u > 0) fill_rect(cv, gx + k * N, H - 1 - u, barWidth, u, colour);
            }
        }
        SDL_UnlockTexture(texture);
    }
    // Runs even if the lock failed, so the texture's earlier content is shown instead; unlocking
    // first is what hands new pixels to the renderer.
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    return true;
}
