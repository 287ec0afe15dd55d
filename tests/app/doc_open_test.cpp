// Opening, playing and closing through the document, with the stand-in player.
#include <gtest/gtest.h>

#include "app/KivoMessages.h"
#include "app_support.h"
#include "foundation/zvRegistry.h"
#include "history_query.h"
#include "platform/paths.h"

using namespace apptest;

namespace {

TEST(DocOpen, PlaysAMediaFileAndRecordsItsHistoryRow) {
    DocHost h;
    const std::wstring clip = h.File("clip.mp4");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    ASSERT_NE(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.fake->openedPath, clip);
    EXPECT_EQ(h.doc->GetPathName(), clip);
    EXPECT_EQ(h.fake->setup.player_name, L"MainPlayer");
    EXPECT_EQ(h.fake->setup.subtitle_font, L"Arial");  // a text setting's default
    EXPECT_EQ(h.fake->setup.subtitle_font_size, 30);
    EXPECT_EQ(h.fake->setup.sdl_present, 1);
    EXPECT_EQ(h.fake->setup.preview_enabled, 1);
    EXPECT_EQ(h.fake->setup.audio_only, 0);
    EXPECT_NE(h.fake->setup.event_hwnd, 0u);
    EXPECT_TRUE(h.fake->seeks.empty());
    EXPECT_TRUE(h.view->m_bTimersRunning);
    EXPECT_TRUE(h.view->IsTimerRunning(ID_TIMER_PLAY_TICK));
    EXPECT_TRUE(h.view->IsTimerRunning(ID_TIMER_PLAY_STATUS));
    EXPECT_GT(h.doc->GetHistoryRow(), 0);
    // Every open shows the volume.
    EXPECT_EQ(h.view->GetOsdLine(0), L"The current volume is 50.");
    EXPECT_EQ(h.frame->GetTitleText(), L"clip.mp4");
    // The overlay reaches audio-only files too, so it is set for every file.
    EXPECT_EQ(h.fake->callbackUser, h.view);
}

TEST(DocOpen, OneSeekPerOpen) {
    // With a remembered position and an explicit start, only the start is sought; with start 0 the
    // remembered position is the one seek.
    DocHost h({{"SavePlayPosition", "1"}});
    const std::wstring clip = h.File("clip.mp4");
    const int row = h.store.AddPlayHistory(clip, h.fake->duration);
    h.store.SavePlayPosition(row, 40, false);
    h.store.Flush();

    h.doc->OnOpenDocumentWithoutListUpdate(clip, 7000000, 0);
    ASSERT_NE(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{7000000}));

    // Closing the file for the next open saves where it was left.
    h.fake->position = 40 * 1000000LL;
    h.fake->seeks.clear();
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{40 * 1000000LL}));
}

// The position is never lost to a quick close or a crash: the open keeps the remembered one, and
// closing the file saves where it was left (not only the 2-second timer does).
TEST(DocOpen, CloseSavesThePositionAndTheOpenKeepsTheRememberedOne) {
    DocHost h({{"SavePlayPosition", "1"}});
    const std::wstring clip = h.File("clip.mp4");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    h.fake->position = 30 * 1000000LL;
    h.doc->CloseFFPlay();
    h.store.Flush();
    EXPECT_EQ(h.store.GetLastPlayPosition(L"clip.mp4"), 30);

    // Opened again and killed before the first timer save: the position is still there.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    EXPECT_EQ(h.fake->seeks.back(), 30 * 1000000LL);
    EXPECT_EQ(h.store.GetLastPlayPosition(L"clip.mp4"), 30);

    // After the end of the file the view stores 0; closing then saves nothing over it.
    h.view->EndTimer();
    h.doc->SavePlayPosition(0);
    h.fake->position = 99 * 1000000LL;
    h.doc->CloseFFPlay();
    h.store.Flush();
    EXPECT_EQ(h.store.GetLastPlayPosition(L"clip.mp4"), 0);
    EXPECT_EQ(QueryInt(h.store, L"select finish from playHistory where filename = ?;", {L"clip.mp4"}), 0);
}

