// Play sections with the stand-in player: the commands as one transition table, the end check
// that runs every 10 ms, and saving a section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KivoMessages.h"
#include "dochist_support.h"
#include "history_query.h"

using apptest::DocHost;
using dochist::Exec;

namespace {

constexpr int64_t S = 1000000;  // one second in microseconds

// These literal ids are what Exec sends and what the command router is asked about, so they must
// match the ids the program handles. The last two are not in numeric order.
constexpr uint32_t kSetStart = 33063, kRemoveStart = 33064, kSetEnd = 33065, kRemoveEnd = 33066,
                   kDisable = 33070, kSave = 33069;

// Writes the fields directly instead of sending kDisable, so no message or seek comes from the
// reset. Unset is -1 because 0 is a valid position. The repeat flag needs its own reset: taking
// the start away while an end remains leaves it at 1.
void ResetSection(CKivoPlayerDoc* doc) {
    doc->m_nSectionStart = -1;
    doc->m_nSectionEnd = -1;
    doc->m_bSectionRepeat = 0;
}

// Each row runs its commands on a cleared section and compares the state they leave. For "start
// then end loops", the first command records 10,000,000 and turns repeat on without seeking; the
// second records 20,000,000 and seeks back to 10,000,000. An end set with no start seeks to 0 and
// leaves repeat off.
TEST(DocSections, CommandTransitions) {
    struct Step {
        uint32_t id;
        int64_t position;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        int64_t start, end;
        int repeat;
        // The seeks of all the steps together, in order. Removing adds none, so the 10 s seek in
        // the remove rows comes from the earlier kSetEnd.
        std::vector<int64_t> seeks;
        const wchar_t* message;  // after the last step
    } rows[] = {
        {"set start", {{kSetStart, 10 * S}}, 10 * S, -1, 1, {}, L"The start position of play section was specified."},
        {"set end alone seeks to 0", {{kSetEnd, 20 * S}}, -1, 20 * S, 0, {0},
         L"The end position of play section was specified."},
        {"start then end loops", {{kSetStart, 10 * S}, {kSetEnd, 20 * S}}, 10 * S, 20 * S, 1, {10 * S},
         L"The end position of play section was specified."},
        {"remove end keeps the start", {{kSetStart, 10 * S}, {kSetEnd, 20 * S}, {kRemoveEnd, 0}}, 10 * S, -1, 1,
         {10 * S}, L"The end position of play section was deleted."},
        {"remove start keeps repeat with an end", {{kSetStart, 10 * S}, {kSetEnd, 20 * S}, {kRemoveStart, 0}}, -1,
         20 * S, 1, {10 * S}, L"The start position of play section was deleted."},
        {"remove end without start ends repeat", {{kSetEnd, 20 * S}, {kRemoveEnd, 0}}, -1, -1, 0, {0},
         L"The end position of play section was deleted."},
        {"remove start without end ends repeat", {{kSetStart, 10 * S}, {kRemoveStart, 0}}, -1, -1, 0, {},
         L"The start position of play section was deleted."},
        {"disable", {{kSetStart, 10 * S}, {kSetEnd, 20 * S}, {kDisable, 0}}, -1, -1, 0, {10 * S},
         L"The repeat of play section was disabled."},
        // No range that loops on itself: an end at or before the start takes the start away, a
        // start at or after the end takes the end away.
        {"end before start", {{kSetStart, 10 * S}, {kSetEnd, 5 * S}}, -1, 5 * S, 1, {0},
         L"The end position of play section was specified."},
        {"end at the start", {{kSetStart, 10 * S}, {kSetEnd, 10 * S}}, -1, 10 * S, 1, {0},
         L"The end position of play section was specified."},
        {"start after end", {{kSetEnd, 20 * S}, {kSetStart, 25 * S}}, 25 * S, -1, 1, {0},
         L"The start position of play section was specified."},
        {"start before end stays", {{kSetEnd, 20 * S}, {kSetStart, 15 * S}}, 15 * S, 20 * S, 1, {0},
         L"The start position of play section was specified."},
    };
    DocHost h;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mkv")));
    for (const Row& r : rows) {
        // All rows share one document and one player, so the section and the recorded seeks of the
        // row before must go first.
        ResetSection(h.doc);
        h.fake->seeks.clear();
        for (const Step& s : r.steps) {
            // Has to come before Exec, because the set commands take the player's position at that
            // moment.
            h.fake->position = s.position;
            ASSERT_TRUE(Exec(h, s.id)) << r.name;
        }
        EXPECT_EQ(h.doc->m_nSectionStart, r.start) << r.name;
        EXPECT_EQ(h.doc->m_nSectionEnd, r.end) << r.name;
        EXPECT_EQ(h.doc->m_bSectionRepeat, r.repeat) << r.name;
        EXPECT_EQ(h.fake->seeks, r.seeks) << r.name;
        EXPECT_EQ(h.view->GetOsdLine(0), r.message) << r.name;
    }
}

// The section fields are written directly here, which shows that the enabled state follows their
// current values. Removing needs its own end of the range, while saving is enabled with either end
// alone.
TEST(DocSections, CommandsNeedAFileAndTheirState) {
    DocHost h;
    for (uint32_t id : {kSetStart, kRemoveStart, kSetEnd, kRemoveEnd, kDisable, kSave})
        EXPECT_FALSE(Exec(h, id)) << id;
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mkv")));
    auto enabled = [&](uint32_t id) { return h.frame->GetCommandRouter().IsCommandEnabled(id); };
    EXPECT_TRUE(enabled(kSetStart));
    EXPECT_TRUE(enabled(kSetEnd));
    EXPECT_FALSE(enabled(kRemoveStart));
    EXPECT_FALSE(enabled(kRemoveEnd));
    EXPECT_FALSE(enabled(kSave));
    EXPECT_FALSE(enabled(kDisable));
    h.doc->m_nSectionStart = 0;  // a start at 0 counts
    EXPECT_TRUE(enabled(kRemoveStart));
    EXPECT_TRUE(enabled(kSave));
    EXPECT_TRUE(enabled(kDisable));
    EXPECT_FALSE(enabled(kRemoveEnd));
    ResetSection(h.doc);
    // An end at 0 counts like a start at 0, so a test for "greater than 0" in place of "not -1"
    // would fail here.
    h.doc->m_nSectionEnd = 0;
    EXPECT_TRUE(enabled(kRemoveEnd));
    EXPECT_TRUE(enabled(kSave));
    // Every open starts without a section.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("next.mkv")));
    // The end was 0 just before this open, so -1 can only come from the open itself.
    EXPECT_EQ(h.doc->m_nSectionEnd, -1);
}

// The end is inclusive: at 20 s minus one microsecond nothing happens, at exactly 20 s the section
// loops or ends. Each row gets its own host because some rows close their file.
TEST(DocSections, EndCheck) {
    struct Row {
        const char* name;
        int64_t start, end;
        int repeat;
        int64_t position;
        bool seekPending;
        // The seek expected from one tick. Two ticks run, and the player's position stays past the
        // end after the first, so a looping row records it twice.
        std::vector<int64_t> seeks;
        bool ends;  // the section is cleared and the file ends
    } rows[] = {
        {"before the end", 10 * S, 20 * S, 1, 20 * S - 1, false, {}, false},
        {"repeat: back to the start", 10 * S, 20 * S, 1, 20 * S, false, {10 * S}, false},
        {"repeat without start: back to 0", -1, 20 * S, 1, 25 * S, false, {0}, false},
        {"no repeat: the file ends", -1, 20 * S, 0, 20 * S, false, {}, true},
        {"a pending seek reports the old position", 10 * S, 20 * S, 1, 30 * S, true, {}, false},
        {"no end, no check", 10 * S, -1, 1, 30 * S, false, {}, false},
        {"end 0 is an end", -1, 0, 0, 0, false, {}, true},
    };
    for (const Row& r : rows) {
        DocHost h;
        ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mkv")));
        h.doc->m_nSectionStart = r.start;
        h.doc->m_nSectionEnd = r.end;
        h.doc->m_bSectionRepeat = r.repeat;
        h.fake->position = r.position;
        h.fake->seekPending = r.seekPending;
        // Recorded seeks are dropped and closes counted only after the open, so the checks see
        // just what the ticks did.
        h.fake->seeks.clear();
        const int closes = h.fake->closes;
        // The view's 10 ms tick runs the check.
        h.view->OnTimer(ID_TIMER_PLAY_TICK);
        h.view->OnTimer(ID_TIMER_PLAY_TICK);
        EXPECT_EQ(h.fake->seeks.size(), r.seeks.empty() ? 0u : 2u) << r.name;
        if (!r.seeks.empty()) EXPECT_EQ(h.fake->seeks[0], r.seeks[0]) << r.name;
        // The end of the file is handled through a queued message, so the queue must run before
        // the engine and the close count are checked.
        apptest::Pump();
        if (r.ends) {
            // Cleared at once, so one end message; the view ended the file as at its natural end.
            EXPECT_EQ(h.doc->m_nSectionEnd, -1) << r.name;
            EXPECT_EQ(h.doc->m_nSectionStart, -1) << r.name;
            EXPECT_EQ(h.doc->GetEngine(), nullptr) << r.name;
            EXPECT_EQ(h.fake->closes, closes + 1) << r.name;
        } else {
            EXPECT_EQ(h.doc->m_nSectionEnd, r.end) << r.name;
            EXPECT_NE(h.doc->GetEngine(), nullptr) << r.name;
        }
    }
    DocHost h;
    // With a file open, an end of 0 would be reached at once and cleared, as in the last row
    // above. That it stays 0 shows the check left the section alone.
    h.doc->m_nSectionEnd = 0;
    h.doc->CheckSectionEnd();  // no file: nothing
    EXPECT_EQ(h.doc->m_nSectionEnd, 0);
}

// The proposed name holds whole seconds, the stored row microseconds: a start of 12,500,000 is
// named 12 and stored in full.
TEST(DocSections, SaveSection) {
    DocHost h;
    dochist::ScriptedText prompt(dochist::Accept);
    const std::wstring clip = h.File("clip.mkv");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    const std::wstring folder = clip.substr(0, clip.rfind(L'/'));

    // Only a start: the file's duration is the end; the proposed name shows the unset end as 0.
    h.fake->position = 12 * S + 500000;
    ASSERT_TRUE(Exec(h, kSetStart));
    // Setting the start left its own message here; it is blanked so that the later check can tell
    // that saving shows nothing.
    h.view->SetOsdLine(0, L"");
    ASSERT_TRUE(Exec(h, kSave));
    ASSERT_EQ(prompt.presets.size(), 1u);
    EXPECT_EQ(prompt.titles[0], L"Input the section name");
    EXPECT_EQ(prompt.presets[0], L"clip.mkv - (12~0)");
    EXPECT_EQ(apptest::QueryInt(h.store, L"select count(*) from playsection;"), 1);
    EXPECT_EQ(apptest::QueryInt(h.store, L"select count(*) from playsection where name = ? and filename = ? and "
                                         L"path = ? and startpos = ? and endpos = ?;",
                                {L"clip.mkv - (12~0)", L"clip.mkv", folder, 12 * S + 500000, h.fake->duration}),
              1);
    EXPECT_EQ(h.view->GetOsdLine(0), L"");  // nothing is shown on success

    // The file ends and another opens while the name is asked: the values of the moment stand.
    h.fake->position = 20 * S;
    ASSERT_TRUE(Exec(h, kSetEnd));
    // The callback opens another file while the name is being asked, which clears the section. The
    // row must still hold clip.mkv with 12,500,000 and 20,000,000, so the command has to take its
    // values before it asks.
    dochist::ScriptedText late([&](const std::wstring& preset) -> std::optional<std::wstring> {
        h.doc->OnOpenDocumentW(h.File("other.mkv"));
        return L"late " + preset;
    });
    ASSERT_TRUE(Exec(h, kSave));
    EXPECT_EQ(apptest::QueryInt(h.store, L"select count(*) from playsection where name = ? and filename = ? and "
                                         L"startpos = ? and endpos = ?;",
                                {L"late clip.mkv - (12~20)", L"clip.mkv", 12 * S + 500000, 20 * S}),
              1);
}

// Exec returns true even when nothing is saved, since the command was enabled and handled. The
// outcome shows only in the prompts, the row count and the on-screen text.
TEST(DocSections, SaveSectionRefusesEmptyRangesCancelAndFailures) {
    DocHost h;
    dochist::ScriptedText prompt(dochist::Cancel);
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("clip.mkv")));
    h.fake->position = 10 * S;
    ASSERT_TRUE(Exec(h, kSetStart));
    ASSERT_TRUE(Exec(h, kSave));  // Cancel
    EXPECT_EQ(prompt.presets.size(), 1u);
    EXPECT_EQ(apptest::QueryInt(h.store, L"select count(*) from playsection;"), 0);

    // A start at or beyond the duration makes no section: nothing is asked, nothing stored.
    h.fake->duration = 10 * S;
    ASSERT_TRUE(Exec(h, kSave));
    // Still the one prompt from the cancelled save.
    EXPECT_EQ(prompt.presets.size(), 1u);
    EXPECT_EQ(apptest::QueryInt(h.store, L"select count(*) from playsection;"), 0);

    // Without a database the user is told.
    dochist::ScriptedText accept(dochist::Accept);
    // Makes the range valid again, 10 s to 100 s, so the closed database is the only reason left
    // to fail.
    h.fake->duration = 100 * S;
    h.store.Close();
    ASSERT_TRUE(Exec(h, kSave));
    EXPECT_EQ(h.view->GetOsdLine(0), L"Cannot save to the database.");
}

}  // namespace
