// The play-list window with the document, view and frame of the application (stand-in player):
// made by the frame, the document's list updates, the frame's next and previous item, the
// window's commands, drops, size and close.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <chrono>
#include <thread>

#include "app/KivoMessages.h"
#include "app/app_support.h"
#include "app/controls/SkinVerticleScrollbar.h"
#include "common/test_helpers.h"
#include "foundation/gui/zvButton.h"
#include "platform/appmsg.h"
#include "playlist/PlayListDlg.h"
#include "playlist/playlist_fixture.h"

using namespace apptest;

namespace {

// The host with the frame's play-list window made (as its timer does).
struct WindowHost : DocHost {
    // Registration has to come before CreatePlayList, which here makes the window at once instead
    // of on the timer. Without a frame, or if the frame's list is not a CPlayListDlg, dlg stays
    // null, so the tests assert on it before using it.
    explicit WindowHost(Values setting = {}, Values control = {}) : DocHost(setting, control) {
        KivoRegisterPlayListWindow();
        if (frame) frame->CreatePlayList();
        dlg = frame ? dynamic_cast<CPlayListDlg*>(frame->GetPlayList()) : nullptr;
    }
    // Delivers messages until the list waits for no job any more.
    void Settle() {
        // The list changes only while messages are delivered on this thread, so sleeping alone
        // would never end the wait. The 500 rounds of 5 ms bound it to about 2.5 seconds of sleep;
        // after that it returns quietly and the caller's next expectation fails instead of the
        // test hanging.
        for (int i = 0; i < 500 && dlg && dlg->List().GetNewestJob(); ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Also runs when no job was pending, so messages already queued are delivered either way.
        Pump();
    }
    // Row texts from top to bottom; an order mismatch fails a comparison as much as a missing row
    // does. Needs a non-null dlg.
    std::vector<std::wstring> Texts() {
        std::vector<std::wstring> t;
        for (int i = 0; i < dlg->GetRowCount(); ++i) t.push_back(dlg->List().Control().GetItemTextByIndex(i));
        return t;
    }
    // Reads the list back from the stored settings, so a test can tell that a change was saved and
    // not just displayed.
    std::vector<std::wstring> Saved() {
        std::vector<std::wstring> v;
        zvRegReadNumberedStrings(L"KivoPlayer", L"PlayList", v);
        return v;
    }
    std::wstring CurrentPath() {
        const PlayListItem* item = frame->GetCurrentItem();
        return item ? item->path : std::wstring();
    }
    // Gives -1 both for no selection and for several selected rows, so comparing with a row number
    // also proves that it is the sole selection.
    int Selected() {
        const auto& sel = dlg->List().Control().GetSelectionList();
        return sel.size() == 1 ? dlg->List().Control().GetItemIndex(sel[0]) : -1;
    }
    // Owned by the frame, which made it; the host only borrows the pointer.
    CPlayListDlg* dlg = nullptr;
};

TEST(PlayListWindow, MadeByTheFrameFromItsTemplate) {
    {
        // The inner block destroys this host before the second one is made with PlayList set to 1.
        WindowHost h;
        ASSERT_NE(h.dlg, nullptr);
        EXPECT_FALSE(h.dlg->IsPlayListShown());  // PlayList is 0
        EXPECT_EQ(h.dlg->GetTitle(), wxT("KivoPlayer Playlist"));
        EXPECT_EQ(h.dlg->GetParent(), h.frame);
        for (int i = 0; i < 11; ++i) {
            zvButton* b = h.dlg->GetButton(i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetId(), CPlayListDlg::kButtonIds[static_cast<std::size_t>(i)]);
            // Image ids run in step with the button index: button 0 has 383, button 4 has 387 and
            // button 10 has 393.
            EXPECT_EQ(b->GetImageIds()[0], 383 + i);
            EXPECT_TRUE(b->HasImage(zvButton::kNormal));
            EXPECT_FALSE(b->GetToolTipText().empty());
        }
        EXPECT_EQ(h.dlg->GetButton(4)->GetToolTipText(), wxT("Delete Selected Files"));
        CTreeListCore& core = h.dlg->List().Control();
        EXPECT_EQ(core.GetStyle(), 0x417EF9u);
        EXPECT_EQ(core.GetHeaderCtrl().GetHeaderHeight(), 0);
        EXPECT_EQ(core.GetColumnText(0), L"FileName");
        EXPECT_EQ(core.GetColumnWidth(0), core.GetClientRect().Width());
        // The row of buttons with equal margins is the least width.
        const wxRect add = h.dlg->GetButton(0)->GetRect(), down = h.dlg->GetButton(10)->GetRect();
        // GetRight is the last pixel inside the rectangle, hence the + 1. The left margin add.x is
        // repeated on the right, and the difference between window and client size adds the
        // borders.
        EXPECT_EQ(h.dlg->GetMinWidth(), down.GetRight() + 1 + add.x + (h.dlg->GetSize().x - h.dlg->GetClientSize().x));
        EXPECT_EQ(h.dlg->GetMinSize().y, 450);
    }
    WindowHost shown({{"PlayList", "1"}});
    ASSERT_NE(shown.dlg, nullptr);
    EXPECT_TRUE(shown.dlg->IsPlayListShown());
}

TEST(PlayListWindow, OpeningAFileRebuildsTheListAroundIt) {
    WindowHost h({{"ListAddMethod", "2"}});
    ASSERT_NE(h.dlg, nullptr);
    const std::wstring opened = h.File("Show 01.mkv");
    h.File("Show 02.mkv");
    h.File("Other.mkv");
    h.File("song 1.mp3");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(opened));
    // Must be checked before Settle: the rows arrive by message, and none has been delivered since
    // the document opened.
    EXPECT_EQ(h.dlg->GetRowCount(), 0);  // until the worker's result
    h.Settle();
    // With method 2 a video brings in Show 02 but neither Other.mkv nor the song.
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"Show 01.mkv", L"Show 02.mkv"}));
    EXPECT_EQ(h.CurrentPath(), opened);
    EXPECT_EQ(h.Selected(), 0);
    // Audio with method 2 lists the whole folder.
    ASSERT_TRUE(h.doc->OnOpenDocumentW(h.File("song 1.mp3")));
    h.Settle();
    EXPECT_EQ(h.Texts().size(), 4u);
    EXPECT_EQ(h.CurrentPath(), h.File("song 1.mp3"));
}

