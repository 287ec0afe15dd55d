// Capture: the input text, the device selector and the capture folder and prefix, driven through
// their commands and with the toolkit's input simulation on the test's X server.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/KivoMessages.h"
#include "app/KivoSettings.h"
#include "app/commands/KivoMenu.h"
#include "app/dialogs/KivoCaptureDlg.h"
#include "app/dialogs/KivoDialogMessages.h"
#include "app/dialogs/KivoDialogs.h"
#include "app_support.h"
#include "common/child_process.h"
#include "foundation/zvLog.h"
#include "history_query.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "zvFFMpeg/zvCaptureInput.h"

namespace {

namespace fs = std::filesystem;

// Checks joining and splitting against the same table, so the two functions must stay inverse to
// each other. The last case pins the hard part: a text that begins with "audio=" is a single audio
// name, even when ":audio=" turns up again inside it.
TEST(CaptureInput, VideoThenAudioJoinedByAColonAndSplitBackWhole) {
    struct Case {
        std::wstring video, audio, text;
    } cases[] = {
        {L"", L"", L""},
        {L"/dev/video0", L"", L"video=/dev/video0"},
        {L"", L"alsa_input.usb-mic.analog-stereo", L"audio=alsa_input.usb-mic.analog-stereo"},
        {L"/dev/video2", L"bluez_source.00:11:22:33:44:55.a2dp_source",
         L"video=/dev/video2:audio=bluez_source.00:11:22:33:44:55.a2dp_source"},
        {L"", L"bluez:AA:audio=odd", L"audio=bluez:AA:audio=odd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zvCaptureInputText(c.video, c.audio), c.text);
        const zvCaptureInputParts parts = zvSplitCaptureInput(c.text);
        EXPECT_EQ(parts.video, c.video) << plat::WideToUtf8(c.text);
        EXPECT_EQ(parts.audio, c.audio) << plat::WideToUtf8(c.text);
    }
    // Texts of another form name no device.
    for (const wchar_t* other : {L"/dev/video0", L"x video=/dev/video0", L"Video=/dev/video0"}) {
        // The prefix counts at the very start and in lower case, so a bare path, leading text and
        // "Video=" all give two empty parts.
        const zvCaptureInputParts parts = zvSplitCaptureInput(other);
        EXPECT_TRUE(parts.video.empty() && parts.audio.empty()) << plat::WideToUtf8(other);
    }
}

using apptest::PumpFor;

// The modal dialog of type T that is up, or null.
template <typename T>
T* ShownDialog() {
    // Asking for a dialog that is both modal and on the screen passes over one that is still being
    // built or has already ended.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsModal() && d->IsShownOnScreen()) return d;
    return nullptr;
}

// Runs `command` (which shows a dialog of type T modally) and answers the dialog with `answer`
// once it is on the screen.
template <typename T>
bool Answer(const std::function<void()>& command, const std::function<void(T&)>& answer) {
    // Whatever the host window does as it comes up is done first: without a window manager a
    // window mapped later lies above the dialog and takes its clicks.
    PumpFor(300);
    // Set before the answer runs, because the answer pumps events itself and a further timer tick
    // must not answer a second time. It is also the return value: false means that no dialog of
    // type T was seen.
    bool answered = false;
    wxTimer timer;
    const auto start = std::chrono::steady_clock::now();
    // The command does not return until its dialog ends, so the answer has to come from inside the
    // dialog's own event loop. The timer provides that: it ticks there every 50 ms and looks for
    // the dialog.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        T* dlg = ShownDialog<T>();
        if (!dlg) return;
        if (answered) {
            // An answer that did not end the dialog must not hold the test.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
                // The time is counted from the start of the command. Ending the dialog here lets
                // the command return, so the test fails with a message instead of hanging.
                ADD_FAILURE() << "the dialog stayed open";
                timer.Stop();
                dlg->EndModal(IDCANCEL);
            }
            return;
        }
        answered = true;
        // What a window manager does for a dialog of the frame: keep it above.
        dlg->Raise();
        // Gives the raised dialog time to be drawn and placed before the answer reads positions or
        // clicks.
        PumpFor(200);
        answer(*dlg);
    });
    timer.Start(50);
    command();
    // The handler refers to locals of this function, so no tick may come after this point.
    timer.Stop();
    return answered;
}

