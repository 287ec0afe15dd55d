/*
 * Shows the play list as a modeless window and passes clicks, drops, double clicks and worker
 * messages to the CPlayList it owns, fitting the list's single column again after operations that
 * may change its rows. Create builds the controls from a template, and OnInitDialog then connects
 * the list through a poster, a current-item sink and an opener. Work that must not run inside an
 * input handler is queued with CallAfter and checks m_bDestroying when its turn comes. The list
 * exists from OnInitDialog until the destructor, so callers outside that span get null, empty or
 * zero answers. A list box with a skinned scroll bar and the window's factory close the code.
 */
#include "playlist/PlayListDlg.h"

#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>

#include <cwctype>

#include "app/KivoMessages.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/controls/SkinVerticleScrollbar.h"
#include "foundation/gui/zvButton.h"
#include "foundation/zvLog.h"
#include "foundation/zvText.h"
#include "platform/appmsg.h"
#include "platform/gui/resource_dialog.h"
#include "platform/gui/window_focus.h"
#include "platform/resource.h"
#include "zvFFMpeg/zvCueSheet.h"

namespace {

constexpr std::uint32_t kListStyle = 0x417EF9;
constexpr std::uint32_t kColumnFormat = 0x104144;
// Values of 10000 pixels or more are not taken as a size.
constexpr int kImplausibleSize = 10000;

// A pattern that matches the extension in any case: "mkv" gives "*.[mM][kK][vV]".
wxString AnyCasePattern(const wchar_t* extension) {
    wxString p = wxT("*.");
    for (const wchar_t* c = extension; *c; ++c) {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*c)));
        const wchar_t upper = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(*c)));
        // Characters with no case pair, such as digits, stay as they are: "mp4" gives
        // "*.[mM][pP]4".
        if (lower == upper) {
            p += wxUniChar(*c);
        } else {
            p += wxT('[');
            p += wxUniChar(lower);
            p += wxUniChar(upper);
            p += wxT(']');
        }
    }
    return p;
}

// The window's place and size are written for others; nothing here reads them back.
void WriteOnly(const kpset::WrittenValue& v, int value) {
    zvRegWriteInt(kpset::kAppName, v.section, v.name, value);
}

class PlayListDropTarget : public wxFileDropTarget {
  public:
    explicit PlayListDropTarget(CPlayListDlg* dlg) : m_pDlg(dlg) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        std::vector<std::wstring> paths;
        // The names are copied into a vector of their own because the queued call runs after this
        // handler has returned and can no longer use the toolkit's array.
        for (const wxString& f : files) paths.push_back(f.ToStdWstring());
        // Not inside the toolkit's drop handling: the drag source waits for its answer.
        m_pDlg->CallAfter([dlg = m_pDlg, paths] { dlg->OnDropFiles(paths); });
        return true;
    }

  private:
    CPlayListDlg* m_pDlg;
};

}  // namespace

// ---- the list control ----

void CPlayListCtrl::LayoutChanged() {
    CTreeListCtrl::LayoutChanged();
    FitColumn();
}

// Setting the width can itself lead to a layout change, which comes back here through
// LayoutChanged; m_bFitting ends that recursion. A width that already fits is left alone, so
// repeated calls cost little.
void CPlayListCtrl::FitColumn() {
    if (m_bFitting || Core().GetColumnCount() == 0) return;
    const int width = Core().GetClientRect().Width();
    if (Core().GetColumnWidth(0) == width) return;
    m_bFitting = true;
    Core().SetColumnWidth(0, width);
    m_bFitting = false;
}

// ---- the window ----

CPlayListDlg::CPlayListDlg(CMainFrame* owner) : m_pOwnerFrame(owner) {}

CPlayListDlg::~CPlayListDlg() {
    m_bDestroying = true;
    // Unregistering comes before the list goes, so no late worker result is delivered to a window
    // that is half taken down.
    if (m_appMsgWindow) plat::UnregisterAppMsgWindow(m_appMsgWindow);
    // Workers first, then the records, while the control still exists.
    m_list.reset();
    // The control is a child window and is deleted only in the wxWidgets base destructor, when the
    // listener part of this object no longer exists. Without this it would keep a dangling
    // pointer.
    if (m_wndList) m_wndList->SetListener(nullptr);
}