TEST(PlayListWindow, ACueSheetPlaysItsFirstTrackAsTheListDoes) {
    WindowHost h;
    ASSERT_NE(h.dlg, nullptr);
    // A row that must be gone afterwards, which shows that the sheet replaces the list instead of
    // adding to it.
    h.dlg->InsertFileList({h.File("before.mkv")});
    h.File("two.wav");
    // The first track's file is missing: the first track with a file plays, from its start.
    const std::wstring cue = h.File("album.cue",
                                     "TITLE \"Album\"\nFILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "FILE \"two.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:30:00\n"
                                     "  TRACK 03 AUDIO\n    INDEX 01 01:00:00\n");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(cue));
    EXPECT_EQ(h.fake->openedPath, h.File("two.wav"));
    // Track 2 starts at 00:30:00, minutes, seconds and frames, so 30 seconds or 30000000 at a
    // million units per second. Exactly one seek is expected.
    EXPECT_EQ(h.fake->seeks, (std::vector<int64_t>{30000000}));
    EXPECT_EQ(h.doc->m_nSectionStart, 30000000);
    // A section ends where the next track of the same file begins: 01:00:00 is 60 seconds.
    EXPECT_EQ(h.doc->m_nSectionEnd, 60000000);
    // The document keeps the sheet's path although the player was given the wave file.
    EXPECT_EQ(h.doc->GetPathName(), cue);
    // No Settle is needed, the rows are there when the open returns. Row 0 is the album's header;
    // the track of the missing file gets no row, and the others keep their numbers 2 and 3 from
    // the sheet.
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"Album", L"02 - two.wav", L"03 - two.wav"}));
    EXPECT_EQ(h.frame->GetCurrentItem()->trackNumber, 2);
    EXPECT_EQ(h.Selected(), 1);
    // Next plays the following track of the same file with its own section, from its start.
    const PlayListItem* next = h.frame->PlayNextItem(false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->trackNumber, 3);
    EXPECT_EQ(h.fake->seeks.back(), 60000000);
    EXPECT_EQ(h.doc->m_nSectionEnd, -1);  // the last track plays to the end of the file
    EXPECT_EQ(h.Selected(), 2);
    // With false the list does not wrap, so going past the last track returns null and also clears
    // the current item to id 0.
    EXPECT_EQ(h.frame->PlayNextItem(false), nullptr);
    EXPECT_EQ(h.frame->GetCurrentItemId(), 0);
}

