/*
 * Runs two modal dialogs built from resource templates: one lists devices and keeps the names
 * picked, the other edits a folder and a prefix that are stored as settings. Both take the same
 * path: the constructor builds the window and finds its controls, DoModal fills them through
 * OnInitDialog, and OnOK copies the choices into public members before it ends the dialog. The
 * device listing and the folder chooser can each be replaced for the whole process, and one mutex
 * guards both replacements.
 */
#include "app/dialogs/KivoCaptureDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/textctrl.h>

#include <mutex>

#include "app/KivoSettings.h"
#include "app/dialogs/KivoDialogMessages.h"
#include "app/dialogs/KivoDialogs.h"
#include "platform/gui/resource_dialog.h"
#include "platform/resource.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kSelectorDialog = 419, kPropertyDialog = 417;
constexpr int kVideoList = 1047, kFrameRateList = 1050, kImageSizeList = 1052, kAudioList = 1048;
constexpr int kFolderEdit = 1043, kBrowseButton = 1044, kPrefixEdit = 1045;
constexpr unsigned IDS_NO_DEVICE = 168, IDS_CAPTURE_TEXT_TOO_LONG = 169;
constexpr int kSourceTimeoutMs = 2000;

// Guards both replaceable functions below. It is held only while one is copied or swapped, not
// while one runs.
std::mutex g_seamMutex;
KivoCaptureDeviceSource g_deviceSource;
KivoFolderDialogSeam g_folderSeam;

// False when the template is not found or the window cannot be built from it. The constructors
// keep the result in m_bMade, and DoModal then answers IDCANCEL without showing anything.
bool MakeFromTemplate(wxDialog* dialog, wxWindow* parent, uint32_t id) {
    const auto t = plat::LoadDialog(id);
    return t && plat::gui::CreateDialogFromTemplate(dialog, parent, *t);
}

// The replacement is copied under the lock and called after its release, so one that takes long
// blocks nobody and one that sets another source does not deadlock.
std::vector<plat::CaptureDevice> Devices(bool video) {
    std::function<std::vector<plat::CaptureDevice>()> list;
    {
        std::lock_guard lock(g_seamMutex);
        list = video ? g_deviceSource.video : g_deviceSource.audio;
    }
    if (list) return list();
    // Video and audio fall back separately: a source with only `video` set still gets the system's
    // audio list.
    return video ? plat::ListVideoCaptureDevices() : plat::ListAudioCaptureSources(kSourceTimeoutMs);
}

// Entry 0 is the text for no device, so device i stands at entry i + 1 and Chosen subtracts one.
// Clearing first keeps a second filling from doubling the entries.
void Fill(wxChoice* choice, const std::vector<plat::CaptureDevice>& devices) {
    if (!choice) return;
    choice->Clear();
    choice->Append(KivoLoadString(IDS_NO_DEVICE));
    for (const plat::CaptureDevice& d : devices) choice->Append(wxString::FromUTF8(d.description));
    choice->SetSelection(0);
}

// The device behind the chosen entry; none for the first entry or no choice.
std::wstring Chosen(const wxChoice* choice, const std::vector<plat::CaptureDevice>& devices) {
    const int index = choice ? choice->GetSelection() : wxNOT_FOUND;
    // With three devices the entries run from 0 to 3. Entry 0 and wxNOT_FOUND (-1) give an empty
    // name; entry 3 passes, as 3 > 3 is false, and reads devices[2].
    if (index <= 0 || static_cast<std::size_t>(index) > devices.size()) return {};
    return plat::Utf8ToWide(devices[static_cast<std::size_t>(index) - 1].name);
}

std::optional<std::wstring> ChooseFolder(const std::wstring& title, wxWindow* parent) {
    KivoFolderDialogSeam seam;
    {
        std::lock_guard lock(g_seamMutex);
        seam = g_folderSeam;
    }
    if (seam) return seam(title, parent);
    wxDirDialog dialog(parent, wxString(title), wxEmptyString, wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath().ToStdWstring();
}

}  // namespace

// Both functions are replaced together, so a source with one of them empty also drops an earlier
// replacement for that one.
void KivoSetCaptureDeviceSource(KivoCaptureDeviceSource source) {
    std::lock_guard lock(g_seamMutex);
    g_deviceSource = std::move(source);
}

void KivoSetFolderDialogSeam(KivoFolderDialogSeam seam) {
    std::lock_guard lock(g_seamMutex);
    g_folderSeam = std::move(seam);
}

// ---- device selector ----

