// Files dropped on the real program's main window from another program (XDND), as a file manager
// drops them: the list they make, what plays, the caption, and a subtitle given to the file playing.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "frame_program.h"

using namespace frametest;

namespace {

// Each test starts the program, waits until its play list has been created, drops files at a
// screen position and then watches from outside: the log, the saved play list, the window's name
// or its pixels. The program works in its own time, so results are polled with a timeout instead
// of being read once.
class FrameDropTest : public FrameProgramFixture {
  protected:
    // A copy of the clip under a home's media folder; its full path.
    std::string Copy(FrameProgram& p, const std::string& relative, const std::string& from = "") {
        // An empty source means the fixture's own clip. Missing folders are made first, since
        // copying a file does not create them.
        const fs::path path = fs::path(p.Home()) / "media" / relative;
        fs::create_directories(path.parent_path());
        fs::copy_file(from.empty() ? clip_ : from, path, fs::copy_options::overwrite_existing);
        return path.string();
    }
    // The middle of the view in screen coordinates: the window's position plus the view's place
    // inside it. A window at (100, 50) with a view of (6, 39, 988, 474) gives (600, 326).
    wxPoint OnView(FrameProgram& p) {
        const wxRect g = p.Geometry();
        const wxRect v = places_.frame.view;
        return wxPoint(g.x + v.x + v.width / 2, g.y + v.y + v.height / 2);
    }
    // The text " of (" right after the method's name keeps OnOpenDocument from matching a line of
    // OnOpenDocumentWithoutListUpdate.
    bool Opened(FrameProgram& p, const std::string& how, const std::string& path, int timeoutMs) {
        return p.LogHas(how + " of (" + path + ")", timeoutMs);
    }
};

TEST_F(FrameDropTest, TwoFilesReplaceTheListSortedAndTheFirstPlays) {
    FrameProgram p({});
    ASSERT_TRUE(p.Ready());
    // The space, "#", "%41" and the umlauts must survive the escaping of a dropped file's URI.
    // Decoding twice would turn "%41" into "A" and the path would no longer match.
    const std::string b = Copy(p, "drop/b clip #2 %41 \u00e4\u00f6.mp4"), a = Copy(p, "drop/a clip.mp4");
    // Give the play-list window its second to be made.
    ASSERT_TRUE(p.LogHas("CMainFrame::OnCreate - Create PlayList", 5000));
    // Dropped in the order b, a, so the saved order a, b below can only come from sorting.
    EXPECT_GE(p.DropFiles({b, a}, OnView(p)), 1);
    EXPECT_TRUE(Opened(p, "CKivoPlayerDoc::OnOpenDocumentWithoutListUpdate", a, 10000));
    EXPECT_TRUE(p.LogHas("CKivoPlayerDoc::PlayMovie - Finish", 10000));
    EXPECT_TRUE(kptest::PollUntil([&] { return apptest::SavedPlayList(p.Home()) == std::vector<std::string>{a, b}; },
                                  5000))
        << testing::PrintToString(apptest::SavedPlayList(p.Home()));
    EXPECT_TRUE(kptest::PollUntil([&] { return p.WindowName() == "a clip.mp4"; }, 5000)) << p.WindowName();
}

TEST_F(FrameDropTest, OneFilePlaysAndItsFolderFillsTheList) {
    FrameProgram p({}, "\"ListAddMethod\"=\"1\"\r\n");
    ASSERT_TRUE(p.Ready());
    // The neighbours are copied before the drop, so they are in the folder when it is read. Only
    // two.mp4 is dropped.
    const std::string one = Copy(p, "folder/two.mp4");
    const std::string other = Copy(p, "folder/one.mp4"), third = Copy(p, "folder/three.mkv");
    ASSERT_TRUE(p.LogHas("CMainFrame::OnCreate - Create PlayList", 5000));
    EXPECT_GE(p.DropFiles({one}, OnView(p)), 1);
    // A single file goes through OnOpenDocument, while the drop of two files is logged under
    // OnOpenDocumentWithoutListUpdate.
    EXPECT_TRUE(Opened(p, "CKivoPlayerDoc::OnOpenDocument", one, 10000));
    // The expected order is by name: one.mp4, three.mkv, two.mp4. The file that plays is therefore
    // last in the list, not first.
    EXPECT_TRUE(kptest::PollUntil(
        [&] { return apptest::SavedPlayList(p.Home()) == std::vector<std::string>{other, third, one}; }, 8000))
        << testing::PrintToString(apptest::SavedPlayList(p.Home()));
    EXPECT_TRUE(kptest::PollUntil([&] { return p.WindowName() == "two.mp4"; }, 5000)) << p.WindowName();
}

TEST_F(FrameDropTest, FolderWithACueSheetPlaysTrackOneWithItsCaption) {
    FrameProgram p({});
    ASSERT_TRUE(p.Ready());
    const fs::path album = fs::path(p.Home()) / "media" / "album";
    fs::create_directories(album);
    const std::string wav = Clip("tone20.wav", "-f lavfi -i sine=frequency=330:sample_rate=44100 -t 20");
    ASSERT_FALSE(wav.empty());
    fs::copy_file(wav, album / "album.wav");
    // The temporary stream closes at the end of the statement, so the whole sheet is on disk
    // before the drop. Index times are minutes, seconds and frames: 00:10:00 starts track two at
    // ten seconds, halfway through the tone.
    std::ofstream(album / "album.cue") << "PERFORMER \"Artist\"\nTITLE \"Album\"\nFILE \"album.wav\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    PERFORMER \"ARTIST\"\n"
                                          "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Outro\"\n"
                                          "    INDEX 01 00:10:00\n";
    ASSERT_TRUE(p.LogHas("CMainFrame::OnCreate - Create PlayList", 5000));
    EXPECT_GE(p.DropFiles({album.string()}, OnView(p)), 1);
    // The folder is dropped, but what opens is the audio file named by the sheet.
    EXPECT_TRUE(Opened(p, "CKivoPlayerDoc::OnOpenDocumentWithoutListUpdate", (album / "album.wav").string(), 10000));
    // The track's performer repeats the sheet's: left out.
    EXPECT_TRUE(kptest::PollUntil([&] { return p.WindowName() == "Track 1  - Intro from Artist - Album"; }, 5000))
        << p.WindowName();
}

TEST_F(FrameDropTest, ASubtitleAloneGoesToTheFilePlaying) {
    // A plain blue picture has no white of its own, so white pixels can stand for subtitle text.
    const std::string blue = Clip("blue20.mp4",
                                  "-f lavfi -i color=c=blue:s=640x360:r=25 -f lavfi -i sine=frequency=440 -t 20 "
                                  "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    ASSERT_FALSE(blue.empty());
    // Declared before the program, so the folder is removed only after the program object is gone.
    kptest::TempDir media;
    const std::string video = media.Write("movie.mp4", kptest::ReadFileBytes(blue));
    // The name does not match the video's, so the subtitle cannot be picked up by name when the
    // video opens. Its one line lasts a minute, longer than the 20-second clip, so it is due at
    // whatever moment the capture is taken.
    const std::string subtitle =
        media.Write("other name.srt", "1\n00:00:00,000 --> 00:01:00,000\nWWWWWWWW WWWWWWWW\n\n");
    FrameProgram p({video});
    ASSERT_TRUE(p.Ready());
    ASSERT_TRUE(p.LogHas("CKivoPlayerDoc::PlayMovie - Finish", 20000));
    ASSERT_TRUE(p.LogHas("CMainFrame::OnCreate - Create PlayList", 5000));
    // Only the lower half of the view is captured, where the subtitle appears.
    const wxRect lower(places_.frame.view.x, places_.frame.view.y + places_.frame.view.height / 2,
                       places_.frame.view.width, places_.frame.view.height / 2);
    const auto whitePixels = [&] {
        const Shot s = p.Capture(lower);
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) n += s.Is(x, y, 255, 255, 255, 30);
        return n;
    };
    // Time for the picture to be on screen before the count without a subtitle is taken. The
    // limits, under 50 before and over 500 after, lie far apart so that a few stray pixels decide
    // nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(whitePixels(), 50);
    // Counted before the drop, so openings logged while the video started do not matter. The bare
    // name is also part of OnOpenDocumentWithoutListUpdate, so either route would raise the count.
    const int opens = FrameProgram::Count(p.Log(), "OnOpenDocument");
    EXPECT_GE(p.DropFiles({subtitle}, OnView(p)), 1);
    EXPECT_TRUE(kptest::PollUntil([&] { return whitePixels() > 500; }, 8000)) << whitePixels();
    // The file plays on: no open, and the list keeps it alone.
    EXPECT_EQ(FrameProgram::Count(p.Log(), "OnOpenDocument"), opens);
    EXPECT_EQ(apptest::SavedPlayList(p.Home()), std::vector<std::string>{video});
}

TEST_F(FrameDropTest, ADropOnThePlayListWindowIsNotTheFrames) {
    FrameProgram p({}, "\"PlayList\"=\"1\"\r\n");
    ASSERT_TRUE(p.Ready());
    const std::string file = Copy(p, "list/only.mp4");
    kptest::X11Probe probe;
    Window list = 0;
    // The window may appear some time after the program is ready, so the search is repeated. The
    // assignment inside the condition leaves the found window in list.
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            return (list = probe.FindTopLevel([&](Window w, const XWindowAttributes&) {
                        char* text = nullptr;
                        // XFetchName fails for a window without a name, and text then stays null.
                        // A name it does return belongs to the caller and is freed whether or not
                        // it matches.
                        const bool named = XFetchName(p.display(), w, &text) && text &&
                                           std::string(text) == "KivoPlayer Playlist";
                        if (text) XFree(text);
                        return named;
                    })) != 0;
        },
        8000));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(p.display(), list, &a));
    int x = 0, y = 0;
    Window child;
    // A window's own x and y are relative to its parent, which may be a window manager's frame, so
    // the centre is translated to the root window. The child result is required by the call and
    // not used.
    XTranslateCoordinates(p.display(), list, DefaultRootWindow(p.display()), a.width / 2, a.height / 2, &x, &y, &child);
    EXPECT_GE(p.DropFiles({file}, wxPoint(x, y)), 1);
    EXPECT_TRUE(kptest::PollUntil([&] { return apptest::SavedPlayList(p.Home()) == std::vector<std::string>{file}; },
                                  5000));
    // An opening that must not happen cannot be polled for, so one gets half a second to show up
    // in the log. No file was given at the start, so the count must be zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(FrameProgram::Count(p.Log(), "OnOpenDocument"), 0);
}

}  // namespace