TEST(PlayListWindow, AStaleSheetBesideAnAudioFileIsPassedOver) {
    struct Case {
        const char* name;
        std::string sheet;
    };
    // CDImage.wav is created in both cases, lost.ape in neither. The first sheet is thus usable by
    // itself but belongs to other audio, while the second leads to no file at all.
    const std::vector<Case> cases = {
        {"names another file", "FILE \"CDImage.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
        {"names nothing that exists", "FILE \"lost.ape\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHost h({{"ListAddMethod", "0"}});
        ASSERT_NE(h.dlg, nullptr);
        h.File("CDImage.wav");
        const std::wstring flac = h.File("album.flac");
        h.File("album.cue", c.sheet);
        ASSERT_TRUE(h.doc->OnOpenDocumentW(flac));
        EXPECT_EQ(h.fake->openedPath, flac);
        // No seek means that no track section of the sheet was applied to the opened file.
        EXPECT_TRUE(h.fake->seeks.empty());
        h.Settle();
        EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"album.flac"}));
    }
    // A sheet that does name the file is used.
    WindowHost h;
    ASSERT_NE(h.dlg, nullptr);
    const std::wstring flac = h.File("album.flac");
    // The sheet says album.wav while only album.flac exists, so the extension may differ as long
    // as the name agrees. It has no TITLE above its track, and the header row shows the sheet's
    // own name.
    h.File("album.cue", "FILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(flac));
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"album", L"01 - One"}));
}

TEST(PlayListWindow, NextAndPreviousFollowTheListAndWrap) {
    WindowHost h;
    ASSERT_NE(h.dlg, nullptr);
    const std::wstring a = h.File("a.mkv"), b = h.File("b.mkv");
    h.dlg->InsertFileList({a, b});
    // Without a current item there is nothing to go on from.
    EXPECT_EQ(h.frame->PlayNextItem(true), nullptr);
    h.frame->SetCurrentItemId(h.dlg->List().GetItemAt(0)->id);
    // The argument permits wrapping. From a to b none is needed; from b, true passes the end back
    // to a, and previous with true passes the start to b. At the first row, false gives null and
    // leaves no current item.
    EXPECT_EQ(h.frame->PlayNextItem(false)->path, b);
    EXPECT_EQ(h.fake->openedPath, b);
    EXPECT_EQ(h.Selected(), 1);
    EXPECT_EQ(h.frame->PlayNextItem(true)->path, a);
    EXPECT_EQ(h.frame->PlayPreviousItem(true)->path, b);
    EXPECT_EQ(h.frame->PlayPreviousItem(false)->path, a);
    EXPECT_EQ(h.frame->PlayPreviousItem(false), nullptr);
    EXPECT_EQ(h.frame->GetCurrentItem(), nullptr);
    // A current item whose record went (the list was replaced) is no item.
    h.frame->SetCurrentItemId(h.dlg->List().GetItemAt(0)->id);
    // The frame remembers an id, not a pointer, so after the replacement the old id finds no
    // record, even though the list still has a row.
    h.dlg->ReplaceList({b});
    EXPECT_EQ(h.frame->GetCurrentItem(), nullptr);
    EXPECT_EQ(h.frame->PlayNextItem(true), nullptr);
}

