// The play-list window: a resizable modeless dialog (template 325) with a row of eleven image
// buttons over the list, shown in a tree-list control with one hidden-header column. The list
// itself (CPlayList) does the work; the window forwards commands, drops and messages to it.
#pragma once

#include <wx/dialog.h>
#include <wx/listbox.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KivoPlayList.h"
#include "platform/resource.h"
#include "playlist/PlayList.h"
#include "playlist/treelist/TreeListCtrl.h"

class CListBoxScrollTarget;
class CMainFrame;
class CSkinVerticleScrollbar;
class zvButton;

// The list control of the window: its single column is kept exactly as wide as the client area,
// also when the vertical scroll bar comes or goes.
class CPlayListCtrl : public CTreeListCtrl {
  public:
    using CTreeListCtrl::CTreeListCtrl;
    void LayoutChanged() override;
    // Column 0 := the client width, when it differs.
    void FitColumn();

  private:
    bool m_bFitting = false;
};

class CPlayListDlg : public wxDialog, public IKivoPlayList, private ITreeListListener {
  public:
    static constexpr int kTemplateId = 325;
    static constexpr int IDC_LIST = 1009;
    // The buttons in member order, with their tool-tip strings; images are 383 + index.
    static constexpr std::array<int, 11> kButtonIds = {1010, 1014, 1015, 1016, 1011, 1023,
                                                        1024, 1025, 1026, 1012, 1013};
    static constexpr std::array<int, 11> kToolTipIds = {394, 395, 396, 397, 398, 399, 400, 411, 412, 413, 414};
    static constexpr int kFirstImage = 383;
    static constexpr int kMinHeight = 450;

    explicit CPlayListDlg(CMainFrame* owner);
    ~CPlayListDlg() override;
    // Makes the window from the template as a child of `parent` (hidden).
    bool Create(int templateId, wxWindow* parent);

    // IKivoPlayList
    void ShowPlayList(bool show) override;
    bool IsPlayListShown() override { return IsShown(); }
    void DestroyPlayList() override;
    int GetRowCount() override { return m_list ? m_list->GetRowCount() : 0; }
    PlayListItem* GetItemById(int id) override { return m_list ? m_list->GetItemById(id) : nullptr; }
    PlayListItem* GetFirstPlayItem() override { return m_list ? m_list->GetFirstPlayItem() : nullptr; }
    PlayListItem* SelectPlayItem(int id) override;
    PlayListItem* FindNextItem(int id, bool wrap) override;
    PlayListItem* FindPrevItem(int id, bool wrap) override;
    std::wstring GetPlayPathAt(int row) override;
    PlayListItem* SelectItemByPath(const std::wstring& path) override;
    std::wstring GetNextPath(const std::wstring& path, bool wrap) override;
    std::wstring GetPrevPath(const std::wstring& path, bool wrap) override;
    void InsertFileList(const std::vector<std::wstring>& paths) override;
    PlayListItem* InsertCueSheet(std::unique_ptr<zvCueSheet> sheet) override;
    void ClearList() override;
    void SaveList() override;
    int ReplaceList(std::vector<std::wstring> paths) override;
    void AddFiles(const std::wstring& path, int method) override;

    // The window's commands and handlers.
    void OnAddFiles();
    void OnAddFolder();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnDblClkFileList(CTreeListItem* item);
    // Dropped paths: folders give their media and ".cue" files, other files count when they are
    // media or ".cue" files; appended sorted, saved. Nothing plays.
    void OnDropFiles(const std::vector<std::wstring>& paths);
    void OnClose();
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // What the Add Files and Add Folder dialogs chose (tests put their own choices here); an empty
    // result is a cancel.
    using FileChooser = std::function<std::vector<std::wstring>()>;
    using FolderChooser = std::function<std::wstring()>;
    void SetChoosers(FileChooser files, FolderChooser folder);
    // The file dialog's filter: "Video File(*.ext;…)" over patterns that match without regard to
    // case (GTK's patterns are case-sensitive), then "All Files(*.*)".
    static wxString BuildFileFilter();

    CPlayList& List() { return *m_list; }
    CPlayListCtrl* GetListCtrl() { return m_wndList; }
    zvButton* GetButton(int index) { return m_btn[static_cast<std::size_t>(index)]; }
    int GetMinWidth() const { return m_nMinWidth; }
    uintptr_t GetAppMsgWindow() const { return m_appMsgWindow; }

  private:
    void OnInitDialog();
    wxWindow* MakeControl(wxWindow* parent, const plat::DialogControl& control, const wxRect& rect);
    void HookLeftButtonUp(wxWindow* window);
    void OnSizeEvent(wxSizeEvent& e);
    void OnMoveEvent(wxMoveEvent& e);
    void OnCharHook(wxKeyEvent& e);
    void PostCurrentItem(int id);
    std::intptr_t OnTreeListNotify(const NMTREELIST& nm) override;
    void AfterChange();

    CMainFrame* m_pOwnerFrame = nullptr;
    // Client rectangles when the window was made: the margins the list keeps.
    wxRect m_rcDialog, m_rcAdd, m_rcDown, m_rcList;
    std::array<zvButton*, 11> m_btn{};
    CPlayListCtrl* m_wndList = nullptr;
    int m_nMinWidth = 0;
    std::unique_ptr<CPlayList> m_list;
    uintptr_t m_appMsgWindow = 0;
    FileChooser m_chooseFiles;
    FolderChooser m_chooseFolder;
    bool m_bDestroying = false;
    wxPoint m_ptPlace;  // where the window goes when first shown
    bool m_bPlaced = false;
};

// A list box with the skinned vertical scroll bar at its right edge, which scrolls it. No window
// of the program makes one.
class CPlayListBox : public wxListBox {
  public:
    CPlayListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~CPlayListBox() override;
    CSkinVerticleScrollbar* GetScrollbar() { return m_pScrollbar; }

  private:
    void PlaceScrollbar();

    std::unique_ptr<CListBoxScrollTarget> m_target;
    // A sibling of the list (a window cannot hold another as a plain member); destroyed with it.
    CSkinVerticleScrollbar* m_pScrollbar = nullptr;
};

// Registers the window's maker with the application (KivoSetPlayListFactory).
void KivoRegisterPlayListWindow();
