// Bookmarks, play sections, Subtitle > Open and the display ratio as a user meets them: the real
// program on the test's X server, driven by keys through XTest, its picture read back from the
// server and its database read with SQLite.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/zvSqliteDB.h"
#include "frame_program.h"

namespace {

using frametest::FrameProgram;
using frametest::Shot;

constexpr int kFps = 25;
// The clip's frame number is coded in a band along its bottom: 4 bits in each of red, green and
// blue, each level 16 apart, so the colour conversions on the way to the screen cannot change it.
constexpr int kBandTop = 192, kClipW = 320, kClipH = 240;

// 40 s of the test picture with the coded band and a tone; a key frame every 5 frames, so a
// seek lands close to its target.
std::string CountedClip() {
    return frametest::Clip(
        "counted40.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i nullsrc=size=320x48:rate=25 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000 -filter_complex "
        "\"[1:v]geq=r='mod(N,16)*16+8':g='mod(floor(N/16),16)*16+8':b='mod(floor(N/256),16)*16+8'[b];"
        "[0:v][b]overlay=0:192:shortest=1,format=yuv420p[v]\" -map \"[v]\" -map 2:a -t 40 -c:v libx264 "
        "-preset ultrafast -g 5 -c:a aac");
}

// 30 s of one flat colour (4:3) with a tone.
std::string FlatClip() {
    return frametest::Clip("flat2050c0.mp4",
                           "-f lavfi -i color=c=0x2050c0:size=320x240:rate=25 -f lavfi "
                           "-i sine=frequency=440:sample_rate=48000 -t 30 -c:v libx264 -preset ultrafast "
                           "-pix_fmt yuv420p -c:a aac -shortest");
}

constexpr const char* kOpened = "OnOpenDocument of (";

// Rows of a query on the program's database, every field as text.
std::vector<std::vector<std::wstring>> Rows(const FrameProgram& p, const std::wstring& sql) {
    std::vector<std::vector<std::wstring>> rows;
    zvSqliteDB db;
    if (!db.Open(plat::FromFsPath(p.Home() + "/Documents/KivoPlayer/KivoPlayer.dat"))) return rows;
    db.Execute(sql, {}, [&](int, int columns, zvSqliteField* fields, void*) {
        std::vector<std::wstring> row;
        for (int i = 0; i < columns; ++i) row.push_back(fields[i].ToText().value_or(L""));
        rows.push_back(row);
        return 1;
    });
    db.Close();
    return rows;
}

class DocHistoryProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
    }

    // Starts the program on a clip and waits until it plays; the pointer rests on the picture,
    // which then takes the keys.
    void Start(FrameProgram& p) {
        ASSERT_TRUE(p.Ready());
        ASSERT_TRUE(p.LogHas("CKivoPlayerDoc::PlayMovie - Finish", 20000));
        const wxRect g = p.Geometry();
        places_ = frametest::PlacesFor(g.width, g.height);
        const wxRect view = places_.frame.view;
        // A 4:3 picture fitted into the view, centred.
        int w = view.height * 4 / 3, h = view.height;
        if (w > view.width) {
            w = view.width;
            h = view.width * 3 / 4;
        }
        picture_ = wxRect(view.x + (view.width - w) / 2, view.y + (view.height - h) / 2, w, h);
        p.Click(picture_.x + picture_.width / 2, picture_.y + picture_.height / 3);
        ::usleep(300 * 1000);
    }

    // The frame number the band shows now, -1 when the band holds no code.
    int FrameNumber(FrameProgram& p, Shot* shot = nullptr) {
        const Shot s = p.Capture(picture_);
        if (shot) *shot = s;
        const int y = (kBandTop + 24) * s.height / kClipH;
        int sum[3] = {0, 0, 0}, n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int x = s.width / 2 - 10; x <= s.width / 2 + 10; ++x, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += s.At(x, y + dy)[c];
        int code = 0;
        for (int c = 2; c >= 0; --c) {
            const double level = (static_cast<double>(sum[c]) / n - 8) / 16;
            const int rounded = static_cast<int>(level + 0.5);
            if (level < -0.4 || level > 15.4 || std::abs(level - rounded) > 0.35) return -1;
            code = code * 16 + rounded;
        }
        return code;
    }

    // Waits until the picture shows at least that frame.
    bool ReachFrame(FrameProgram& p, int frame, int timeoutMs) {
        return kptest::PollUntil([&] { return FrameNumber(p) >= frame; }, timeoutMs, 50);
    }

    // The menu windows up now: viewable override-redirect windows other than the frame, by height.
    std::vector<int> MenuWindows(FrameProgram& p) {
        std::vector<int> heights;
        kptest::X11Probe probe;
        probe.FindTopLevel([&](Window w, const XWindowAttributes& a) {
            if (w != p.window() && a.override_redirect) heights.push_back(a.height);
            return false;
        });
        return heights;
    }
    // Opens the Menu button's menu and waits until it is up; the next keys go to it.
    bool OpenMenu(FrameProgram& p) {
        const std::size_t before = MenuWindows(p).size();
        const wxRect menu = frametest::InTitle(places_, places_.title.menu);
        p.Click(menu.x + menu.width / 2, menu.y + menu.height / 2);
        return kptest::PollUntil([&] { return MenuWindows(p).size() > before; }, 10000);
    }
    // Keys to the open menu. A letter or Right opens a sub-menu: the next key waits until it is up.
    bool MenuKeys(FrameProgram& p, const std::vector<KeySym> & keys) {
        for (KeySym k : keys) {
            const std::size_t before = MenuWindows(p).size();
            p.Key(k);
            const bool opens = k == XK_Right || (k >= XK_a && k <= XK_z);
            if (opens && !kptest::PollUntil([&] { return MenuWindows(p).size() > before; }, 10000)) return false;
        }
        return true;
    }
    // From the Menu button along `path`, then Right: the height of the sub-menu that opens, 0 when
    // none opens (an empty one); the menus are closed again.
    int ListedHeight(FrameProgram& p, const std::vector<KeySym>& path) {
        if (!OpenMenu(p) || !MenuKeys(p, path)) return -1;
        const std::size_t before = MenuWindows(p).size();
        p.Key(XK_Right);
        int height = 0;
        kptest::PollUntil(
            [&] {
                const std::vector<int> now = MenuWindows(p);
                if (now.size() > before) height = now.back();
                return height != 0;
            },
            3000);
        for (int i = 0; i < 4 && !MenuWindows(p).empty(); ++i) p.Key(XK_Escape);
        return MenusClosed(p) ? height : -1;
    }
    // Waits until no menu is up.
    bool MenusClosed(FrameProgram& p) {
        return kptest::PollUntil([&] { return MenuWindows(p).empty(); }, 10000);
    }
    // A dialog: waited for, the pointer on it, then `keys` and Enter until it closes (keys that
    // came while it was still being set up may have been lost; `keys` must bear repeating).
    bool AnswerDialog(FrameProgram& p, const std::string& title, const std::function<void()>& keys) {
        Window dialog = 0;
        if (!kptest::PollUntil([&] { return (dialog = p.FindNamed(title)) != 0; }, 10000)) return false;
        int x = 0, y = 0, w = 0, h = 0;
        kptest::X11Probe probe;
        probe.WindowRect(dialog, x, y, w, h);
        p.PointerTo(x + w / 2, y + 4, true);
        for (int tries = 0; tries < 5; ++tries) {
            if (keys) keys();
            p.Key(XK_Return);
            if (kptest::PollUntil([&] { return p.FindNamed(title) == 0; }, 5000)) return true;
        }
        return false;
    }

    frametest::FramePlaces places_;
    wxRect picture_;
};

