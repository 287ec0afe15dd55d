/*
 * Shows a warning in a modal message box or hands it to a replacement, which is copied under a
 * mutex and called after its release, so it may itself set another one.
 */
#include "app/dialogs/KivoDialogMessages.h"

#include <wx/msgdlg.h>

#include <mutex>

namespace {

std::mutex g_seamMutex;
KivoDialogMessageSeam g_seam;

}  // namespace

void KivoShowDialogMessage(const std::wstring& text, const std::wstring& caption) {
    KivoDialogMessageSeam seam;
    {
        std::lock_guard lock(g_seamMutex);
        seam = g_seam;
    }
    if (seam) {
        seam(text, caption);
        return;
    }
    wxMessageBox(wxString(text), wxString(caption), wxOK | wxICON_WARNING);
}

void KivoSetDialogMessageSeam(KivoDialogMessageSeam seam) {
    std::lock_guard lock(g_seamMutex);
    g_seam = std::move(seam);
}