// Drives the controls with simulated mouse and keyboard input. The events travel through the
// display server, so each action is followed by a spell of PumpFor in which the toolkit receives
// and handles them; without it the next step would see the old state.
class Pointer {
  public:
    void Click(wxWindow* w) {
        // Without a window manager the host frame, presenting itself as it settles, can come
        // above the dialog; a window manager keeps a dialog above its frame.
        if (wxWindow* top = wxGetTopLevelParent(w)) top->Raise();
        PumpFor(100);
        // Aims at the middle of the control: one at (100, 200) that is 80 by 30 is clicked at
        // (140, 215).
        sim_.MouseMove(w->GetScreenRect().GetPosition() + w->GetSize() / 2);
        PumpFor(120);
        sim_.MouseClick();
        PumpFor(200);
    }
    // Opens the list's pop-up with a click and moves down to the entry with keys.
    void Choose(wxChoice* list, int index) {
        Click(list);
        PumpFor(300);
        // Sends one Down key for each entry between the current selection and the wanted one, so
        // going from 0 to 2 takes two. An index at or above the current entry in the list sends
        // none, so this cannot move upwards.
        for (int i = list->GetSelection(); i < index; ++i) {
            sim_.Char(WXK_DOWN);
            PumpFor(60);
        }
        sim_.Char(WXK_RETURN);
        PumpFor(300);
    }
    void Type(wxTextCtrl* edit, const std::wstring& text) {
        Click(edit);
        // The click put the caret wherever it landed. Moving it to the end makes the typed text
        // follow what is there: "-cam" after "KivoPlayer" gives "KivoPlayer-cam".
        edit->SetInsertionPointEnd();
        sim_.Text(wxString(text).utf8_str());
        PumpFor(200);
    }
    wxUIActionSimulator& sim() { return sim_; }

  private:
    wxUIActionSimulator sim_;
};

// Two cameras and two sources, one of whose names holds ':'.
class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, so it must cope
        // with seams that were not set.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        // The first text of a pair ends up in the capture input and the second is the label in the
        // list. The lists therefore do not depend on the devices of the machine running the test.
        KivoSetCaptureDeviceSource(
            {[] {
                 return std::vector<plat::CaptureDevice>{{"/dev/video0", "Front Camera"},
                                                         {"/dev/video2", "USB Camera"}};
             },
             [] {
                 return std::vector<plat::CaptureDevice>{
                     {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"},
                     {"bluez_source.00:11:22:33:44:55.a2dp_source", "Headset"}};
             }});
        // Messages are collected instead of shown, since a message box would wait for an answer
        // that nobody gives.
        KivoSetDialogMessageSeam(
            [this](const std::wstring& text, const std::wstring&) { messages.push_back(text); });
    }
    // The seams outlast a test and may hold functions that refer to its locals or to this fixture,
    // so they are emptied before the next test can call them.
    void TearDown() override {
        KivoSetCaptureDeviceSource({});
        KivoSetFolderDialogSeam(nullptr);
        KivoSetDialogMessageSeam(nullptr);
    }
    // For a command that shows a modal dialog this returns after the dialog has ended, which is
    // why such calls are wrapped in Answer.
    bool Send(apptest::DocHost& host, uint32_t command) {
        return host.frame->GetCommandRouter().Execute(command);
    }

    Pointer pointer;
    std::vector<std::wstring> messages;
};

