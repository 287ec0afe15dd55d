// The control panel's sliders in the real program: a click on the volume track, a click and a drag
// on the seek track, the thumb following the file, and the seek preview while the pointer hovers.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <chrono>
#include <thread>

#include "platform/gui/resource_dialog.h"
#include "app/controls/KivoSliderCtrl.h"
#include "frame_program.h"

using namespace frametest;

namespace {

class FrameSliderTest : public FrameProgramFixture {
  protected:
    wxRect Seek() const { return InPanel(places_, places_.panel.seek); }
    wxRect Volume() const { return InPanel(places_, places_.panel.volume); }
    // The frame point of a value along a slider's track (its 15-pixel margins left out).
    static wxPoint Along(const wxRect& slider, double share) {
        return wxPoint(slider.x + 15 + static_cast<int>((slider.width - 30) * share), slider.y + slider.height / 2);
    }
    // The middle column of the red thumb or level bar's end, -1 when none shows.
    static int RedColumn(const Shot& s, bool levelEnd = false) {
        int first = -1, last = -1;
        for (int x = 0; x < s.width; ++x)
            if (s.Is(x, s.height / 2, 255, 0, 0, 40)) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) return -1;
        return levelEnd ? last : (first + last) / 2;
    }
    // The thumb's middle column for a seek value, as the slider draws it.
    int ThumbColumn(int value) const {
        const KivoSliderGeometry g = KivoSliderLayout(wxRect(wxPoint(0, 0), Seek().GetSize()), 0, 10000, value, 0);
        return g.thumb.x + g.thumb.width / 2;
    }
    // The whole seconds the time text shows ("00:00:ss / 00:00:dd"): the candidate whose drawing
    // with the panel's font matches the pixels best.
    static int ReadSeconds(const Shot& text, int duration) {
        const auto t = plat::LoadDialog(310);
        int best = -1;
        double bestDiff = 1e18;
        for (int s = 0; s <= duration; ++s) {
            wxBitmap bitmap(text.width, text.height, 24);
            {
                wxMemoryDC dc(bitmap);
                dc.SetBackground(wxBrush(wxColour(60, 60, 60)));
                dc.Clear();
                dc.SetFont(plat::gui::DialogFont(*t));
                dc.SetTextForeground(*wxWHITE);
                const wxString label = wxString::Format("00:00:%02d / 00:00:%02d", s, duration);
                const wxSize e = dc.GetTextExtent(label);
                dc.DrawText(label, (text.width - e.x) / 2, (text.height - e.y) / 2);
            }
            const wxImage image = bitmap.ConvertToImage();
            double diff = 0;
            for (int i = 0; i < text.width * text.height * 3; ++i) diff += std::abs(image.GetData()[i] - text.rgb[i]);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = s;
            }
        }
        return best;
    }
};

TEST_F(FrameSliderTest, AClickAQuarterAlongTheVolumeTrackStores32) {
    FrameProgram p({clip_});
    StartPlaying(p);
    // The panel shows the document's volume (50) before the click.
    ASSERT_TRUE(kptest::PollUntil([&] { return RedColumn(p.Capture(Volume()), true) > 0; }, 5000));
    const wxPoint at = Along(Volume(), 0.25);
    p.Click(at.x, at.y);
    EXPECT_TRUE(p.RegistryHas("\"Volume\"=\"32\"", 3000)) << p.Registry();
    // The level bar ends there.
    int end = -1;
    EXPECT_TRUE(kptest::PollUntil([&] { return std::abs((end = Volume().x + RedColumn(p.Capture(Volume()), true)) - at.x) <= 2; },
                                  3000))
        << end - at.x;
}