TEST(PlayListWindow, DoubleClickPlaysTheRowAndMakesItCurrent) {
    WindowHost h;
    ASSERT_NE(h.dlg, nullptr);
    const std::wstring a = h.File("a.mkv"), b = h.File("b.mkv");
    h.dlg->InsertFileList({a, b});
    const int id = h.dlg->List().GetItemAt(1)->id;
    // Opening through the document can rebuild the list, as other tests show; playing a row must
    // not, so the count is taken first.
    const int rowsBefore = h.dlg->GetRowCount();
    h.dlg->OnDblClkFileList(h.dlg->List().Control().GetItemByIndex(1));
    EXPECT_EQ(h.fake->openedPath, b);
    Pump();  // WM_SET_CURRENT_ITEM goes to the frame as a message
    EXPECT_EQ(h.frame->GetCurrentItemId(), id);
    EXPECT_EQ(h.dlg->GetRowCount(), rowsBefore);  // the list is not changed
}

TEST(PlayListWindow, AFileOpenedBeforeTheWindowGetsItsListWhenTheWindowComes) {
    // A plain DocHost, because WindowHost would make the window before the file is opened.
    DocHost h({{"ListAddMethod", "1"}});
    const std::wstring clip = h.File("clip.mkv");
    h.File("more.mkv");
    ASSERT_TRUE(h.doc->OnOpenDocumentW(clip));
    KivoRegisterPlayListWindow();
    h.frame->CreatePlayList();
    auto* dlg = dynamic_cast<CPlayListDlg*>(h.frame->GetPlayList());
    ASSERT_NE(dlg, nullptr);
    // The same bounded wait as Settle, which DocHost does not have.
    for (int i = 0; i < 500 && dlg->List().GetNewestJob(); ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Pump();
    EXPECT_EQ(dlg->GetRowCount(), 2);
    ASSERT_NE(h.frame->GetCurrentItem(), nullptr);
    EXPECT_EQ(h.frame->GetCurrentItem()->path, clip);
}

TEST(PlayListWindow, CommandsWithTheirChoices) {
    WindowHost h;
    ASSERT_NE(h.dlg, nullptr);
    const std::wstring z = h.File("z.mkv"), a = h.File("a.mkv");
    h.File("deep/sub/c.mp3");
    h.File("deep/b.mkv");
    h.File("deep/b.srt");
    h.File("deep/list.cue", "FILE \"b.mkv\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    std::vector<std::wstring> files = {z, a};
    std::wstring folder = h.home.dir().wpath() + L"/media/deep";
    // Both lambdas capture by reference and read the variables at each call, so emptying files
    // later acts like a cancelled choice.
    h.dlg->SetChoosers([&] { return files; }, [&] { return folder; });
    // Add Files appends, sorted.
    h.dlg->InsertFileList({h.File("first.mkv")});
    h.dlg->OnAddFiles();
    // Just the added files are sorted among themselves: z and a come in as a, z, below first.mkv,
    // which keeps its place.
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"first.mkv", L"a.mkv", L"z.mkv"}));
    EXPECT_EQ(h.Saved().size(), 3u);
    // Cancelled: nothing changes.
    files.clear();
    h.dlg->OnAddFiles();
    EXPECT_EQ(h.Texts().size(), 3u);
    // Add Folder replaces the list with the media below the folder (no ".cue", no subtitle).
    h.dlg->OnAddFolder();
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"b.mkv", L"c.mp3"}));
    EXPECT_EQ(h.Saved(), (std::vector<std::wstring>{folder + L"/b.mkv", folder + L"/sub/c.mp3"}));
    // The six buttons without a command do nothing.
    for (int id : {1015, 1016, 1023, 1024, 1025, 1026}) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(h.dlg->FindWindow(id));
        h.dlg->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"b.mkv", L"c.mp3"}));
    // Remove and Down through their buttons.
    h.dlg->List().Control().SelectItemByIndex(0);
    wxCommandEvent down(wxEVT_BUTTON, 1013);
    // The selected b.mkv moves from row 0 to row 1 and stays selected: the Remove that follows
    // takes it and leaves c.mp3.
    h.dlg->GetButton(10)->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"c.mp3", L"b.mkv"}));
    wxCommandEvent remove(wxEVT_BUTTON, 1011);
    h.dlg->GetButton(4)->GetEventHandler()->ProcessEvent(remove);
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"c.mp3"}));
    // The filter offers the video table and matches extensions in any case.
    const wxString filter = CPlayListDlg::BuildFileFilter();
    EXPECT_TRUE(filter.StartsWith(wxT("Video File(*.3g2;*.3gp;")));
    // Each letter becomes a bracket pair so that a case-sensitive match still accepts MKV; digits
    // stay as they are, so 3g2 turns into 3[gG]2.
    EXPECT_NE(filter.Find(wxT("*.[mM][kK][vV]")), wxNOT_FOUND);
    EXPECT_NE(filter.Find(wxT("*.3[gG]2;")), wxNOT_FOUND);
    EXPECT_TRUE(filter.EndsWith(wxT("|All Files(*.*)|*")));
}