// The numbers in a case are list positions, with 0 for "(None)". Case {2, 1} thus takes the second
// camera and the first source, and {0, 0} shows that OK without a device still opens an empty
// text. One host serves the whole table, so each capture replaces the one before.
TEST_F(CaptureTest, ChosenDevicesOpenAsTheCaptureInput) {
    apptest::DocHost host;
    struct Case {
        int video, audio;
        std::wstring text;
    } cases[] = {
        {1, 0, L"video=/dev/video0"},
        {0, 2, L"audio=bluez_source.00:11:22:33:44:55.a2dp_source"},
        {2, 1, L"video=/dev/video2:audio=alsa_input.pci-0000_00_1f.3.analog-stereo"},
        {0, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.text));
        // The counter runs on across the cases, so the check below compares with its value before
        // this one.
        const int opens = host.fake->opens;
        std::vector<std::wstring> entries;
        // Starting at -1 tells a list that was never looked at from one that is empty.
        int frameRates = -1, imageSizes = -1;
        EXPECT_TRUE(Answer<CCaptureDeviceSelector>(
            [&] { Send(host, 33079); },
            [&](CCaptureDeviceSelector& dlg) {
                EXPECT_EQ(dlg.GetTitle(), wxString(L"Capture Device Selector"));
                for (unsigned i = 0; i < dlg.GetVideoList()->GetCount(); ++i)
                    entries.push_back(dlg.GetVideoList()->GetString(i).ToStdWstring());
                frameRates = static_cast<int>(dlg.GetFrameRateList()->GetCount());
                imageSizes = static_cast<int>(dlg.GetImageSizeList()->GetCount());
                // Position 0 needs no input; the selection checks below confirm that an untouched
                // list stands there.
                if (c.video) pointer.Choose(dlg.GetVideoList(), c.video);
                if (c.audio) pointer.Choose(dlg.GetAudioList(), c.audio);
                EXPECT_EQ(dlg.GetVideoList()->GetSelection(), c.video);
                EXPECT_EQ(dlg.GetAudioList()->GetSelection(), c.audio);
                pointer.Click(dlg.FindWindow(IDOK));
            }));
        EXPECT_EQ(entries, (std::vector<std::wstring>{KivoLoadString(168), L"Front Camera", L"USB Camera"}));
        EXPECT_EQ(KivoLoadString(168), L"(None)");
        EXPECT_EQ(frameRates, 0);
        EXPECT_EQ(imageSizes, 0);
        EXPECT_EQ(host.fake->opens, opens + 1);
        EXPECT_EQ(host.fake->openedPath, c.text);
        // Type 3 marks a capture, both in the engine call and in the document's open mode; a file
        // uses 0, as the end of this test shows.
        EXPECT_EQ(host.fake->playType, 3);
        EXPECT_EQ(host.doc->m_nOpenMode, 3);
        EXPECT_EQ(host.fake->setup.preview_enabled, 0);
        // Its history row names the whole text, in no folder.
        EXPECT_EQ(
            apptest::QueryInt(
                host.store, L"select count(*) from playHistory where filename = ? and path = '';", {c.text}),
            1);
    }
    // A file opened afterwards plays as a file.
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("after.mkv")));
    // Guards against the capture mode sticking to the document once a capture has been opened.
    EXPECT_EQ(host.fake->playType, 0);
    EXPECT_EQ(host.doc->m_nOpenMode, 0);
}

TEST_F(CaptureTest, CancelLeavesThePlayingFile) {
    apptest::DocHost host;
    const std::wstring file = host.File("playing.mkv");
    ASSERT_TRUE(host.doc->OnOpenDocumentW(file));
    // Taken after the file is open, so any later change comes from the dialog. A device is picked
    // before Cancel to show that the choice alone has no effect, and that the playing file is not
    // even closed and reopened.
    const int opens = host.fake->opens, closes = host.fake->closes;
    EXPECT_TRUE(Answer<CCaptureDeviceSelector>([&] { Send(host, 33079); },
                                               [&](CCaptureDeviceSelector& dlg) {
                                                   pointer.Choose(dlg.GetVideoList(), 1);
                                                   pointer.Click(dlg.FindWindow(IDCANCEL));
                                               }));
    EXPECT_EQ(host.fake->opens, opens);
    EXPECT_EQ(host.fake->closes, closes);
    EXPECT_EQ(host.doc->GetPathName(), file);
    EXPECT_NE(host.doc->GetEngine(), nullptr);
}

TEST_F(CaptureTest, AnInputThatDoesNotOpenIsReportedAsAFileIs) {
    apptest::DocHost host;
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("playing.mkv")));
    // The state is shared with engines made later, so this affects the next opening and not the
    // file that is already playing.
    host.fake->openResult = false;
    EXPECT_TRUE(Answer<CCaptureDeviceSelector>([&] { Send(host, 33079); },
                                               [&](CCaptureDeviceSelector& dlg) {
                                                   pointer.Choose(dlg.GetAudioList(), 1);
                                                   pointer.Click(dlg.FindWindow(IDOK));
                                               }));
    EXPECT_EQ(host.fake->openedPath, L"audio=alsa_input.pci-0000_00_1f.3.analog-stereo");
    // The earlier file does not come back after a failure: the document is left with no engine, no
    // path and open mode 0.
    EXPECT_EQ(host.doc->GetEngine(), nullptr);
    EXPECT_EQ(host.view->GetOsdLine(0), KivoLoadString(IDS_CANNOT_PLAY));
    EXPECT_EQ(host.doc->m_nOpenMode, 0);
    EXPECT_TRUE(host.doc->GetPathName().empty());
    // Shows that the failure leaves nothing behind that would stop an ordinary file from opening.
    host.fake->openResult = true;
    ASSERT_TRUE(host.doc->OnOpenDocumentW(host.File("next.mkv")));
    EXPECT_EQ(host.fake->playType, 0);
}