// Returns false when the template cannot be loaded, its controls cannot be made, or it holds no
// list control. The last check must precede OnInitDialog, which uses m_wndList without testing it.
// After a failure the caller still has to destroy the object, as MakePlayListWindow does.
bool CPlayListDlg::Create(int templateId, wxWindow* parent) {
    const auto t = plat::LoadDialog(static_cast<std::uint32_t>(templateId));
    if (!t) return false;
    const plat::gui::ControlFactory factory = [this](wxWindow* p, const plat::DialogControl& c, const wxRect& r) {
        return MakeControl(p, c, r);
    };
    if (!plat::gui::CreateDialogFromTemplate(this, parent, *t, factory)) return false;
    if (!m_wndList) return false;
    // A pop-up template without an absolute position sits at its owner's client origin.
    if (parent) m_ptPlace = parent->ClientToScreen(wxPoint(0, 0));
    Move(m_ptPlace);
    OnInitDialog();
    return true;
}

// Called back for the template's controls while the dialog is being built. A button's slot in
// m_btn is its index in kButtonIds, so id 1010 lands in slot 0 and id 1013 in slot 10;
// OnInitDialog relies on this for images, tool tips and the minimum width.
wxWindow* CPlayListDlg::MakeControl(wxWindow* parent, const plat::DialogControl& control, const wxRect& rect) {
    if (control.id == IDC_LIST) {
        m_wndList = new CPlayListCtrl(parent, IDC_LIST, 0, rect.GetPosition(), rect.GetSize());
        return m_wndList;
    }
    for (std::size_t i = 0; i < kButtonIds.size(); ++i) {
        if (control.id != kButtonIds[i]) continue;
        m_btn[i] = new zvButton(parent, control.id, wxString(control.text), rect.GetPosition(), rect.GetSize());
        return m_btn[i];
    }
    return nullptr;
}

void CPlayListDlg::OnInitDialog() {
    // These rectangles are the reference for later resizing and must be taken while the template's
    // layout is untouched.
    m_rcDialog = wxRect(wxPoint(0, 0), GetClientSize());
    m_rcAdd = m_btn[0] ? m_btn[0]->GetRect() : wxRect();
    m_rcDown = m_btn[10] ? m_btn[10]->GetRect() : wxRect();
    m_rcList = m_wndList->GetRect();
    // The button row plus a right margin equal to the left one, as a window width.
    const int decoration = GetSize().x - GetClientSize().x;
    // GetRight is the last pixel inside the rectangle, hence the + 1. With the first button at x =
    // 8 and the last covering 400 to 423, the client needs 424 + 8 = 432 pixels, and the window
    // decoration comes on top.
    m_nMinWidth = m_rcDown.GetRight() + 1 + m_rcAdd.x + decoration;
    SetSizeHints(wxSize(m_nMinWidth, kMinHeight));

    CTreeListCore& core = m_wndList->Core();
    core.SetStyle(kListStyle);
    CTreeListHeaderCore& header = core.GetHeaderCtrl();
    header.SetHeaderStyle((header.GetHeaderStyle() & ~(TLHS_SHOWHEAD | TLHS_DRAGDROP | TLHS_HOTTRACK)) | 0x8);
    m_wndList->Invalidate();
    core.InsertColumn(L"FileName", kColumnFormat, 0, -1, 0, 0);
    m_wndList->FitColumn();
    m_wndList->SetListener(this);

    m_list = std::make_unique<CPlayList>(core);
    m_appMsgWindow = plat::RegisterAppMsgWindow(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) { return WindowProc(message, wParam, lParam); });
    // The poster runs on worker threads, so it captures the handle by value and never touches the
    // dialog.
    const uintptr_t window = m_appMsgWindow;
    m_list->SetPoster([window](uint64_t serial) {
        return plat::PostAppMessage(window, WM_ADDFILES_RESULT, static_cast<uintptr_t>(serial), 0);
    });
    m_list->SetCurrentItemSink([this](int id) { PostCurrentItem(id); });
    // The stored position of the path is reset before the file is opened. Without a document the
    // request is dropped.
    m_list->SetOpener([this](const PlayListItem& item) {
        CKivoPlayerDoc* doc = m_pOwnerFrame ? m_pOwnerFrame->GetKivoDocument() : nullptr;
        if (!doc) return;
        const std::wstring path = item.GetPlayPath();
        doc->ResetPlayPosition(path);
        doc->OnOpenDocumentWithoutListUpdate(path, item.start, item.end);
    });
    m_list->LoadList();

    for (std::size_t i = 0; i < m_btn.size(); ++i) {
        if (!m_btn[i]) continue;
        // Image, id and tool tip share one index: slot 4 is button 1011 with image 387 and string
        // 398.
        m_btn[i]->SetImages(kFirstImage + static_cast<int>(i), 0, 0);
        zvButton::AddToolTip(kButtonIds[i], this, kToolTipIds[i]);
    }
    SetDropTarget(new PlayListDropTarget(this));

    // Button clicks are command events, which travel up from the button to its parent, so binding
    // them on the dialog by id is enough.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFiles(); }, 1010);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFolder(); }, 1014);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, 1011);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveUp(); }, 1012);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveDown(); }, 1013);
    Bind(wxEVT_SIZE, &CPlayListDlg::OnSizeEvent, this);
    Bind(wxEVT_MOVE, &CPlayListDlg::OnMoveEvent, this);
    Bind(wxEVT_CHAR_HOOK, &CPlayListDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnClose(); });
    // This reaches the child windows that exist now; a child added later would need its own hook.
    HookLeftButtonUp(this);
}

