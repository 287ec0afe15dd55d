/*
 * Checks the audio display helpers in two ways. The plain tests feed index, bin, band and pixel
 * functions small inputs and compare exact results. The fixture tests fill a sample ring with a
 * sine or leave it silent, wrap it in a frame description, draw through a software renderer, and
 * read pixels back from the surface behind it. The band levels returned by band_levels() outlive a
 * single draw and a single test, so the spectrum tests zero them before their first draw.
 */
#include "zvFFMpeg/audio_vis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(AudioVisHelpers, WrapBinsAndSizes) {
    // Wrapping must give a non-negative index for negative input too, where a plain % would yield
    // -1 for -1. Exact multiples of the ring size land on 0.
    EXPECT_EQ(sample_index_wrap(-1), kSampleRingSize - 1);
    EXPECT_EQ(sample_index_wrap(kSampleRingSize + 5), 5);
    EXPECT_EQ(sample_index_wrap(-3LL * kSampleRingSize), 0);

    // A bin is the frequency over half the sample rate, times nb, rounded and clamped to 0..nb.
    // For example, 1000 / 22050 * 2048 = 92.9 gives 93, and 30000 Hz at 44100 stops at 2048.
    struct Bin {
        double hz;
        int rate, nb, want;
    } bins[] = {{0, 44100, 2048, 0},        {-50, 44100, 2048, 0},      {22050, 44100, 2048, 2048},
                {30000, 44100, 2048, 2048}, {14000, 44100, 2048, 1300}, {3600, 8000, 2048, 1843},
                {1000, 44100, 2048, 93}};
    for (const auto& b : bins) EXPECT_EQ(freq_to_bin(b.hz, b.rate, b.nb), b.want) << b.hz << " Hz";

    for (int ch : {1, 2, 6, 8}) EXPECT_EQ(vis_rdft_bits(ch), 12) << ch;
    EXPECT_EQ(vis_rdft_bits(0), 12);
    EXPECT_EQ(vis_rdft_bits(1024), 9);  // clamped below

    // There is one more edge than there are bands, as band k runs from edge k up to, but not
    // including, edge k + 1. The top edge 1300 matches 14000 Hz at this rate.
    int b44[kVisBands + 1];
    build_band_bins(b44, 44100, 2048);
    EXPECT_EQ(b44[0], 1);
    EXPECT_EQ(b44[1], 3);
    EXPECT_EQ(b44[2], 4);
    EXPECT_EQ(b44[3], 5);
    EXPECT_EQ(b44[kVisBands], 1300);
    // Strictly rising edges guarantee that each band holds at least one bin, even at the low end.
    for (int k = 0; k < kVisBands; ++k) EXPECT_LT(b44[k], b44[k + 1]) << k;
    int b8[kVisBands + 1];
    build_band_bins(b8, 8000, 2048);
    // At 8000 Hz the top edge drops to the bin of 3600 Hz, since 14000 Hz lies above half the
    // rate.
    EXPECT_EQ(b8[kVisBands], 1843);
}

TEST(AudioVisHelpers, BandLevelOfSilenceAndOfAStrongBin) {
    // A real transform with 2048 bins of spacing has 2049 values, counting both DC and the
    // half-rate bin.
    std::vector<AVComplexFloat> spectrum(2049, AVComplexFloat{0, 0});
    EXPECT_EQ(band_level(spectrum.data(), 10, 20, 2048, 44100, 100), 0);
    spectrum[15] = {500.0f, 0.0f};
    const int loud = band_level(spectrum.data(), 10, 20, 2048, 44100, 100);
    EXPECT_GT(loud, 0);
    EXPECT_LE(loud, 91);                                                  // maximum x 0.9, rounded
    EXPECT_EQ(band_level(spectrum.data(), 20, 20, 2048, 44100, 100), 0);  // empty range
    EXPECT_EQ(band_level(spectrum.data(), 0, 1, 2048, 44100, 100), 0);    // first raised to 1
}