TEST_F(CaptureTest, VideoCaptureItemShowsItsTextAndImageCaptureIsOff) {
    apptest::DocHost host;
    KivoCommandRouter& router = host.frame->GetCommandRouter();
    KivoCmdUI start(33076);
    // 33076 has a handler and is therefore enabled and accepted, even though running it has no
    // effect. 33075 has none, so Execute returns false.
    EXPECT_TRUE(router.RouteUpdate(start));
    EXPECT_TRUE(router.IsCommandEnabled(33076));
    EXPECT_TRUE(router.Execute(33076));  // does nothing
    EXPECT_FALSE(router.HasHandler(33075));
    EXPECT_FALSE(router.Execute(33075));
    // The text reaches the menu entry: string 134, or 136 while capturing; Image Capture, with
    // no handler, is grayed.
    auto menu = std::make_shared<KivoMenu>();
    menu->AppendMenu(33076, L"placeholder");
    menu->AppendMenu(33075, L"Image Capture");
    router.UpdatePopup(menu);
    EXPECT_EQ(menu->GetMenuString(0), KivoLoadString(134));
    EXPECT_FALSE(menu->GetEntry(0)->IsGrayed());
    EXPECT_TRUE(menu->GetEntry(1)->IsGrayed());
    // The flag is set by hand because the command does not start a capture. Updating the same menu
    // again must replace the text written by the first update.
    host.doc->m_bCapturing = 1;
    router.UpdatePopup(menu);
    EXPECT_EQ(menu->GetMenuString(0), KivoLoadString(136));
    EXPECT_EQ(KivoLoadString(136), L"Stop Video Capture\tAlt+C");
}

// ---- capture folder and prefix ----

std::wstring StoredText(const kpset::StringValue& v) {
    std::wstring text;
    return zvRegReadString(kpset::kAppName, v.section, v.name, L"<none>", text, 4096) ? text : L"<none>";
}

TEST_F(CaptureTest, CaptureSettingShowsDefaultsAndStoresTheEditedBrowseResult) {
    apptest::DocHost host;
    const std::wstring defaultFolder = plat::DocumentsFolder() + L"/KivoPlayer/Capture";
    std::wstring shownFolder, shownPrefix, browseTitle;
    // Stands in for the folder chooser and stays set for both dialogs below. It also keeps the
    // title it was given, which is checked afterwards.
    KivoSetFolderDialogSeam([&](const std::wstring& title, wxWindow*) -> std::optional<std::wstring> {
        browseTitle = title;
        return std::wstring(L"/media/clips");
    });
    EXPECT_TRUE(Answer<CCapturePropDlg>([&] { Send(host, 33078); },
                                        [&](CCapturePropDlg& dlg) {
                                            EXPECT_EQ(dlg.GetTitle(), wxString(L"Capture Property"));
                                            shownFolder = dlg.GetFolderEdit()->GetValue().ToStdWstring();
                                            shownPrefix = dlg.GetPrefixEdit()->GetValue().ToStdWstring();
                                            // Control 1044 is the browse button: clicking it calls
                                            // the seam, and "/media/clips" replaces the default
                                            // folder in the edit. Typing "/2024" then gives
                                            // "/media/clips/2024", so what is stored is the edited
                                            // text and not the bare browse result.
                                            pointer.Click(dlg.FindWindow(1044));
                                            pointer.Type(dlg.GetFolderEdit(), L"/2024");
                                            pointer.Type(dlg.GetPrefixEdit(), L"-cam");
                                            pointer.Click(dlg.FindWindow(IDOK));
                                        }));
    EXPECT_EQ(shownFolder, defaultFolder);
    EXPECT_EQ(shownPrefix, L"KivoPlayer");
    EXPECT_EQ(browseTitle, L"Browse for folder...");
    EXPECT_EQ(StoredText(kpset::CaptureFolder), L"/media/clips/2024");
    EXPECT_EQ(StoredText(kpset::CapturePrefix), L"KivoPlayer-cam");
    // The document's own copies must change along with the registry, without reopening anything.
    EXPECT_EQ(host.doc->m_strCaptureFolder, L"/media/clips/2024");
    EXPECT_EQ(host.doc->m_strCapturePrefix, L"KivoPlayer-cam");

    // Cancel stores nothing, whatever was edited or browsed.
    EXPECT_TRUE(Answer<CCapturePropDlg>([&] { Send(host, 33078); },
                                        [&](CCapturePropDlg& dlg) {
                                            EXPECT_EQ(dlg.GetFolderEdit()->GetValue(),
                                                      wxString(L"/media/clips/2024"));
                                            // Browsing sets the edit back to "/media/clips", so
                                            // the stored "/media/clips/2024" checked below proves
                                            // that the browse result was dropped too.
                                            pointer.Click(dlg.FindWindow(1044));
                                            pointer.Type(dlg.GetPrefixEdit(), L"-x");
                                            pointer.Click(dlg.FindWindow(IDCANCEL));
                                        }));
    EXPECT_EQ(StoredText(kpset::CaptureFolder), L"/media/clips/2024");
    EXPECT_EQ(StoredText(kpset::CapturePrefix), L"KivoPlayer-cam");
    EXPECT_EQ(host.doc->m_strCapturePrefix, L"KivoPlayer-cam");
    EXPECT_TRUE(messages.empty());
}

