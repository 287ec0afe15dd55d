// The About, licence and text-entry dialogs, made from their templates and driven as a user does
// (the toolkit's input simulation on the test's X server).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/KivoSettings.h"
#include "app/dialogs/KivoDialogs.h"
#include "app_support.h"

namespace {

using apptest::PumpFor;

TEST(CommandDialogs, LicenceListHoldsItsLinesInOrder) {
    CLicenseDlg dlg(nullptr);
    ASSERT_TRUE(dlg.IsMade());
    EXPECT_EQ(dlg.GetTitle(), wxString(L"License Notice"));
    wxListBox* list = dlg.GetListBox();
    ASSERT_NE(list, nullptr);
    const std::vector<unsigned>& ids = CLicenseDlg::LineIds();
    // The count is asserted, not just expected, because the loop below reads the list by the index
    // of ids; a shorter list would be read past its end.
    ASSERT_EQ(list->GetCount(), ids.size());
    for (unsigned i = 0; i < ids.size(); ++i) EXPECT_EQ(list->GetString(i).ToStdWstring(), KivoLoadString(ids[i]));
    EXPECT_EQ(list->GetString(0), wxString());
    EXPECT_EQ(list->GetString(1), wxString(L"FFmpeg 5.1 (as Debian builds it): GNU GPL version 2 or later."));
    EXPECT_EQ(list->GetString(2), wxString(L"SDL 2.26: zlib licence."));
    EXPECT_NE(list->GetString(ids.size() - 1).Find(L"copyright"), wxNOT_FOUND);
    for (unsigned i = 0; i < ids.size(); ++i) EXPECT_EQ(list->GetString(i).Find(L"Inno Setup"), wxNOT_FOUND);
}

TEST(CommandDialogs, AboutBoxShowsIconAndVersion) {
    CAboutDlg dlg(nullptr);
    ASSERT_TRUE(dlg.IsMade());
    EXPECT_EQ(dlg.GetTitle(), wxString(L"About KivoPlayer"));
    auto* icon = dynamic_cast<wxStaticBitmap*>(dlg.FindWindow(1100));
    // A missing control and one of another type both end as null through the cast, so this one
    // check covers both.
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->GetBitmap().IsOk());
    auto* version = dynamic_cast<wxStaticText*>(dlg.FindWindow(1101));
    ASSERT_NE(version, nullptr);
    // Only the beginning is compared, so a new version number does not break the test.
    EXPECT_TRUE(version->GetLabel().StartsWith(L"KivoPlayer Version "));
    EXPECT_NE(dlg.FindWindow(1), nullptr);
}

// Shows the text entry modally and answers it with the simulated pointer and keys.
struct EntryRun {
    int result = 0;
    std::wstring text;
};

// DoModal blocks until the dialog is closed, so the user's part runs from a timer that is started
// before it. The handler checks the title and the preset, clicks into the field, clears it or
// types, and clicks OK or Cancel, which lets DoModal return.
EntryRun RunEntry(const std::wstring& preset, const std::wstring& typed, bool clear, bool cancel) {
    CSingleStringDlg dlg(nullptr);
    dlg.m_strTitle = L"Input the name of bookmark";
    dlg.m_strText = preset;
    wxUIActionSimulator sim;
    bool answered = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Ticks before the dialog is modal and on screen are skipped, since the pointer would have
        // nothing to hit. The flag is set before the first PumpFor, which handles events and could
        // otherwise let a further tick start the answer again.
        if (answered || !dlg.IsModal() || !dlg.IsShownOnScreen()) return;
        answered = true;
        timer.Stop();
        EXPECT_EQ(dlg.GetTitle().ToStdWstring(), L"Input the name of bookmark");
        EXPECT_EQ(dlg.GetEdit()->GetValue().ToStdWstring(), preset);
        // Without a window manager the key focus follows the pointer.
        sim.MouseMove(dlg.GetEdit()->GetScreenRect().GetPosition() + wxPoint(10, 5));
        PumpFor(100);
        sim.MouseClick();
        PumpFor(100);
        if (clear) {
            dlg.GetEdit()->SetFocus();
            // Ctrl+A selects the text so that Delete takes the whole preset.
            sim.Char('A', wxMOD_CONTROL);
            PumpFor(50);
            sim.Char(WXK_DELETE);
        }
        if (!typed.empty()) sim.Text(wxString(typed).utf8_str());
        PumpFor(150);
        wxWindow* button = dlg.FindWindow(cancel ? IDCANCEL : IDOK);
        sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        PumpFor(100);
        sim.MouseClick();
    });
    timer.Start(50);
    EntryRun run;
    run.result = dlg.DoModal();
    // Read after the dialog has closed: on OK it is the field's text, on Cancel it must still be
    // the preset.
    run.text = dlg.m_strText;
    EXPECT_TRUE(answered);
    return run;
}

TEST(CommandDialogs, TextEntryReturnsPresetEditedOrEmptyTextAndNothingOnCancel) {
    struct Row {
        const wchar_t* preset;
        const wchar_t* typed;
        bool clear, cancel;
        int result;
        const wchar_t* text;
    };
    // The rows are a preset taken as it is, text typed into an empty field, a preset deleted and
    // the empty text accepted, and typed text dropped by Cancel, where the preset comes back.
    for (const Row& r : std::vector<Row>{{L"clip.mkv - 12", L"", false, false, IDOK, L"clip.mkv - 12"},
                                         {L"", L"Opening", false, false, IDOK, L"Opening"},
                                         {L"proposal", L"", true, false, IDOK, L""},
                                         {L"proposal", L"typed", false, true, IDCANCEL, L"proposal"}}) {
        const EntryRun run = RunEntry(r.preset, r.typed, r.clear, r.cancel);
        EXPECT_EQ(run.result, r.result) << r.preset << " / " << r.typed;
        EXPECT_EQ(run.text, r.text) << r.preset << " / " << r.typed;
    }
}

}  // namespace