void CPlayListDlg::HookLeftButtonUp(wxWindow* window) {
    // Every click in the window hands the keyboard back to the main window, so the player's keys
    // keep working and the list shows its unfocused selection.
    window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        // Skipping lets the clicked control finish its own handling, and the queued call moves the
        // focus only after that.
        e.Skip();
        CallAfter([this] {
            if (!m_bDestroying && m_pOwnerFrame) plat::FocusTopLevelWindow(m_pOwnerFrame);
        });
    });
    for (wxWindow* child : window->GetChildren()) HookLeftButtonUp(child);
}

void CPlayListDlg::OnCharHook(wxKeyEvent& e) {
    // Enter and Escape would end a dialog; this one stays.
    switch (e.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_ESCAPE:
            return;
        default:
            e.Skip();
    }
}

void CPlayListDlg::OnSizeEvent(wxSizeEvent& e) {
    e.Skip();
    const wxSize client = GetClientSize();
    if (m_wndList) {
        // The margins are constants of the original layout. If the client was 500 wide and the
        // list 480, the margin is 20, and a client of 700 gives a list of 680. The lower bound of
        // 0 keeps a tiny client from producing a negative size.
        const int marginX = m_rcDialog.width - m_rcList.width;
        const int marginY = m_rcDialog.height - m_rcList.height;
        m_wndList->SetSize(m_wndList->GetPosition().x, m_wndList->GetPosition().y,
                           std::max(0, client.x - marginX), std::max(0, client.y - marginY));
        m_wndList->FitColumn();
    }
    wxSize size = GetSize();
    // An outer width of 12000, for example, is not written; the client width takes its place.
    // Height is treated separately.
    if (size.x >= kImplausibleSize) size.x = client.x;
    if (size.y >= kImplausibleSize) size.y = client.y;
    WriteOnly(kpset::PlayListWidth, size.x);
    WriteOnly(kpset::PlayListHeight, size.y);
}

void CPlayListDlg::OnMoveEvent(wxMoveEvent& e) {
    e.Skip();
    const wxPoint at = GetPosition();
    WriteOnly(kpset::PlayListPosX, at.x);
    WriteOnly(kpset::PlayListPosY, at.y);
}

// The event is not skipped, so the toolkit's default closing does not follow and the list keeps
// its contents for the next show.
void CPlayListDlg::OnClose() {
    KivoWrite(kpset::PlayList, 0);
    Show(false);  // a modeless window is only hidden
}

void CPlayListDlg::ShowPlayList(bool show) {
    Show(show);
    if (!show) return;
    // The toolkit centres a dialog on its parent as it maps it: it goes back where it was put. The
    // toolkit may not know of the centring yet, so the place is asked for twice (a move to where it
    // thinks the window is would be ignored).
    if (!m_bPlaced) {
        // Set before the queued call runs, so a second show in between does not queue another
        // move. Later shows leave the window where the user dragged it.
        m_bPlaced = true;
        CallAfter([this] {
            if (m_bDestroying) return;
            // The one-pixel detour makes the second move differ from the place the toolkit has on
            // record.
            Move(m_ptPlace + wxPoint(1, 0));
            Move(m_ptPlace);
        });
    }
    Raise();
}

// StopJobs waits for the workers, so none is still running when the records are released. Destroy
// defers the deletion of a top-level window, and until then m_bDestroying silences callbacks that
// are already queued.
void CPlayListDlg::DestroyPlayList() {
    m_bDestroying = true;
    if (m_list) {
        m_list->StopJobs();
        m_list->ClearList();
    }
    Destroy();
}

void CPlayListDlg::AfterChange() {
    // Added or removed rows can make the vertical scroll bar appear or vanish, which changes the
    // client width.
    if (m_wndList) m_wndList->FitColumn();
}

