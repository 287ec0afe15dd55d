/*
 * Builds an about box, a list of text lines and a one-line text entry from resource templates.
 * Each constructor notes in m_bMade whether the window could be built, and DoModal answers
 * IDCANCEL unshown if not. The first two are filled while they are constructed; the text entry is
 * filled in DoModal, so its caller can set title and text in between.
 */
#include "app/dialogs/KivoDialogs.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/KivoPlayerApp.h"
#include "app/KivoSettings.h"
#include "foundation/gui/zvButton.h"
#include "platform/format.h"
#include "platform/gui/resource_dialog.h"
#include "platform/resource.h"

namespace {

constexpr uint32_t kAboutDialog = 100, kLicenseDialog = 332, kSingleStringDialog = 382;
constexpr int kIconControl = 1100, kVersionControl = 1101, kLicenseList = 1009, kEditControl = 1023;
constexpr uint32_t kProgramIcon = 135;

bool MakeFromTemplate(wxDialog* dialog, wxWindow* parent, uint32_t id) {
    const auto t = plat::LoadDialog(id);
    return t && plat::gui::CreateDialogFromTemplate(dialog, parent, *t);
}

// An image that cannot be loaded gives an empty bitmap, so the about box still opens, without its
// picture.
wxBitmap ProgramIcon() {
    wxImage image;
    return zvButton::LoadPngResource(kProgramIcon, image) ? wxBitmap(image) : wxBitmap();
}

}  // namespace

// ---- About ----

CAboutDlg::CAboutDlg(wxWindow* parent) {
    m_bMade = MakeFromTemplate(this, parent, kAboutDialog);
    if (!m_bMade) return;
    // The template's control only marks the place. Its rectangle is read before Destroy, which
    // deletes a child window at once; the new picture takes over its id and is owned by the
    // dialog.
    if (wxWindow* place = FindWindow(kIconControl)) {
        const wxRect r = place->GetRect();
        place->Destroy();
        new wxStaticBitmap(this, kIconControl, ProgramIcon(), r.GetPosition(), r.GetSize());
    }
    if (auto* line = dynamic_cast<wxStaticText*>(FindWindow(kVersionControl))) {
        const plat::VersionBlock* v = plat::OwnResourceModule()->FindVersion();
        // Without a version block the line keeps the template's text. The numbers 1, 2, 0, 7 would
        // show as 1.2.0.7.
        if (v) {
            line->SetLabelText(plat::Format(L"KivoPlayer Version %d.%d.%d.%d", v->productVersion[0],
                                            v->productVersion[1], v->productVersion[2], v->productVersion[3]));
        }
    }
}

int CAboutDlg::DoModal() {
    return m_bMade ? ShowModal() : IDCANCEL;
}

void CKivoPlayerApp::OnAppAbout() {
    KivoShowAboutDialog(GetTopWindow());
}

void KivoShowAboutDialog(wxWindow* parent) {
    CAboutDlg dlg(parent);
    dlg.DoModal();
}

// ---- License ----

const std::vector<unsigned>& CLicenseDlg::LineIds() {
    // The order here is the order of the lines in the list box.
    static const std::vector<unsigned> ids = {112, 107, 108, 140, 141, 142, 143, 144,
                                              145, 146, 147, 148, 149, 150, 151};
    return ids;
}

CLicenseDlg::CLicenseDlg(wxWindow* parent) {
    m_bMade = MakeFromTemplate(this, parent, kLicenseDialog);
    // Done once per dialog: OnInitDialog appends without clearing, so a second call would list the
    // lines twice.
    if (m_bMade) OnInitDialog();
}

void CLicenseDlg::DoDataExchange() {
    m_listBox = dynamic_cast<wxListBox*>(FindWindow(kLicenseList));
}

bool CLicenseDlg::OnInitDialog() {
    DoDataExchange();
    if (!m_listBox) return true;
    for (unsigned id : LineIds()) m_listBox->Append(KivoLoadString(id));
    return true;
}

int CLicenseDlg::DoModal() {
    return m_bMade ? ShowModal() : IDCANCEL;
}

void KivoShowLicenseDialog(wxWindow* parent) {
    CLicenseDlg dlg(parent);
    dlg.DoModal();
}

// ---- text entry ----

CSingleStringDlg::CSingleStringDlg(wxWindow* parent) {
    m_bMade = MakeFromTemplate(this, parent, kSingleStringDialog);
    if (m_bMade) m_edit = dynamic_cast<wxTextCtrl*>(FindWindow(kEditControl));
}

void CSingleStringDlg::DoDataExchange(bool save) {
    // Without an edit box the text stays as it is in both directions.
    if (!m_edit) return;
    if (save) {
        m_strText = m_edit->GetValue().ToStdWstring();
    } else {
        m_edit->ChangeValue(m_strText);
    }
}

bool CSingleStringDlg::OnInitDialog() {
    // The preset text goes in before SelectAll, so that it is selected as a whole and the first
    // key typed replaces it.
    DoDataExchange(false);
    SetTitle(m_strTitle);
    if (m_edit) {
        m_edit->SetFocus();
        m_edit->SelectAll();
    }
    return true;
}

int CSingleStringDlg::DoModal() {
    if (!m_bMade) return IDCANCEL;
    OnInitDialog();
    const int result = ShowModal();
    // The window outlives its modal loop, so the edit box can still be read here. Only OK copies
    // it, which keeps the preset text after Cancel.
    if (result == IDOK) {
        DoDataExchange(true);
        return IDOK;
    }
    return IDCANCEL;
}
