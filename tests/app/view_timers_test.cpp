// The view's timers, its end-of-file handling and the on-screen text, with the stand-in player.
#include <gtest/gtest.h>

#include "app/KivoMessages.h"
#include "app_support.h"
#include "history_query.h"

using namespace apptest;

namespace {

// A position of 30 is stored first, so the 0 read back at the end shows that the end-of-file
// handling wrote it, and not that the row never had a position.
TEST(ViewEnd, EndOfTheCurrentFileStoresZeroAndCloses) {
    DocHost h({{"SavePlayPosition", "1"}});
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    const int row = h.doc->GetHistoryRow();
    h.store.SavePlayPosition(row, 30, false);
    h.store.Flush();

    // The last argument names the player the message is about. It equals the current generation
    // here, so the view takes it as the end of the file now playing.
    h.view->WindowProc(ZVFFMPEG_END_OF_VIDEO, 0, static_cast<intptr_t>(h.fake->generation));
    h.store.Flush();
    EXPECT_EQ(h.doc->GetEngine(), nullptr);
    EXPECT_FALSE(h.view->m_bTimersRunning);
    EXPECT_FALSE(h.view->IsTimerRunning(ID_TIMER_PLAY_TICK));
    EXPECT_EQ(h.frame->GetTitleText(), L"");
    EXPECT_EQ(QueryInt(h.store, L"select lastpos from playHistory where idx = ?;", {row}), 0);
}

// The end message of a.mp4 may still be waiting when b.mp4 has already opened. The view tells the
// two apart by generation, and neither the first file's number nor 0 may stop the timers, close
// the player or change the caption.
TEST(ViewEnd, LateEndOfAnEarlierFileNeverClosesTheNextOne) {
    DocHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("a.mp4")));
    const uint32_t first = h.fake->generation;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("b.mp4")));
    // If both files had the same generation, the loop below would send b.mp4's own end and prove
    // nothing.
    ASSERT_NE(h.fake->generation, first);

    for (intptr_t stale : {static_cast<intptr_t>(first), intptr_t{0}}) {
        h.view->WindowProc(ZVFFMPEG_END_OF_VIDEO, 0, stale);
        ASSERT_NE(h.doc->GetEngine(), nullptr) << stale;
        EXPECT_TRUE(h.view->m_bTimersRunning) << stale;
        EXPECT_EQ(h.frame->GetTitleText(), L"b.mp4") << stale;
    }
}

TEST(ViewEnd, EndAfterCloseOnlyClearsTheCaption) {
    DocHost h({{"SavePlayPosition", "1"}});
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    const uint32_t generation = h.fake->generation;
    h.doc->CloseFFPlay();
    // Counted after the close, so a second teardown caused by the late message would show as a
    // higher number.
    const int destroyed = h.fake->destroyed;
    h.view->WindowProc(ZVFFMPEG_END_OF_VIDEO, 0, static_cast<intptr_t>(generation));
    EXPECT_EQ(h.fake->destroyed, destroyed);
    EXPECT_EQ(h.frame->GetTitleText(), L"");
}

// One open file goes through three ticks at the section end: repeat on, repeat on with a seek
// pending, and repeat off. The position equals the end exactly, so reaching 5000000 is enough and
// passing it is not needed.
TEST(ViewTick, SectionEndRepeatsOrEndsTheFile) {
    DocHost h;
    const std::wstring clip = h.File("clip.mp4");

    // Repeat on: back to the start, a start that is not set being 0.
    h.doc->OnOpenDocumentWithoutListUpdate(clip, 0, 5000000);
    h.doc->m_bSectionRepeat = 1;
    // The unset start of -1 must not reach the player as a seek target; the list below has to hold
    // a single 0.
    h.doc->m_nSectionStart = -1;
    h.fake->position = 5000000;
    h.fake->seeks.clear();
    h.view->OnTimer(ID_TIMER_PLAY_TICK);
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{0}));

    // A pending seek still reports the old position: no decision is taken on it.
    h.fake->seeks.clear();
    // Repeat is still on and the end still set, so without the pending check this tick would send
    // a second seek.
    h.fake->seekPending = true;
    h.view->OnTimer(ID_TIMER_PLAY_TICK);
    EXPECT_TRUE(h.fake->seeks.empty());
    h.fake->seekPending = false;

    // Repeat off: the section goes and the file ends through the view's own end message.
    h.doc->m_bSectionRepeat = 0;
    // The tick itself clears the section end, while the player lives on until Pump delivers the
    // posted message.
    h.view->OnTimer(ID_TIMER_PLAY_TICK);
    EXPECT_EQ(h.doc->m_nSectionEnd, -1);
    ASSERT_NE(h.doc->GetEngine(), nullptr);  // the message is posted, not sent
    Pump();
    EXPECT_EQ(h.doc->GetEngine(), nullptr);
}