// Mean difference of the test picture above the band between the screen and frame n of the clip.
double DifferenceFromFrame(const std::string& clip, int n, const Shot& shot) {
    const std::string cmd = "ffmpeg -nostdin -v error -i '" + clip + "' -vf \"select=eq(n\\," + std::to_string(n) +
                            ")\" -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return 255;
    std::vector<uint8_t> frame(static_cast<std::size_t>(kClipW) * kClipH * 3);
    const std::size_t got = std::fread(frame.data(), 1, frame.size(), pipe);
    ::pclose(pipe);
    if (got != frame.size()) return 255;
    double sum = 0;
    int count = 0;
    for (int y = 4; y < kBandTop - 4; y += 2)
        for (int x = 4; x < kClipW - 4; x += 2) {
            const uint8_t* a = &frame[(static_cast<std::size_t>(y) * kClipW + x) * 3];
            const uint8_t* b = shot.At(x * shot.width / kClipW, y * shot.height / kClipH);
            for (int c = 0; c < 3; ++c) sum += std::abs(a[c] - b[c]);
            count += 3;
        }
    return sum / count;
}

TEST_F(DocHistoryProgram, BookmarkByKeysPlaysAtTheMarkAndDeleteRemovesIt) {
    const std::string clip = CountedClip();
    ASSERT_FALSE(clip.empty());
    FrameProgram p({clip});
    Start(p);
    ASSERT_TRUE(ReachFrame(p, 6 * kFps, 20000));

    // R asks for the name with the file and the second proposed; Enter takes it.
    p.Key(XK_r);
    ASSERT_TRUE(AnswerDialog(p, "Input the name of bookmark", nullptr));
    const std::string file = clip.substr(clip.rfind('/') + 1), folder = clip.substr(0, clip.rfind('/'));
    std::vector<std::vector<std::wstring>> rows;
    ASSERT_TRUE(kptest::PollUntil(
        [&] { return !(rows = Rows(p, L"select bookmarkName, filename, path, markpos from bookmark;")).empty(); },
        5000));
    ASSERT_EQ(rows.size(), 1u);
    // Whole seconds of the position (which may lag the picture on the screen by a frame or two).
    const int mark = std::stoi(rows[0][3]);
    EXPECT_GE(mark, 5);
    EXPECT_LE(mark, 12);
    EXPECT_EQ(rows[0][0], plat::Utf8ToWide(file + " - " + std::to_string(mark)));
    EXPECT_EQ(rows[0][1], plat::Utf8ToWide(file));
    EXPECT_EQ(rows[0][2], plat::Utf8ToWide(folder));

    // Later on, Open > Bookmarks > the mark > Play by keys from the Menu button.
    ASSERT_TRUE(ReachFrame(p, (mark + 5) * kFps, 20000));
    const int opens = FrameProgram::Count(p.Log(), kOpened);
    ASSERT_TRUE(OpenMenu(p));
    ASSERT_TRUE(MenuKeys(p, {XK_o, XK_Down, XK_Down, XK_Right}));
    const int listed = MenuWindows(p).back();  // the Bookmarks menu with its one row
    ASSERT_TRUE(MenuKeys(p, {XK_Right, XK_Return}));
    ASSERT_TRUE(kptest::PollUntil([&] { return FrameProgram::Count(p.Log(), kOpened) == opens + 1; }, 10000));
    // The picture is the clip's own frame at the mark (a little later: it plays on).
    int shown = -1;
    double difference = 255;
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            Shot shot;
            shown = FrameNumber(p, &shot);
            if (shown < mark * kFps || shown > (mark + 3) * kFps) return false;
            difference = DifferenceFromFrame(clip, shown, shot);
            return difference < 24;
        },
        10000, 100))
        << "frame " << shown << ", difference " << difference;

    // Delete (the row's second item) removes the row, and the menu stops listing it.
    ASSERT_TRUE(MenusClosed(p));
    ASSERT_TRUE(OpenMenu(p));
    ASSERT_TRUE(MenuKeys(p, {XK_o, XK_Down, XK_Down, XK_Right, XK_Right, XK_Down, XK_Return}));
    EXPECT_TRUE(kptest::PollUntil([&] { return Rows(p, L"select idx from bookmark;").empty(); }, 5000));
    ASSERT_TRUE(MenusClosed(p));
    EXPECT_LT(ListedHeight(p, {XK_o, XK_Down, XK_Down}), listed);
}