TEST(AudioVisHelpers, PixelOpsStayInside) {
    // The operations below share one buffer of 10 by 8 pixels, indexed y * 10 + x, so later
    // expectations depend on what earlier calls left there.
    std::vector<uint32_t> px(10 * 8, 0);
    VisCanvas c{px.data(), 10, 10, 8};
    draw_line(c, -5, 3, 20, 3, 7);  // clipped horizontal line
    for (int x = 0; x < 10; ++x) EXPECT_EQ(px[3 * 10 + x], 7u);
    draw_line(c, 0, 0, 3, 7, 9);  // both end points are drawn
    EXPECT_EQ(px[0], 9u);
    EXPECT_EQ(px[7 * 10 + 3], 9u);
    // The rectangle would span columns 8 to 12 and rows 6 to 10; only columns 8 to 9 and rows 6 to
    // 7 exist.
    fill_rect(c, 8, 6, 5, 5, 4);  // clipped to the corner
    EXPECT_EQ(px[7 * 10 + 9], 4u);
    fill_rect(c, 0, 0, 0, 5, 1);  // nothing for an empty width
    EXPECT_EQ(px[1], 0u);
    draw_rect(c, 1, 1, 3, 3, 5);
    EXPECT_EQ(px[1 * 10 + 1], 5u);
    EXPECT_EQ(px[3 * 10 + 3], 5u);
    EXPECT_EQ(px[2 * 10 + 2], 0u);  // the inside stays
}

// An offscreen software renderer drawing into a surface we can read back.
class OffscreenRenderer : public ::testing::Test {
  protected:
    static constexpr int W = 640, H = 360;
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, W, H);
        ASSERT_NE(texture_, nullptr);
        // Without blending, texture pixels reach the surface unchanged, which the exact colour
        // comparisons need.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    }
    // Runs even when an assertion in SetUp failed, hence the null checks. The texture goes first
    // because destroying the renderer frees its textures, and the surface goes last because the
    // renderer draws into it.
    void TearDown() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    uint32_t Pixel(int x, int y) const {
        // The pitch counts bytes, so it is divided by the 4 bytes of a pixel. Coordinates are not
        // checked.
        return static_cast<const uint32_t*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
    }
    // Writes the same sine to all channels, interleaved, and appends exactly one ring's worth of
    // values. Any remainder that doesn't make a full set of channels stays zero.
    void FillSine(VisSampleRing& ring, double hz, double amplitude, int rate, int channels) {
        std::vector<int16_t> buf(static_cast<std::size_t>(kSampleRingSize));
        for (int i = 0; i < kSampleRingSize / channels; ++i) {
            const auto v = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate));
            for (int c = 0; c < channels; ++c) buf[static_cast<std::size_t>(i * channels + c)] = v;
        }
        ring.append(buf.data(), static_cast<int>(buf.size()));
    }
    // The result points to the ring and to lastStart_, so the ring must outlive it. Rate and
    // channel count are fixed, and FillSine must be called with the same values.
    AudioVisFrame Frame(const VisSampleRing& ring, int mode) {
        AudioVisFrame f;
        f.show_mode = mode;
        f.sample_rate = 44100;
        f.channels = 2;
        f.ring = &ring;
        f.last_start = &lastStart_;
        f.rect = {0, 0, W, H};
        return f;
    }
    // Height of the tallest run of a colour in each bar column of group 1.
    std::vector<int> BarHeights(uint32_t colour) {
        // Counts matching pixels per column, whether adjacent or not. The result is indexed by x,
        // and the right half stays 0.
        std::vector<int> heights(W, 0);
        for (int x = 0; x < W / 2; ++x)
            for (int y = 0; y < H; ++y)
                if (Pixel(x, y) == colour) ++heights[static_cast<std::size_t>(x)];
        return heights;
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int lastStart_ = 0;
};