CCaptureDeviceSelector::CCaptureDeviceSelector(wxWindow* parent) {
    m_bMade = MakeFromTemplate(this, parent, kSelectorDialog);
    if (!m_bMade) return;
    DoDataExchange();
    // The handler does not skip the event, so the toolkit's own button handling does not follow
    // and OnOK alone ends the dialog.
    if (wxWindow* ok = FindWindow(IDOK)) ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

// A control that is missing or of another type becomes null, which Fill and Chosen accept: that
// list stays unfilled and gives an empty name.
void CCaptureDeviceSelector::DoDataExchange() {
    m_videoList = dynamic_cast<wxChoice*>(FindWindow(kVideoList));
    m_frameRateList = dynamic_cast<wxChoice*>(FindWindow(kFrameRateList));
    m_imageSizeList = dynamic_cast<wxChoice*>(FindWindow(kImageSizeList));
    m_audioList = dynamic_cast<wxChoice*>(FindWindow(kAudioList));
}

bool CCaptureDeviceSelector::OnInitDialog() {
    // The lists are kept as members because Chosen finds a device by its position. A choice
    // control and its vector must be refilled together, or an entry would stand for another
    // device.
    m_videoDevices = Devices(true);
    m_audioDevices = Devices(false);
    Fill(m_videoList, m_videoDevices);
    Fill(m_audioList, m_audioDevices);
    return true;
}

void CCaptureDeviceSelector::OnOK() {
    m_strVideoDevice = Chosen(m_videoList, m_videoDevices);
    m_strAudioDevice = Chosen(m_audioList, m_audioDevices);
    EndModal(IDOK);
}

int CCaptureDeviceSelector::DoModal() {
    if (!m_bMade) return IDCANCEL;
    OnInitDialog();
    // Closing by other means than OK comes back as IDCANCEL, and the two name members then keep
    // what they held before.
    return ShowModal() == IDOK ? IDOK : IDCANCEL;
}

// ---- capture folder and prefix ----

CCapturePropDlg::CCapturePropDlg(wxWindow* parent) {
    m_bMade = MakeFromTemplate(this, parent, kPropertyDialog);
    if (!m_bMade) return;
    m_folderEdit = dynamic_cast<wxTextCtrl*>(FindWindow(kFolderEdit));
    m_prefixEdit = dynamic_cast<wxTextCtrl*>(FindWindow(kPrefixEdit));
    // Typing stops where the settings' read buffers end.
    if (m_folderEdit) m_folderEdit->SetMaxLength(kFolderChars);
    if (m_prefixEdit) m_prefixEdit->SetMaxLength(kPrefixChars);
    if (wxWindow* browse = FindWindow(kBrowseButton))
        browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    if (wxWindow* ok = FindWindow(IDOK)) ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

// ChangeValue, unlike SetValue, sends no text event, so filling the edits does not look like
// typing.
void CCapturePropDlg::DoDataExchange(bool save) {
    if (save) {
        if (m_folderEdit) m_strFolder = m_folderEdit->GetValue().ToStdWstring();
        if (m_prefixEdit) m_strPrefix = m_prefixEdit->GetValue().ToStdWstring();
        return;
    }
    if (m_folderEdit) m_folderEdit->ChangeValue(m_strFolder);
    if (m_prefixEdit) m_prefixEdit->ChangeValue(m_strPrefix);
}

bool CCapturePropDlg::OnInitDialog() {
    // The settings are read at each DoModal, so text put into the fields beforehand is
    // overwritten.
    m_strFolder = KivoRead(kpset::CaptureFolder, kpset::CaptureFolderDefault());
    m_strPrefix = KivoRead(kpset::CapturePrefix);
    DoDataExchange(false);
    return true;
}

void CCapturePropDlg::OnBrowse() {
    // Taking the edits first keeps a folder or prefix that was typed but not yet stored; without
    // it the exchange at the end would put the old texts back. After Cancel the edits show what
    // they showed before.
    DoDataExchange(true);
    if (std::optional<std::wstring> folder = ChooseFolder(L"Browse for folder...", nullptr)) {
        // The edit would cut a longer path to another folder's name.
        if (plat::Utf16Length(*folder) > kFolderChars)
            KivoShowDialogMessage(KivoLoadString(IDS_CAPTURE_TEXT_TOO_LONG), L"Capture Property");
        else
            m_strFolder = *folder;
    }
    DoDataExchange(false);
}

// Both lengths are checked before either value is written, so a refusal leaves both settings as
// they were. They count UTF-16 units: a character outside the basic plane counts as two, so text
// within the edit's limit can still be refused.
void CCapturePropDlg::OnOK() {
    DoDataExchange(true);
    // A stored text longer than its reader's buffer would read back as absent and be lost.
    if (plat::Utf16Length(m_strFolder) > kFolderChars || plat::Utf16Length(m_strPrefix) > kPrefixChars) {
        KivoShowDialogMessage(KivoLoadString(IDS_CAPTURE_TEXT_TOO_LONG), L"Capture Property");
        return;
    }
    KivoWrite(kpset::CaptureFolder, m_strFolder);
    KivoWrite(kpset::CapturePrefix, m_strPrefix);
    EndModal(IDOK);
}

int CCapturePropDlg::DoModal() {
    if (!m_bMade) return IDCANCEL;
    OnInitDialog();
    return ShowModal() == IDOK ? IDOK : IDCANCEL;
}