TEST(DocOpen, NoRememberedSeekForAudioOnlyOrWithTheSettingOff) {
    {
        DocHost h({{"SavePlayPosition", "0"}});
        const std::wstring clip = h.File("clip.mp4");
        h.store.SavePlayPosition(h.store.AddPlayHistory(clip, h.fake->duration), 40, false);
        h.store.Flush();
        ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
        EXPECT_TRUE(h.fake->seeks.empty());
    }
    {
        DocHost h({{"SavePlayPosition", "1"}});
        h.fake->width = 0;
        const std::wstring song = h.File("song.mp3");
        h.store.SavePlayPosition(h.store.AddPlayHistory(song, h.fake->duration), 40, false);
        h.store.Flush();
        ASSERT_TRUE(h.doc->OnOpenDocumentW(song));
        EXPECT_TRUE(h.fake->seeks.empty());
        EXPECT_EQ(h.fake->setup.audio_only, 1);
        EXPECT_EQ(h.fake->metadataReads, 1);
        EXPECT_EQ(h.frame->GetTitleText(), L"");
        EXPECT_EQ(h.fake->callbackUser, h.view);  // the on-screen text reaches audio-only files too
    }
}

TEST(DocOpen, FilesThatCannotBePlayedAreReported) {
    struct Case {
        const char* name;
        bool create;
        bool openResult;
    } cases[] = {
        {"missing.mp4", false, true},
        {"broken.mp4", true, false},
        {"sheet.cue", true, true},  // its first track names no existing media file
    };
    for (const Case& c : cases) {
        DocHost h;
        const std::wstring before = h.File("before.mkv");
        ASSERT_TRUE(h.doc->OnOpenDocumentW(before));
        const uint32_t firstGeneration = h.fake->generation;
        std::wstring path = h.home.dir().wpath() + L"/media/" + std::wstring(c.name, c.name + strlen(c.name));
        if (c.create)
            path = h.File(c.name, "FILE \"absent.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        h.fake->openResult = c.openResult;
        h.view->SetOsdLine(0, L"");

        EXPECT_FALSE(h.doc->OnOpenDocumentW(path)) << c.name;
        EXPECT_EQ(h.view->GetOsdLine(0), L"Cannot play the file.") << c.name;
        EXPECT_TRUE(h.view->IsTimerRunning(ID_TIMER_OSD_CLEAR)) << c.name;
        EXPECT_NE(h.doc->GetPathName(), path) << c.name;
        EXPECT_NE(h.frame->GetTitleText(), path.substr(path.rfind(L'/') + 1)) << c.name;
        if (c.create) {
            // The running file was closed for the new one, which then failed: nothing is open,
            // and path and titles say so.
            EXPECT_EQ(h.doc->GetEngine(), nullptr) << c.name;
            EXPECT_FALSE(h.view->m_bTimersRunning) << c.name;
            EXPECT_EQ(h.doc->GetPathName(), L"") << c.name;
            EXPECT_EQ(h.doc->GetTitle(), wxString()) << c.name;
            EXPECT_EQ(h.frame->GetTitleText(), L"") << c.name;
        } else {
            // A missing file changes nothing.
            ASSERT_NE(h.doc->GetEngine(), nullptr) << c.name;
            EXPECT_EQ(h.doc->GetEngine()->GetGeneration(), firstGeneration) << c.name;
            EXPECT_EQ(h.doc->GetPathName(), before) << c.name;
            EXPECT_EQ(h.doc->GetTitle(), wxString(L"before.mkv")) << c.name;
            EXPECT_EQ(h.frame->GetTitleText(), L"before.mkv") << c.name;
        }
    }
}

// The engine's process-wide normaliser and channel mask follow the stored values (the mask with
// bit 31, the user's mark), so the next file's audio filter is built with them.
TEST(DocOpen, StoredNormalizeAndChannelLayoutReachTheEngine) {
    {
        DocHost h({}, {{"Normalize", "1"}, {"ChannelLayout", "263"}});
        EXPECT_EQ(KivoGetAudioNormalize(), 1);
        EXPECT_EQ(KivoGetChannelLayoutMask(), 0x80000107u);
    }
    DocHost h;
    EXPECT_EQ(KivoGetAudioNormalize(), 0);
    EXPECT_EQ(KivoGetChannelLayoutMask(), 0x80000003u);
}

// A name that is not UTF-8 opens, is recorded by its bytes and is shown with U+FFFD.
TEST(DocOpen, NameThatIsNotUtf8) {
    DocHost h({{"SaveLastFile", "1"}});
    const std::wstring clip = h.File("caf\xE9.mp4");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    EXPECT_EQ(h.fake->openedPath, clip);
    EXPECT_EQ(h.frame->GetTitleText(), L"caf\uFFFD.mp4");
    EXPECT_EQ(h.doc->GetTitle(), wxString(L"caf\uFFFD.mp4"));
    EXPECT_EQ(QueryInt(h.store, L"select count(*) from playHistory where filename = ?;",
                       {plat::FromFsPath("caf\xE9.mp4")}),
              1);
    // The next start reads the same bytes back.
    std::wstring lastFile;
    zvRegReadString(L"KivoPlayer", L"Setting", L"LastFile", L"", lastFile, 512);
    EXPECT_EQ(plat::ToFsPath(lastFile), plat::ToFsPath(clip));
}

TEST(DocOpen, OtherFilesAreIgnored) {
    DocHost h;
    const std::wstring text = h.File("notes.txt");
    EXPECT_TRUE(h.doc->OnOpenDocumentW(text));
    EXPECT_EQ(h.fake->created, 0);
    EXPECT_EQ(h.view->GetOsdLine(0), L"");
}

TEST(DocOpen, CueSheetPlaysItsFirstTrack) {
    DocHost h;
    const std::wstring song = h.File("album.flac");
    const std::wstring sheet =
        h.File("album.cue", "FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(sheet));
    EXPECT_EQ(h.fake->openedPath, song);
    EXPECT_EQ(h.doc->GetPathName(), sheet);

    // An audio file with a sheet of its name beside it plays through the sheet as well.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(song));
    EXPECT_EQ(h.fake->openedPath, song);
    EXPECT_EQ(h.fake->opens, 2);
}

TEST(DocOpen, StoredVolumeIsClamped) {
    for (auto [stored, expected] : {std::pair{"500", 128}, std::pair{"-7", 0}, std::pair{"77", 77}}) {
        DocHost h({}, {{"Volume", stored}});
        EXPECT_EQ(h.doc->GetVolume(), expected) << stored;
        ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
        ASSERT_FALSE(h.fake->volumes.empty());
        EXPECT_EQ(h.fake->volumes.back(), expected) << stored;
        int written = -1;
        zvRegReadInt(L"KivoPlayer", L"Control", L"Volume", -1, written);
        EXPECT_EQ(written, expected) << stored;
    }
}

TEST(DocOpen, SectionOnlyWithAnEndAboveZero) {
    DocHost h;
    const std::wstring clip = h.File("clip.mp4");
    h.doc->OnOpenDocumentWithoutListUpdate(clip, 1000000, 5000000);
    EXPECT_EQ(h.doc->m_nSectionStart, 1000000);
    EXPECT_EQ(h.doc->m_nSectionEnd, 5000000);
    for (int64_t end : {int64_t{0}, int64_t{-1}}) {
        h.doc->OnOpenDocumentWithoutListUpdate(clip, 0, end);
        EXPECT_EQ(h.doc->m_nSectionStart, -1);
        EXPECT_EQ(h.doc->m_nSectionEnd, -1);
    }
}

TEST(DocOpen, CloseStopsTheTimersAndDeletesThePlayer) {
    DocHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    h.doc->CloseFFPlay();
    EXPECT_EQ(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.fake->stops, 1);
    EXPECT_EQ(h.fake->closes, 1);
    EXPECT_EQ(h.fake->destroyed, 1);
    EXPECT_FALSE(h.view->IsTimerRunning(ID_TIMER_PLAY_TICK));
    EXPECT_FALSE(h.view->IsTimerRunning(ID_TIMER_PLAY_STATUS));
    EXPECT_TRUE(h.doc->GetPathName().empty());
    EXPECT_TRUE(h.doc->GetMediaPath().empty());
}

TEST(DocOpen, PlayPositionSavingThresholds) {
    // position in % of the duration -> (lastpos seconds, finish)
    struct Case {
        double percent;
        int lastpos;
        int finish;
    } cases[] = {{1.0, 0, 0}, {50.0, 50, 0}, {99.5, 50, 1}, {0.0, 0, 0}};
    DocHost h({{"SavePlayPosition", "1"}});
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    const int row = h.doc->GetHistoryRow();
    for (const Case& c : cases) {
        h.doc->SavePlayPosition(static_cast<int64_t>(h.fake->duration * c.percent / 100.0));
        h.store.Flush();
        EXPECT_EQ(QueryInt(h.store, L"select lastpos from playHistory where idx = ?;", {row}), c.lastpos)
            << c.percent;
        EXPECT_EQ(QueryInt(h.store, L"select finish from playHistory where idx = ?;", {row}), c.finish)
            << c.percent;
    }
}

}  // namespace