TEST_F(DocHistoryProgram, SectionKeysHoldThePictureInTheRangeAndSaveSectionStoresMicroseconds) {
    const std::string clip = CountedClip();
    ASSERT_FALSE(clip.empty());
    FrameProgram p({clip});
    Start(p);
    ASSERT_TRUE(ReachFrame(p, 2 * kFps, 20000));
    p.Key(XK_bracketleft);
    const int shownAtStart = FrameNumber(p);
    ASSERT_GE(shownAtStart, 2 * kFps);
    ::usleep(2000 * 1000);  // the section's length
    p.Key(XK_bracketright);  // which seeks back to the start

    // Control > Section > Save Section by keys; Enter takes the proposed name. The row holds the
    // range in microseconds: from a little after the frame shown at '[', about 2 s long.
    ASSERT_TRUE(OpenMenu(p));
    ASSERT_TRUE(MenuKeys(p, {XK_c, XK_Down, XK_Down, XK_Down, XK_Down, XK_Down, XK_Right, XK_Down, XK_Down,
                             XK_Down, XK_Down, XK_Down, XK_Return}));
    ASSERT_TRUE(AnswerDialog(p, "Input the section name", nullptr));
    std::vector<std::vector<std::wstring>> rows;
    ASSERT_TRUE(kptest::PollUntil(
        [&] { return !(rows = Rows(p, L"select startpos, endpos, filename from playsection;")).empty(); }, 5000));
    const long long startUs = std::stoll(rows[0][0]), endUs = std::stoll(rows[0][1]);
    EXPECT_NEAR(static_cast<double>(startUs), shownAtStart * 1e6 / kFps, 1e6);
    EXPECT_GE(endUs - startUs, 1500000);
    EXPECT_LE(endUs - startUs, 4000000);
    EXPECT_EQ(rows[0][2], plat::Utf8ToWide(clip.substr(clip.rfind('/') + 1)));
    const int start = static_cast<int>(startUs * kFps / 1000000), end = static_cast<int>(endUs * kFps / 1000000);

    // For 6 s the picture stays inside the range (a seek lands on a key frame up to 5 frames early;
    // the end is checked every 10 ms).
    int lowest = 1 << 20, highest = -1, samples = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until) {
        const int n = FrameNumber(p);
        if (n >= 0) {
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
            ++samples;
        }
        ::usleep(100 * 1000);
    }
    EXPECT_GT(samples, 20);
    EXPECT_GE(lowest, start - 6) << "range " << start << ".." << end;
    EXPECT_LE(highest, end + 15) << "range " << start << ".." << end;

    // '\' ends the section: the picture plays past its end.
    p.Key(XK_backslash);
    EXPECT_TRUE(ReachFrame(p, end + 2 * kFps, 10000));

    // Open > Section > the saved one > Delete removes its row, and the menu stops listing it.
    ASSERT_TRUE(OpenMenu(p));
    ASSERT_TRUE(MenuKeys(p, {XK_o, XK_Down, XK_Down, XK_Down, XK_Right}));
    const int listed = MenuWindows(p).back();
    ASSERT_TRUE(MenuKeys(p, {XK_Right, XK_Down, XK_Return}));
    EXPECT_TRUE(kptest::PollUntil([&] { return Rows(p, L"select idx from playsection;").empty(); }, 5000));
    ASSERT_TRUE(MenusClosed(p));
    EXPECT_LT(ListedHeight(p, {XK_o, XK_Down, XK_Down, XK_Down}), listed);
}