TEST_F(OffscreenRenderer, SpectrumOfA1kHzToneShowsItsBand) {
    for (auto& g : band_levels().levels) g.fill(0);
    // The band that holds 1 kHz, and a tone at its centre bin (about 1 kHz) so that the window's
    // leakage into the neighbours stays below the band itself.
    int bins[kVisBands + 1];
    build_band_bins(bins, 44100, 2048);
    const int toneBin = freq_to_bin(1000, 44100, 2048);
    int band = 0;
    while (band < kVisBands - 1 && bins[band + 1] <= toneBin) ++band;
    // The centre lies midway between the band's first and last bin, the upper edge being
    // exclusive. Edges 90 and 96, say, would give bin 92.5, about 996 Hz.
    const double hz = (bins[band] + bins[band + 1] - 1) * 0.5 * 22050.0 / 2048;
    ASSERT_NEAR(hz, 1000, 80);

    VisSampleRing ring;
    FillSine(ring, hz, 0.8, 44100, 2);
    VisRdft rdft;
    AudioVisFrame f = Frame(ring, 2);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(vis_draw_spectrum(renderer_, texture_, f, rdft));
    EXPECT_EQ(rdft.bits, 12);

    const std::vector<int> h = BarHeights(0xFF2244FF);
    // Repeats the bar layout for the left half: N pixels per band, with the leftover width split
    // evenly on both sides, so x0 + k * N is the first column of band k.
    const int cx = W / 2, N = std::max(1, cx / kVisBands), x0 = (cx - kVisBands * N) / 2;
    int bestBand = -1, bestHeight = 0;
    for (int k = 0; k < kVisBands; ++k) {
        const int height = h[static_cast<std::size_t>(x0 + k * N)];
        if (height > bestHeight) {
            bestHeight = height;
            bestBand = k;
        }
    }
    EXPECT_GT(bestHeight, H / 10);
    EXPECT_EQ(bestBand, band);
    // Far bands stay low.
    EXPECT_LT(h[static_cast<std::size_t>(x0 + 60 * N)], bestHeight / 2);
    EXPECT_EQ(Pixel(0, 0), 0xFF003300u);  // the frame
}

TEST_F(OffscreenRenderer, SilenceShowsNoBarsAndBarsDecay) {
    for (auto& g : band_levels().levels) g.fill(0);
    VisSampleRing ring;
    VisRdft rdft;
    AudioVisFrame f = Frame(ring, 2);
    ASSERT_TRUE(vis_draw_spectrum(renderer_, texture_, f, rdft));
    for (int v : BarHeights(0xFF2244FF)) EXPECT_EQ(v, 0);

    // With silent input nothing lifts the level again, so one draw takes 40 to 40 * 0.9 = 36.
    band_levels().levels[0][10] = 40;
    ASSERT_TRUE(vis_draw_spectrum(renderer_, texture_, f, rdft));
    EXPECT_DOUBLE_EQ(band_levels().levels[0][10], 36.0);  // loses a tenth per frame
}

TEST_F(OffscreenRenderer, WavesDrawAroundTheCentreLines) {
    VisSampleRing ring;
    FillSine(ring, 441, 0.9, 44100, 2);
    AudioVisFrame f = Frame(ring, 1);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    vis_draw_waves(renderer_, f);
    // Each channel has its band of H/2; the trace reaches above and below its centre.
    const int h = H / 2, h2 = h * 9 / 20;
    // Here h is 180 and h2 is 81, so rows 50 and 130 are sampled, 40 pixels either side of the
    // first channel's centre at row 90. More than 64 columns must be white in each.
    int above = 0, below = 0;
    for (int x = 0; x < W; ++x) {
        if (Pixel(x, h / 2 - h2 / 2) == 0xFFFFFFFF) ++above;
        if (Pixel(x, h / 2 + h2 / 2) == 0xFFFFFFFF) ++below;
    }
    EXPECT_GT(above, W / 10);
    EXPECT_GT(below, W / 10);
    EXPECT_EQ(Pixel(W / 2, h), 0xFF0000FFu);  // the blue divider between the channels

    // Paused: the stored start is reused as it stands.
    lastStart_ = 1234;
    // The frame holds a pointer to lastStart_, so the value set after Frame() was called is still
    // the one seen.
    f.paused = true;
    EXPECT_EQ(vis_start_index(f, 2048), 1234);
}

}  // namespace