TEST_F(CaptureTest, OverLongFolderOrPrefixIsRefused) {
    apptest::DocHost host;
    // With the slash this is 1101 characters, which the dialog must refuse.
    const std::wstring longFolder = L"/" + std::wstring(1100, L'f');
    KivoSetFolderDialogSeam(
        [&](const std::wstring&, wxWindow*) -> std::optional<std::wstring> { return longFolder; });
    bool stayed = false;
    std::wstring afterBrowse;
    int typedLength = 0;
    EXPECT_TRUE(
        Answer<CCapturePropDlg>([&] { Send(host, 33078); },
                                [&](CCapturePropDlg& dlg) {
                                    // A browsed folder that is too long is not taken.
                                    pointer.Click(dlg.FindWindow(1044));
                                    // Read straight after the browse, to show that the refused
                                    // folder left the default in place.
                                    afterBrowse = dlg.GetFolderEdit()->GetValue().ToStdWstring();
                                    // Typing stops at the prefix's limit.
                                    dlg.GetPrefixEdit()->ChangeValue(std::wstring(505, L'p'));
                                    // Of the 20 typed characters 6 still fit: 505 + 6 = 511, the
                                    // length expected below.
                                    pointer.Type(dlg.GetPrefixEdit(), std::wstring(20, L'q'));
                                    typedLength = static_cast<int>(dlg.GetPrefixEdit()->GetValue().length());
                                    // Characters beyond the first plane count twice in the stored text.
                                    dlg.GetPrefixEdit()->ChangeValue(std::wstring(300, L'\U0001F600'));
                                    // The edit holds 300 characters here, within its limit, but
                                    // they take 600 units as UTF-16. The length check on OK has to
                                    // count those units, or the prefix would pass.
                                    pointer.Click(dlg.FindWindow(IDOK));
                                    // Still being modal after OK means the dialog refused the text
                                    // and stayed. A short prefix then lets the second OK close it.
                                    stayed = dlg.IsModal();
                                    dlg.GetPrefixEdit()->ChangeValue(L"ok");
                                    pointer.Click(dlg.FindWindow(IDOK));
                                }));
    EXPECT_EQ(afterBrowse, plat::DocumentsFolder() + L"/KivoPlayer/Capture");
    EXPECT_EQ(typedLength, 511);
    EXPECT_TRUE(stayed);
    // One message comes from the browse and one from the refused OK. This check is fatal because
    // the next lines index the list.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], KivoLoadString(169));
    EXPECT_EQ(messages[1], KivoLoadString(169));
    EXPECT_EQ(StoredText(kpset::CapturePrefix), L"ok");
}

// ---- the real player ----