TEST_F(FrameSliderTest, SeekClickAndDragReachTheirShareOfTheDuration) {
    FrameProgram p({clip_});
    StartPlaying(p);
    // The thumb follows the file.
    int start = -1;
    ASSERT_TRUE(kptest::PollUntil([&] { return (start = RedColumn(p.Capture(Seek()))) >= 0; }, 5000));
    EXPECT_TRUE(kptest::PollUntil([&] { return RedColumn(p.Capture(Seek())) > start + 3; }, 6000));

    // A click at half the track, then a pause there: the time text reads half the duration.
    const wxRect play = InPanel(places_, places_.panel.play);
    const wxRect time = InPanel(places_, places_.panel.time);
    const wxPoint half = Along(Seek(), 0.5);
    p.Click(half.x, half.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.Click(play.x + play.width / 2, play.y + play.height / 2);
    int shown = -1;
    EXPECT_TRUE(kptest::PollUntil([&] { return std::abs((shown = ReadSeconds(p.Capture(time), 20)) - 10) <= 1; }, 5000))
        << shown;
    EXPECT_NEAR(RedColumn(p.Capture(Seek())), ThumbColumn(5000), (Seek().width - 30) / 20 + 1);  // one second

    // Playing again, a drag released 80 % along the track.
    p.Click(play.x + play.width / 2, play.y + play.height / 2);
    p.Drag(half, Along(Seek(), 0.8), 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.Click(play.x + play.width / 2, play.y + play.height / 2);
    EXPECT_TRUE(kptest::PollUntil([&] { return std::abs((shown = ReadSeconds(p.Capture(time), 20)) - 16) <= 1; }, 5000))
        << shown;
    EXPECT_NEAR(RedColumn(p.Capture(Seek())), ThumbColumn(8000), (Seek().width - 30) / 20 + 1);

    // Stop: the slider goes back to the start.
    const wxRect stop = InPanel(places_, places_.panel.stop);
    p.Click(stop.x + stop.width / 2, stop.y + stop.height / 2);
    EXPECT_TRUE(kptest::PollUntil([&] { return std::abs(RedColumn(p.Capture(Seek())) - ThumbColumn(0)) <= 2; }, 3000));
    // Nothing plays: the slider is disabled and a click on it moves nothing.
    p.Click(half.x, half.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(std::abs(RedColumn(p.Capture(Seek())) - ThumbColumn(0)), 2);
}

TEST_F(FrameSliderTest, HoverShowsThePictureOfThatTimeAndLeavingHidesIt) {
    FrameProgram p({clip_});
    StartPlaying(p);
    // The clip's picture at 5 s, at the preview's size.
    const std::string reference = p.Home() + "/ref.rgb";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -ss 5 -i '" + clip_ +
                           "' -frames:v 1 -vf scale=240:135 -f rawvideo -pix_fmt rgb24 '" + reference + "'")
                              .c_str()),
              0);
    const std::string ref = kptest::ReadFileBytes(reference);
    ASSERT_EQ(ref.size(), 240u * 135u * 3u);

    const wxPoint at = Along(Seek(), 0.25);
    p.PointerTo(at.x - 3, at.y);
    p.PointerTo(at.x, at.y);
    Window popup = 0;
    ASSERT_TRUE(kptest::PollUntil([&] { return (popup = p.FindPopup()) != 0; }, 5000));
    // Centred on the pointer, 135 + 50 above the slider's middle.
    const wxRect g = p.Geometry();
    int x = 0, y = 0, w = 0, h = 0;
    kptest::X11Probe probe;
    // It follows every move: the last one places it.
    EXPECT_TRUE(kptest::PollUntil([&] { return probe.WindowRect(popup, x, y, w, h) && x == g.x + at.x - 120; }, 3000))
        << x - g.x - at.x;
    EXPECT_EQ(y, g.y + Seek().y + Seek().height / 2 - 185);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 135);
    // Its own pixels show the picture of 5 s: the mean colour of most cells matches.
    const auto matches = [&] {
        const Shot s = p.CaptureWindow(popup, wxRect(0, 0, 240, 135));
        int good = 0, cells = 0;
        for (int cy = 0; cy < 5; ++cy)
            for (int cx = 0; cx < 8; ++cx, ++cells) {
                double diff = 0;
                for (int c = 0; c < 3; ++c) {
                    double a = 0, b = 0;
                    int n = 0;
                    for (int yy = cy * 27 + 7; yy < cy * 27 + 20; ++yy)
                        for (int xx = cx * 30 + 8; xx < cx * 30 + 22; ++xx, ++n) {
                            a += s.At(xx, yy)[c];
                            b += static_cast<uint8_t>(ref[(static_cast<std::size_t>(yy) * 240 + xx) * 3 + c]);
                        }
                    diff += std::abs(a - b) / n;
                }
                good += diff < 60;
            }
        return good >= cells * 3 / 4;
    };
    EXPECT_TRUE(kptest::PollUntil(matches, 5000));
    // Leaving the slider hides it.
    p.PointerTo(places_.frame.view.x + 50, places_.frame.view.y + 50);
    EXPECT_TRUE(kptest::PollUntil([&] { return p.FindPopup() == 0; }, 3000));
}

}  // namespace