TEST_F(DocHistoryProgram, SubtitleOpenBurnsInAFileWithAnAwkwardName) {
    const std::string clip = FlatClip();
    ASSERT_FALSE(clip.empty());
    FrameProgram p({clip});
    // Sorted after the home folder's sub-folders, with or without case.
    const std::string srt = p.Home() + "/zz it's: a, [b]; c.srt";
    {
        FILE* f = std::fopen(srt.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("1\n00:00:00,000 --> 00:10:00,000\nWWWWWWWWWW\n\n", f);
        std::fclose(f);
    }
    Start(p);
    auto whitePixels = [&] {
        const Shot s = p.Capture(wxRect(picture_.x, picture_.y + picture_.height / 2, picture_.width,
                                        picture_.height / 2));
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) n += s.At(x, y)[0] > 200 && s.At(x, y)[1] > 200 && s.At(x, y)[2] > 200;
        return n;
    };
    // The clip's colour shows, and no text is on it yet.
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            const Shot s = p.Capture(picture_);
            return s.Is(s.width / 2, s.height * 3 / 4, 0x20, 0x50, 0xc0, 24);
        },
        10000));
    EXPECT_EQ(whitePixels(), 0);
    p.Key(XK_o, XK_Alt_L);
    // In the chooser: Alt+Home lists the home folder, End takes its last row (the file), Enter
    // opens it. (Typing the path races the chooser's completion, which adds to what is typed.)
    ASSERT_TRUE(AnswerDialog(p, "Open", [&] {
        p.Key(XK_Home, XK_Alt_L);
        p.Key(XK_End);
    }));
    EXPECT_TRUE(kptest::PollUntil([&] { return whitePixels() > 200; }, 10000)) << whitePixels();
}

TEST_F(DocHistoryProgram, RatioSixteenByNineWidensTheFourByThreePicture) {
    const std::string clip = FlatClip();
    ASSERT_FALSE(clip.empty());
    FrameProgram p({clip});
    Start(p);
    // The picture's rectangle: the pixels of the clip's colour in the view.
    auto pictureRatio = [&] {
        const Shot s = p.Capture(places_.frame.view);
        int left = s.width, right = -1, top = s.height, bottom = -1;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (s.Is(x, y, 0x20, 0x50, 0xc0, 24)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right < left ? 0.0 : static_cast<double>(right - left + 1) / (bottom - top + 1);
    };
    EXPECT_TRUE(kptest::PollUntil([&] { return std::abs(pictureRatio() - 4.0 / 3) < 0.03; }, 5000))
        << pictureRatio();
    // Video > Actual Image Ratio > 16:9.
    ASSERT_TRUE(OpenMenu(p));
    ASSERT_TRUE(MenuKeys(p, {XK_v, XK_Right, XK_Down, XK_Down, XK_Return}));
    EXPECT_TRUE(kptest::PollUntil([&] { return std::abs(pictureRatio() - 16.0 / 9) < 0.03; }, 5000))
        << pictureRatio();
}

}  // namespace
