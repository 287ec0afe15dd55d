// File Open: the document template's media filter, the remembered folder, and the chosen file
// handed to the document.
#include <wx/docview.h>
#include <wx/filedlg.h>

#include <cwctype>

#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/dialogs/KivoDialogs.h"
#include "foundation/zvLog.h"
#include "foundation/zvText.h"

namespace {

constexpr unsigned kOpenTitle = 61440;    // "Open"
constexpr unsigned kAllFilesName = 61442;  // "All Files (*.*)"
constexpr unsigned kDocTemplate = 135;
constexpr unsigned kCannotPlay = 137;

// A static inside the function is built at its first use, so the seam can be set before this
// file's own globals exist. It has no lock; setting and using it belong on one thread.
KivoFileDialogSeam& Seam() {
    static KivoFileDialogSeam seam;
    return seam;
}

std::optional<std::wstring> ToolkitFileDialog(const KivoFileDialogRequest& r, wxWindow* parent) {
    wxFileDialog dialog(parent, r.title, r.folder, r.fileName, r.wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // The index counts name and pattern pairs from 0, not the separate parts of the wildcard.
    dialog.SetFilterIndex(r.filterIndex);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath().ToStdWstring();
}

}  // namespace

// GTK matches patterns with case; the extension tables do not: "*.[mM][pP]4".
std::wstring KivoAnyCasePattern(const std::wstring& extension) {
    std::wstring pattern = L"*";
    // A letter becomes a set of both its cases, and a character without case stays as it is. The
    // dot has to come with the extension: ".mp4" gives "*.[mM][pP]4", while "mp4" gives
    // "*[mM][pP]4".
    for (wchar_t c : extension) {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(c));
        const wchar_t upper = static_cast<wchar_t>(std::towupper(c));
        if (lower != upper) {
            pattern += L'[';
            pattern += lower;
            pattern += upper;
            pattern += L']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

namespace {

// Empty parts are kept, so positions stay meaningful: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty part.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return parts;
}

bool IsCueFile(const std::wstring& path) {
    const std::size_t dot = path.rfind(L'.');
    // A slash after the last dot means that the dot belongs to a folder: "/disc.cue/track" is no
    // cue file, "/disc/Album.CUE" is.
    if (dot == std::wstring::npos || path.find(L'/', dot) != std::wstring::npos) return false;
    std::wstring ext = path.substr(dot + 1);
    for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
    return ext == L"cue";
}

}  // namespace

void KivoSetFileDialogSeam(KivoFileDialogSeam seam) {
    Seam() = std::move(seam);
}

std::optional<std::wstring> KivoRunFileDialog(const KivoFileDialogRequest& request, wxWindow* parent) {
    const KivoFileDialogSeam& seam = Seam();
    return seam ? seam(request, parent) : ToolkitFileDialog(request, parent);
}

KivoDocTemplateStrings KivoDocTemplateStrings::Parse(const std::wstring& text) {
    const std::vector<std::wstring> f = Split(text, L'\n');
    // Fields missing at the end read as empty and surplus ones are ignored, so a short template
    // string is no error.
    auto at = [&](std::size_t i) { return i < f.size() ? f[i] : std::wstring(); };
    return {at(0), at(1), at(2), at(3), at(4), at(5), at(6)};
}

// Adds one "name|patterns|" entry and selects it. The name "Media" with ".mp4;.mkv" and a count of
// 0 adds "Media|*.[mM][pP]4;*.[mM][kK][vV]|", sets the index to 0 and the count to 1. A template
// without a name or extensions changes nothing.
void CKivoDocManager::AppendFilterSuffix(std::wstring& filter, int& filterCount, int& filterIndex,
                                         const std::wstring& templateText, std::wstring* defaultExt) {
    const KivoDocTemplateStrings t = KivoDocTemplateStrings::Parse(templateText);
    if (t.filterName.empty() || t.filterExt.empty()) return;
    std::vector<std::wstring> extensions;
    for (const std::wstring& e : Split(t.filterExt, L';'))
        if (!e.empty()) extensions.push_back(e);
    if (extensions.empty()) return;
    // Only the first extension counts, without its dot, and only while the caller's default is
    // still empty. Empty extensions were dropped above, so first[0] exists.
    if (defaultExt && defaultExt->empty()) {
        const std::wstring& first = extensions.front();
        *defaultExt = first[0] == L'.' ? first.substr(1) : first;
    }
    filterIndex = filterCount;
    filter += t.filterName + L"|";
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i) filter += L";";
        filter += KivoAnyCasePattern(extensions[i]);
    }
    filter += L"|";
    ++filterCount;
}