TEST(PlayListWindow, DropsAppendSortedAndPlayNothing) {
    WindowHost h;
    ASSERT_NE(h.dlg, nullptr);
    h.File("folder/b b.mkv");
    h.File("folder/\u00e4.mp3");
    h.File("folder/t.wav");
    h.File("folder/s.cue", "FILE \"t.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"T\"\n    INDEX 01 00:00:00\n");
    h.File("folder/notes.txt");
    const std::wstring single = h.File("z.mkv"), text = h.File("readme.txt");
    h.dlg->InsertFileList({h.File("kept.mkv")});
    // Baseline for the player's open count, which the drop must leave unchanged.
    const int opens = h.fake->opens;
    h.dlg->OnDropFiles({single, text, h.home.dir().wpath() + L"/media/folder"});
    // The kept row stays on top and the folder's rows come before z.mkv, although that was dropped
    // first. Both text files are left out. The sheet gives a header and a track, and t.wav gets no
    // row of its own because the sheet covers it.
    EXPECT_EQ(h.Texts(), (std::vector<std::wstring>{L"kept.mkv", L"b b.mkv", L"s", L"01 - T", L"\u00e4.mp3", L"z.mkv"}) );
    EXPECT_EQ(h.fake->opens, opens);
    EXPECT_EQ(h.Saved().size(), 6u);
}

TEST(PlayListWindow, SizeKeepsTheListsMarginsAndTheColumnFits) {
    WindowHost h({{"PlayList", "1"}});
    ASSERT_NE(h.dlg, nullptr);
    Pump();
    // Taken before resizing: the gaps between list and client area are compared as differences, so
    // the whole growth of 100 by 80 has to go to the list.
    const wxSize client0 = h.dlg->GetClientSize();
    const wxRect list0 = h.dlg->GetListCtrl()->GetRect();
    h.dlg->SetSize(h.dlg->GetSize() + wxSize(100, 80));
    Pump();
    const wxRect list1 = h.dlg->GetListCtrl()->GetRect();
    EXPECT_EQ(list1.GetPosition(), list0.GetPosition());
    EXPECT_EQ(h.dlg->GetClientSize().x - list1.width, client0.x - list0.width);
    EXPECT_EQ(h.dlg->GetClientSize().y - list1.height, client0.y - list0.height);
    CTreeListCore& core = h.dlg->List().Control();
    EXPECT_EQ(core.GetColumnWidth(0), core.GetClientRect().Width());
    int width = 0;
    zvRegReadInt(L"KivoPlayer", L"Setting", L"PlayListWidth", 0, width);
    EXPECT_EQ(width, h.dlg->GetSize().x);
    // Enough rows for the vertical bar: the column narrows with the client area.
    const int wide = core.GetColumnWidth(0);
    std::vector<std::wstring> many;
    // Counting from 1000 gives every name four digits, so text order and numeric order agree.
    for (int i = 0; i < 200; ++i) many.push_back(h.File("many/" + std::to_string(1000 + i) + ".mkv"));
    h.dlg->InsertFileList(many);
    EXPECT_TRUE(core.GetScrollInfo(SB_VERT).IsShown());
    EXPECT_LT(core.GetColumnWidth(0), wide);
    EXPECT_EQ(core.GetColumnWidth(0), core.GetClientRect().Width());
    h.dlg->ClearList();
    EXPECT_EQ(core.GetColumnWidth(0), wide);
    // Below the least size the window does not go.
    h.dlg->SetSize(wxSize(100, 100));
    Pump();
    EXPECT_GE(h.dlg->GetSize().x, h.dlg->GetMinWidth());
    EXPECT_GE(h.dlg->GetSize().y, 450);
}

