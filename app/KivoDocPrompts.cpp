/*
 * Asks the user for a text, a subtitle file or a font and returns an empty optional when the
 * question is cancelled. Text and font questions first look for an installed seam and open a real
 * dialog only when there is none; the subtitle question builds a request and hands it to the
 * shared file dialog runner. Fonts travel as pixel heights outside and as point sizes inside the
 * toolkit dialog, with the two conversions at the end joining them.
 */
#include "app/KivoDocPrompts.h"

#include <wx/dcscreen.h>
#include <wx/fontdlg.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/KivoSettings.h"

namespace {

constexpr unsigned kOpenTitle = 61440;     // "Open"
constexpr unsigned kAllFilesName = 61442;  // "All Files (*.*)"
constexpr const wchar_t* kSubtitleFilterName = L"Subtitle File (*.ass;*.smi;*.srt)";
constexpr const wchar_t* kSubtitleExtensions[] = {L".ass", L".smi", L".srt"};

// The seam lives in a function-local static, so it is built on first use and is ready even for a
// caller that runs during static initialisation.
KivoTextPromptSeam& TextSeam() {
    static KivoTextPromptSeam seam;
    return seam;
}

KivoFontPromptSeam& FontSeam() {
    static KivoFontPromptSeam seam;
    return seam;
}

double ScreenDpi() {
    const wxSize ppi = wxScreenDC().GetPPI();
    return ppi.y > 0 ? ppi.y : 96.0;
}

std::optional<KivoFontChoice> ToolkitFontDialog(wxWindow* parent, const KivoFontChoice& start) {
    const double dpi = ScreenDpi();
    // The point size stays fractional here and when read back: at 96 dpi, 30 pixels are 22.5
    // points, and whole points would not return to 30.
    wxFont initial(wxFontInfo(KivoPixelsToPoints(start.pixelHeight, dpi)).FaceName(start.face));
    wxFontData data;
    data.SetInitialFont(initial);
    data.EnableEffects(true);
    wxFontDialog dialog(parent, data);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk()) return std::nullopt;
    return KivoFontChoice{chosen.GetFaceName().ToStdWstring(), KivoPointsToPixels(chosen.GetFractionalPointSize(), dpi)};
}

}  // namespace

KivoTextPromptSeam KivoSetTextPromptSeam(KivoTextPromptSeam seam) {
    // The old seam is handed back so that a caller can restore it afterwards.
    return std::exchange(TextSeam(), std::move(seam));
}

KivoFontPromptSeam KivoSetFontPromptSeam(KivoFontPromptSeam seam) {
    return std::exchange(FontSeam(), std::move(seam));
}

std::optional<std::wstring> KivoPromptText(wxWindow* parent, const std::wstring& title, const std::wstring& preset) {
    if (const KivoTextPromptSeam& seam = TextSeam()) return seam(title, preset);
    CSingleStringDlg dialog(parent);
    dialog.m_strTitle = title;
    dialog.m_strText = preset;
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.m_strText;
}

KivoFileDialogRequest KivoSubtitleDialogRequest() {
    KivoFileDialogRequest request;
    request.title = KivoLoadString(kOpenTitle);
    std::wstring patterns;
    for (const wchar_t* extension : kSubtitleExtensions) {
        // The extensions form one filter entry, joined by semicolons; the separator is skipped
        // before the first. The toolkit's wildcard then alternates description and pattern,
        // divided by bars.
        if (!patterns.empty()) patterns += L";";
        patterns += KivoAnyCasePattern(extension);
    }
    const std::wstring allFiles = KivoLoadString(kAllFilesName);
    request.wildcard = std::wstring(kSubtitleFilterName) + L"|" + patterns + L"|" +
                       (allFiles.empty() ? std::wstring(L"All Files (*.*)") : allFiles) + L"|*";
    request.filterIndex = 0;
    return request;
}

std::optional<std::wstring> KivoPromptSubtitleFile(wxWindow* parent) {
    return KivoRunFileDialog(KivoSubtitleDialogRequest(), parent);
}

std::optional<KivoFontChoice> KivoPromptFont(wxWindow* parent, const KivoFontChoice& start) {
    const KivoFontPromptSeam& seam = FontSeam();
    std::optional<KivoFontChoice> choice = seam ? seam(start) : ToolkitFontDialog(parent, start);
    // Applied to a seam's answer as well as the dialog's, so callers get a height of at least 1
    // from either source.
    if (choice) choice->pixelHeight = std::max(choice->pixelHeight, 1);
    return choice;
}

double KivoPixelsToPoints(int pixelHeight, double dpi) {
    // A resolution of 0 or less falls back to 96, here and in the reverse conversion, so the two
    // stay inverse.
    return std::max(pixelHeight, 1) * 72.0 / (dpi > 0 ? dpi : 96.0);
}

int KivoPointsToPixels(double points, double dpi) {
    return std::max(1, static_cast<int>(std::lround(points * (dpi > 0 ? dpi : 96.0) / 72.0)));
}