bool CKivoDocManager::DoPromptFileName(std::wstring& fileName, unsigned titleId, long, bool,
                                       const std::wstring* templateText) {
    KivoFileDialogRequest request;
    const std::optional<std::wstring> title = plat::LoadString(titleId);
    // A missing title ends the prompt before a dialog appears; the caller sees the same false as
    // for Cancel.
    if (!title) {
        zvLogError(L"CKivoDocManager::DoPromptFileName - no title string %d", static_cast<int>(titleId));
        return false;
    }
    request.title = *title;

    CKivoPlayerDoc* doc = nullptr;
    CKivoPlayerApp* app = KivoApp();
    if (app) doc = app->GetDocument();
    if (!doc) doc = wxDynamicCast(GetCurrentDocument(), CKivoPlayerDoc);
    // The last folder is offered only when the document has a view; otherwise the folder stays
    // empty.
    if (doc && doc->GetKivoView()) request.folder = doc->m_strLastFolder;

    std::wstring filter;
    int count = 0, index = 0;
    std::wstring defaultExt;
    const std::wstring ownTemplate = templateText ? *templateText : KivoLoadString(kDocTemplate);
    // With the count at 0 the template's filter becomes entry 0 and all files entry 1. If the
    // template adds nothing, index 0 selects all files.
    AppendFilterSuffix(filter, count, index, ownTemplate, &defaultExt);
    const std::wstring allFiles = KivoLoadString(kAllFilesName);
    // The pattern is "*" because "*.*" would hide names without a dot.
    filter += (allFiles.empty() ? std::wstring(L"All Files (*.*)") : allFiles) + L"|*";
    ++count;
    request.wildcard = filter;
    request.filterIndex = index;
    request.fileName = fileName;

    // A hidden pointer is brought back first, as the dialog needs it.
    if (app && !app->m_bCursorShown) app->ShowMouseCursor(true);
    if (doc) doc->m_bFileDialogOpen = 1;
    wxWindow* parent = doc && doc->GetKivoView() ? doc->GetKivoView()->GetFrame() : nullptr;
    const std::optional<std::wstring> chosen = KivoRunFileDialog(request, parent);
    // Cleared before the answer is looked at, so that Cancel does not leave the document marked as
    // having a dialog open.
    if (doc) doc->m_bFileDialogOpen = 0;
    if (!chosen) return false;
    // The caller's name changes only when a file was chosen.
    fileName = *chosen;
    return true;
}

void KivoOnFileOpen() {
    auto* manager = dynamic_cast<CKivoDocManager*>(wxDocManager::GetDocumentManager());
    if (!manager) return;
    std::wstring path;
    if (!manager->DoPromptFileName(path, kOpenTitle, 0, true, nullptr)) return;
    CKivoPlayerApp* app = KivoApp();
    CKivoPlayerDoc* doc = app ? app->GetDocument() : nullptr;
    // The application's document comes first; the manager's current one stands in when there is
    // none.
    if (!doc) doc = wxDynamicCast(manager->GetCurrentDocument(), CKivoPlayerDoc);
    if (!doc) return;
    // The same file chosen again is opened again: the document is reused for every open.
    if (!zvIsVideoFile(path) && !zvIsAudioFile(path) && !IsCueFile(path)) {
        // The all files entry lets any file through the dialog, so one that is neither video,
        // audio nor cue sheet is turned away here, before the document is touched.
        if (CKivoPlayerView* view = doc->GetKivoView()) view->ShowOsdMessage(kCannotPlay);
        return;
    }
    doc->OnOpenDocumentW(path);
}