// The position is one microsecond short of the end, 4999999 against 5000000, which pins down the
// lower side of the comparison.
TEST(ViewTick, BeforeTheSectionEndNothingHappens) {
    DocHost h;
    h.doc->OnOpenDocumentWithoutListUpdate(h.File("clip.mp4"), 1000000, 5000000);
    // Forgets any seek made by opening at 1000000, so that only those of the tick count.
    h.fake->seeks.clear();
    h.fake->position = 4999999;
    h.view->OnTimer(ID_TIMER_PLAY_TICK);
    // A wrongly posted end message would close the player only here, so the queue is run before
    // the checks.
    Pump();
    EXPECT_TRUE(h.fake->seeks.empty());
    EXPECT_NE(h.doc->GetEngine(), nullptr);
    EXPECT_EQ(h.doc->m_nSectionEnd, 5000000);
}

TEST(ViewTick, StatusTimerSavesThePosition) {
    DocHost h({{"SavePlayPosition", "1"}});
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mp4")));
    // The player counts in microseconds and the history in whole seconds: 30000000 here is read
    // back as 30.
    h.fake->position = 30 * 1000000LL;
    h.view->OnTimer(ID_TIMER_PLAY_STATUS);
    h.store.Flush();
    EXPECT_EQ(h.store.GetLastPlayPosition(L"clip.mp4"), 30);
}

TEST(ViewOsd, LinesAndTheirTimers) {
    DocHost h;
    h.view->SetOsdLine(0, L"first");
    h.view->SetOsdLine(1, L"notice");
    h.view->SetOsdLine(2, L"ignored");
    h.view->SetOsdLine(-1, L"ignored");
    EXPECT_EQ(h.view->GetOsdLine(0), L"first");
    EXPECT_EQ(h.view->GetOsdLine(1), L"notice");
    EXPECT_TRUE(h.view->IsTimerRunning(ID_TIMER_OSD_CLEAR));

    h.view->OnTimer(ID_TIMER_OSD_CLEAR);
    EXPECT_EQ(h.view->GetOsdLine(0), L"");
    EXPECT_EQ(h.view->GetOsdLine(1), L"notice");
    EXPECT_FALSE(h.view->IsTimerRunning(ID_TIMER_OSD_CLEAR));

    h.view->OnTimer(ID_TIMER_UPDATE_NOTICE_CLEAR);
    EXPECT_EQ(h.view->GetOsdLine(1), L"");
    EXPECT_FALSE(h.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE_CLEAR));

    // A text that is too long is cut to the limit, not refused.
    h.view->SetOsdLine(0, std::wstring(5000, L'x').c_str());
    EXPECT_EQ(h.view->GetOsdLine(0).size(), CKivoPlayerView::kOsdLineChars);

    h.view->WindowProc(ZVFFMPEG_SUBTITLE_LOADED, 0, 1);
    EXPECT_EQ(h.view->GetOsdLine(0), L"There is an external subtitle file.");
    h.view->WindowProc(ZVFFMPEG_SUBTITLE_LOADED, 0, 0);
    EXPECT_EQ(h.view->GetOsdLine(0), L"There is an external subtitle file.");
    h.view->WindowProc(ZVFFMPEG_SUBTITLE_LOADED, 7, 1);  // no such line
    EXPECT_EQ(h.view->GetOsdLine(1), L"");
}

TEST(ViewOsd, OverlayCarriesTheTextInItsColour) {
    DocHost h;
    h.frame->Show();
    h.frame->SetSize(400, 300);
    h.frame->LayoutView();
    Pump();
    // With both lines empty there is no overlay at all, rather than a fully transparent one. The
    // last check expects the same once the text is cleared again.
    EXPECT_EQ(CKivoPlayerView::EngineDrawCallback(h.view, 0), nullptr);

    h.view->SetOsdLine(0, L"Hello");
    const KivoOverlay* overlay = CKivoPlayerView::EngineDrawCallback(h.view, 0);
    ASSERT_NE(overlay, nullptr);
    const wxSize size = h.view->GetViewWindow()->GetClientSize();
    EXPECT_EQ(overlay->width, size.x);
    EXPECT_EQ(overlay->height, size.y);
    int covered = 0, coveredBelow = 0;
    for (int y = 0; y < overlay->height; ++y) {
        for (int x = 0; x < overlay->width; ++x) {
            // Rows are pitch bytes apart, with four bytes to a pixel and alpha last. Pixels of
            // alpha 0 are skipped; all others, the soft edges of letters included, must hold the
            // full cyan, so coverage shows in the alpha alone.
            const uint8_t* p = overlay->rgba + y * overlay->pitch + x * 4;
            if (p[3] == 0) continue;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], 255);
            EXPECT_EQ(p[2], 255);
            (y < 10 || x < 10 ? coveredBelow : covered)++;
        }
    }
    EXPECT_GT(covered, 20);      // the text is drawn ...
    EXPECT_EQ(coveredBelow, 0);  // ... from 10, 10 on
    // Kept by value, because the next call may hand back the same overlay object with new
    // contents. A changed text must give a changed version.
    const uint64_t version = overlay->version;
    h.view->SetOsdLine(0, L"Other");
    const KivoOverlay* next = CKivoPlayerView::EngineDrawCallback(h.view, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->version, version);
    h.view->SetOsdLine(0, L"");
    EXPECT_EQ(CKivoPlayerView::EngineDrawCallback(h.view, 0), nullptr);
}

}  // namespace