// The log of this test's process on a file of its own (each test runs in a process of its own
// under ctest); off when the log was already started.
struct LogFile {
    // Must stay declared before the path, which is built from it; members are initialised in the
    // order of their declaration.
    kptest::TempDir dir;
    std::string path = dir.path() + "/capture.log";
    bool on = false;
    LogFile() {
        if (zvConsoleV2::IsInitialized()) return;
        zvLogInit(ZV_LOG_FILE, plat::FromFsPath(path).c_str(), nullptr);
        // Comparing the path confirms that the log really went to this file and not just that
        // starting it returned.
        on = zvConsoleV2::GetFilePath() == plat::FromFsPath(path);
    }
    // The log is written as UTF-16LE, so it is converted before a search with plain strings.
    std::string Text() const { return plat::WideToUtf8(plat::Utf16LEToWide(kptest::ReadFileBytes(path))); }
};

// Runs the same dialog against the real engine: two openings that must fail, then a file that must
// play. The device names are made up so that the failure does not depend on the hardware present.
TEST_F(CaptureTest, TheRealPlayerCannotOpenALiveSourceAndTheNextFilePlays) {
    if (!kptest::HaveProgram("ffmpeg")) GTEST_SKIP() << "needs the ffmpeg tool";
    kptest::TempDir media;
    const std::string clip = media.path() + "/clip.mp4";
    // Makes a clip of three seconds at 25 frames a second, 75 frames in all. The quotes keep a
    // path with spaces in one piece for the shell.
    ASSERT_EQ(
        std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 3 -c:v libx264 "
                     "-preset ultrafast -pix_fmt yuv420p '" +
                     clip + "'")
                        .c_str()),
        0);
    // Started before the engine so that its messages are caught, and declared outside the block
    // below so that it can be read after the host is gone.
    LogFile log;
    KivoSetCaptureDeviceSource({[] {
                                    return std::vector<plat::CaptureDevice>{{"/dev/video-none", "No Camera"}};
                                },
                                [] {
                                    return std::vector<plat::CaptureDevice>{{"no.such.source", "No Source"}};
                                }});
    KivoEngineServices engine = KivoRealEngineServices();
    // Checked before use, since the next lines call these without a further test.
    ASSERT_TRUE(engine.create && engine.global_init && engine.init_sdl);
    engine.global_init();
    engine.init_sdl();
    {
        apptest::DocHost host;
        host.doc->SetEngineFactory(engine.create);
        host.frame->Show();
        PumpFor(300);
        // 0 picks the camera and 1 the sound source. Both sit at position 1 of their list, after
        // "(None)".
        for (int which : {0, 1}) {
            EXPECT_TRUE(Answer<CCaptureDeviceSelector>(
                [&] { Send(host, 33079); },
                [&](CCaptureDeviceSelector& dlg) {
                    pointer.Choose(which ? dlg.GetAudioList() : dlg.GetVideoList(), 1);
                    pointer.Click(dlg.FindWindow(IDOK));
                }));
            EXPECT_EQ(host.doc->GetEngine(), nullptr);
            EXPECT_EQ(host.view->GetOsdLine(0), L"Cannot play the file.");
            EXPECT_EQ(host.doc->m_nOpenMode, 0);
        }
        ASSERT_TRUE(host.doc->OnOpenDocumentW(plat::FromFsPath(clip)));
        EXPECT_EQ(host.doc->m_nOpenMode, 0);
        ASSERT_NE(host.doc->GetEngine(), nullptr);
        EXPECT_TRUE(host.doc->GetEngine()->HasOpenFile());
        host.doc->CloseFFPlay();
        PumpFor(200);
    }
    // Comes after the block so that the host and its engine are gone before the engine's global
    // state is taken down.
    engine.global_uninit();
    // Without a log of its own the searches below would fail for an unrelated reason, so the test
    // stops here.
    ASSERT_TRUE(log.on);
    {
        const std::string text = log.Text();
        EXPECT_NE(text.find("PlayMovie - zaZIDazoVezovoz::OpenFile - Fail"), std::string::npos);
        // The log must name the whole input text of both failed attempts, prefix included.
        EXPECT_NE(text.find("Cannot play (video=/dev/video-none)"), std::string::npos);
        EXPECT_NE(text.find("Cannot play (audio=no.such.source)"), std::string::npos);
    }
}

}  // namespace