TEST(PlayListWindow, CloseHidesAndRemembersIt) {
    WindowHost h({{"PlayList", "1"}});
    ASSERT_NE(h.dlg, nullptr);
    ASSERT_TRUE(h.dlg->IsPlayListShown());
    h.dlg->Close();
    Pump();
    EXPECT_FALSE(h.dlg->IsPlayListShown());
    EXPECT_EQ(h.frame->GetPlayList(), h.dlg);  // hidden, not destroyed
    // Starting from -1, also the default of the read, tells a stored 0 from a value that was never
    // written.
    int shown = -1;
    zvRegReadInt(L"KivoPlayer", L"Setting", L"PlayList", -1, shown);
    EXPECT_EQ(shown, 0);
}

TEST(PlayListWindow, GoesWithTheFrameWhileAJobRuns) {
    WindowHost h({{"ListAddMethod", "2"}});
    ASSERT_NE(h.dlg, nullptr);
    // So many files make it likely that the job is still running when the host goes. Settle is
    // left out on purpose, and the test passes if the teardown neither crashes nor hangs.
    for (int i = 0; i < 2000; ++i) h.File("big/e" + std::to_string(i) + ".mkv");
    h.dlg->AddFiles(h.File("big/e1.mkv"), 2);
    // The destructor of the host deletes the frame: the worker is stopped and joined first.
}

TEST(PlayListWindow, ListBoxWithTheSkinnedScrollBar) {
    DocHost h;
    ASSERT_NE(h.frame, nullptr);
    // The parent frame owns the box, so the plain new needs no matching delete.
    auto* box = new CPlayListBox(h.frame, wxID_ANY, wxPoint(10, 10), wxSize(200, 120));
    for (int i = 0; i < 200; ++i) box->Append(wxString::Format(wxT("row %d"), i));
    h.frame->Show();
    CSkinVerticleScrollbar* bar = box->GetScrollbar();
    ASSERT_NE(bar, nullptr);
    // The bar is a sibling of the list, not its child. Its rectangle is therefore in the frame's
    // coordinates and has to follow every move of the box.
    EXPECT_EQ(bar->GetParent(), h.frame);
    EXPECT_EQ(bar->GetRect(), wxRect(210, 10, 12, 120));  // at the list's right edge, as tall
    box->SetSize(20, 30, 150, 100);
    // The new left edge is 20 + 150 = 170; top and height follow the box, while the width stays
    // 12.
    EXPECT_EQ(bar->GetRect(), wxRect(170, 30, 12, 100));
    // The bar scrolls the list.
    bar->LineDown();
    bar->LineDown();
    // The scrolling may take effect only as events are handled, so the check yields and retries
    // every 10 ms for up to 3 seconds. Passing true to Yield makes a nested call return quietly.
    EXPECT_TRUE(kptest::PollUntil(
        [&] {
            wxTheApp->Yield(true);
            return box->GetTopItem() >= 1;
        },
        3000, 10));
    box->Destroy();  // takes its bar with it
    Pump();
}

}  // namespace