// ---- the list's operations ----

PlayListItem* CPlayListDlg::SelectPlayItem(int id) {
    return m_list ? m_list->SelectPlayItem(id) : nullptr;
}

PlayListItem* CPlayListDlg::FindNextItem(int id, bool wrap) {
    return m_list ? m_list->FindNextItem(id, wrap) : nullptr;
}

PlayListItem* CPlayListDlg::FindPrevItem(int id, bool wrap) {
    return m_list ? m_list->FindPrevItem(id, wrap) : nullptr;
}

std::wstring CPlayListDlg::GetPlayPathAt(int row) {
    return m_list ? m_list->GetPlayPathAt(row) : std::wstring();
}

PlayListItem* CPlayListDlg::SelectItemByPath(const std::wstring& path) {
    return m_list ? m_list->SelectItemByPath(path) : nullptr;
}

std::wstring CPlayListDlg::GetNextPath(const std::wstring& path, bool wrap) {
    return m_list ? m_list->GetNextPath(path, wrap) : std::wstring();
}

std::wstring CPlayListDlg::GetPrevPath(const std::wstring& path, bool wrap) {
    return m_list ? m_list->GetPrevPath(path, wrap) : std::wstring();
}

void CPlayListDlg::InsertFileList(const std::vector<std::wstring>& paths) {
    if (!m_list) return;
    m_list->InsertFileList(paths);
    AfterChange();
}

PlayListItem* CPlayListDlg::InsertCueSheet(std::unique_ptr<zvCueSheet> sheet) {
    // Without a list the sheet is released with the parameter. Otherwise the list owns both the
    // sheet and the returned record.
    if (!m_list) return nullptr;
    PlayListItem* item = m_list->InsertCueSheet(std::move(sheet));
    AfterChange();
    return item;
}

void CPlayListDlg::ClearList() {
    if (m_list) m_list->ClearList();
}

void CPlayListDlg::SaveList() {
    if (m_list) m_list->SaveList();
}

int CPlayListDlg::ReplaceList(std::vector<std::wstring> paths) {
    return m_list ? m_list->ReplaceList(std::move(paths)) : 0;
}

void CPlayListDlg::AddFiles(const std::wstring& path, int method) {
    // The job's serial is not needed here: it comes back in WM_ADDFILES_RESULT, and WindowProc
    // hands it to the list.
    if (m_list) m_list->AddFiles(path, method);
}

// ---- commands ----

wxString CPlayListDlg::BuildFileFilter() {
    std::wstring shown;
    zvBuildVideoFilter(shown);
    wxString patterns;
    // The extension table ends at the first null pointer. "mkv" and "mp4" together give
    // "*.[mM][kK][vV];*.[mM][pP]4".
    for (int i = 0; const wchar_t* ext = zvGetVideoExtension(i); ++i) {
        if (!patterns.empty()) patterns += wxT(';');
        patterns += AnyCasePattern(ext);
    }
    return wxString::Format(wxT("Video File(%s)|%s|All Files(*.*)|*"), wxString(shown), patterns);
}

void CPlayListDlg::SetChoosers(FileChooser files, FolderChooser folder) {
    m_chooseFiles = std::move(files);
    m_chooseFolder = std::move(folder);
}

void CPlayListDlg::OnAddFiles() {
    std::vector<std::wstring> paths;
    if (m_chooseFiles) {
        paths = m_chooseFiles();
    } else {
        wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString, BuildFileFilter(),
                            wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        wxArrayString chosen;
        dialog.GetPaths(chosen);
        for (const wxString& p : chosen) paths.push_back(p.ToStdWstring());
    }
    // A cancelled or empty choice leaves the list as it was.
    if (paths.empty() || !m_list) return;
    m_list->AppendPaths(std::move(paths));
    AfterChange();
}

void CPlayListDlg::OnAddFolder() {
    std::wstring folder;
    if (m_chooseFolder) {
        folder = m_chooseFolder();
    } else {
        wxDirDialog dialog(nullptr, wxT("Select Folder"));
        if (dialog.ShowModal() != wxID_OK) return;
        folder = dialog.GetPath().ToStdWstring();
    }
    if (folder.empty() || !m_list) return;
    std::vector<std::wstring> paths;
    CFolderAction action;
    action.output = &paths;
    action.Traverse(folder, 1);
    // A folder in which nothing was found still reaches ReplaceList; only an empty folder name
    // stops the command.
    m_list->ReplaceList(std::move(paths));
    AfterChange();
}

void CPlayListDlg::OnRemove() {
    if (!m_list) return;
    m_list->OnRemove();
    AfterChange();
}

void CPlayListDlg::OnMoveUp() {
    if (m_list) m_list->OnMoveUp();
}

void CPlayListDlg::OnMoveDown() {
    if (m_list) m_list->OnMoveDown();
}

void CPlayListDlg::OnDblClkFileList(CTreeListItem* item) {
    if (m_list) m_list->OnDblClkFileList(item);
}

void CPlayListDlg::OnDropFiles(const std::vector<std::wstring>& dropped) {
    // The call was queued by the drop target, so the window may have begun to close in the
    // meantime.
    if (!m_list || m_bDestroying) return;
    std::vector<std::wstring> paths;
    for (const std::wstring& p : dropped) {
        if (zvIsFolder(p)) {
            zvMediaFileCollector().Collect(p, paths);
        } else if (KivoPlayListMediaType(p) != 0 || KivoIsCuePath(p)) {
            paths.push_back(p);
        }
    }
    // When no dropped path qualifies, the list is neither changed nor saved.
    if (paths.empty()) return;
    m_list->AppendPaths(std::move(paths));
    AfterChange();
}

void CPlayListDlg::PostCurrentItem(int id) {
    // Posting lets the current list operation finish before the frame reacts. A frame that has no
    // message window yet gets no notice.
    if (m_pOwnerFrame && m_pOwnerFrame->GetAppMsgWindow())
        plat::PostAppMessage(m_pOwnerFrame->GetAppMsgWindow(), WM_SET_CURRENT_ITEM, static_cast<uintptr_t>(id), 0);
}

intptr_t CPlayListDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == WM_ADDFILES_RESULT && m_list && !m_bDestroying) {
        m_list->OnAddFilesResult(static_cast<uint64_t>(wParam));
        AfterChange();
    }
    return 0;
}

std::intptr_t CPlayListDlg::OnTreeListNotify(const NMTREELIST& nm) {
    if (nm.hdr.code == TLN_DBLCLK) {
        // Not inside the control's own mouse handling: opening a file takes a while.
        CTreeListItem* item = nm.pItem;
        // The record's id is kept instead of the row pointer, because the row may be deleted
        // before the queued call runs; the row is looked up again then.
        const int id = m_list ? static_cast<int>(m_list->Control().GetItemData(item)) : 0;
        CallAfter([this, id] {
            if (m_list && !m_bDestroying) OnDblClkFileList(m_list->GetRowOf(id));
        });
    }
    return 0;
}

// ---- the list box with the skinned scroll bar ----

CPlayListBox::CPlayListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListBox(parent, id, pos, size, 0, nullptr, wxLB_EXTENDED | wxLB_NEEDED_SB) {
    m_target = std::make_unique<CListBoxScrollTarget>(this);
    // The bar is created on the list's parent, so it has to follow the list by hand when that
    // moves as well as when it is resized.
    m_pScrollbar = new CSkinVerticleScrollbar(parent, wxID_ANY);
    m_pScrollbar->SetList(m_target.get());
    PlaceScrollbar();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        PlaceScrollbar();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        e.Skip();
        PlaceScrollbar();
    });
}

CPlayListBox::~CPlayListBox() {
    if (m_pScrollbar) {
        // The bar is detached first because m_target, which it scrolls through, is freed right
        // after this body.
        m_pScrollbar->SetList(nullptr);
        m_pScrollbar->Destroy();
        m_pScrollbar = nullptr;
    }
}

void CPlayListBox::PlaceScrollbar() {
    if (!m_pScrollbar) return;
    const wxRect r = GetRect();
    // GetRect is in the parent's coordinates, which the sibling bar shares. A list at x = 10 that
    // is 100 wide ends at pixel 109, so the bar starts at 110.
    m_pScrollbar->SetSize(r.GetRight() + 1, r.y, CSkinVerticleScrollbarModel::kWidth, r.height);
}

// ---- registration ----

namespace {

IKivoPlayList* MakePlayListWindow(CMainFrame* owner) {
    auto* dlg = new CPlayListDlg(owner);
    if (!dlg->Create(CPlayListDlg::kTemplateId, owner)) {
        zvLogError(L"CMainFrame::OnCreate - the play list window cannot be made");
        // A window that failed halfway is still destroyed through the toolkit, and the caller
        // receives null.
        dlg->Destroy();
        return nullptr;
    }
    return dlg;
}

}  // namespace

void KivoRegisterPlayListWindow() {
    // Has to run before the application asks the factory for the window.
    KivoSetPlayListFactory(&MakePlayListWindow);
}
