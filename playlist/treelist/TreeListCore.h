// The tree-list control without a window: items and columns, selection, expansion, check and
// lock boxes, layout and scrolling, hit testing, painting into a canvas, and the mouse and
// keyboard handling. The window layer (CTreeListCtrl) feeds it input and implements its host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playlist/treelist/TreeListCanvas.h"
#include "playlist/treelist/TreeListHeader.h"
#include "playlist/treelist/TreeListItem.h"
#include "playlist/treelist/TreeListTip.h"
#include "playlist/treelist/TreeListTypes.h"

// Control style bits.
enum : std::uint32_t {
    TLC_TREELIST = 0x1,
    TLC_BKGNDIMAGE = 0x2,
    TLC_BKGNDCOLOR = 0x4,
    TLC_DOUBLECOLOR = 0x8,
    TLC_MULTIPLESELECT = 0x10,
    TLC_SHOWSELACTIVE = 0x20,
    TLC_SHOWSELALWAYS = 0x40,
    TLC_SHOWSELFULLROWS = 0x80,
    TLC_HGRID = 0x200,
    TLC_VGRID = 0x400,
    TLC_TGRID = 0x800,
    TLC_HGRID_EXT = 0x1000,
    TLC_VGRID_EXT = 0x2000,
    TLC_HGRID_FULL = 0x4000,
    TLC_READONLY = 0x8000,
    TLC_TREELINE = 0x10000,
    TLC_ROOTLINE = 0x20000,
    TLC_BUTTON = 0x40000,
    TLC_CHECKBOX = 0x80000,
    TLC_LOCKBOX = 0x100000,
    TLC_IMAGE = 0x200000,
    TLC_NOAUTOCHECK = 0x40000000,
    TLC_NOAUTOLOCK = 0x80000000,
};

// Control state bits.
enum : std::uint32_t {
    TLS_CREATED = 0x1,
    TLS_OFFSCREEN = 0x2,
    TLS_FOCUS = 0x4,
    TLS_CAPTURE = 0x8,
    TLS_EDIT = 0x10,
    TLS_ENDEDIT = 0x20,
    TLS_DRAGITEM = 0x40,
};

// Notification codes.
enum : int {
    TLN_CELLCHANGING = -420,
    TLN_ITEMCHANGING = -421,
    TLN_ENDEDIT = -422,
    TLN_DRAGENTER = -423,
    TLN_DRAGLEAVE = -424,
    TLN_DRAGOVER = -425,
    TLN_DROP = -426,
    TLN_CHECKCLICK = -427,
    TLN_LOCKCLICK = -428,
    TLN_SELCHANGING = -450,
    TLN_SELCHANGED = -451,
    TLN_ITEMEXPANDING = -454,
    TLN_ITEMEXPANDED = -455,
    TLN_BEGINDRAG = -456,
    TLN_BEGINCONTROL = -459,
    TLN_ENDCONTROL = -460,
    TLN_DBLCLK = -462,
};

// Hit zones.
enum : int {
    TLHT_ONITEM = 0x1,
    TLHT_ONITEMBUTTON = 0x2,
    TLHT_ONITEMCHECKBOX = 0x4,
    TLHT_ONITEMLOCKBOX = 0x8,
    TLHT_ONITEMIMAGE = 0x10,
    TLHT_ONITEMTEXT = 0x20,
};

// Expand codes, navigation codes.
enum : int { TLE_EXPAND = 0, TLE_COLLAPSE = 1, TLE_TOGGLE = 2, TLE_COLLAPSERESET = 3 };
enum : int {
    TLGN_ROOT = 0,
    TLGN_NEXT = 1,
    TLGN_PREVIOUS = 2,
    TLGN_PARENT = 3,
    TLGN_CHILD = 4,
    TLGN_FIRSTVISIBLE = 5,
    TLGN_NEXTVISIBLE = 6,
    TLGN_PREVIOUSVISIBLE = 7,
    TLGN_FIRSTSELECT = 9,
    TLGN_NEXTSELECT = 10,
};

// Scroll bar codes, key codes and mouse flags, with the values the input layer maps onto.
enum : int {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};
enum : int {
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
};

// Column edit types: the in-place editor a column's cells get.
enum : int { TLET_STATIC = 0, TLET_EDIT = 1, TLET_COMBO = 2 };

// Item drag styles and timers.
enum : std::uint32_t {
    TLC_DRAGITEM = 0x1000000,  // items can be dragged
    TLC_DROPITEM = 0x2000000,  // items of other controls can be dropped here
    TLC_DROPTHIS = 0x4000000,  // with TLC_DROPITEM: items of this control too
    TLC_DROPROOT = 0x8000000,  // a drop on empty space is allowed
};
enum : int { TLT_EXPAND = 1, TLT_SCROLL = 2 };

// DragOver results: 0 refused, 1 not a target (arrow), 2 on an item, 3 on empty space.
enum : int { TLD_REFUSED = 0, TLD_NONE = 1, TLD_ONITEM = 2, TLD_ONROOT = 3 };
enum : unsigned {
    MK_LBUTTON = 0x1,
    MK_RBUTTON = 0x2,
    MK_SHIFT = 0x4,
    MK_CONTROL = 0x8,
    MK_MBUTTON = 0x10,
};

// Special item handles: parent and insert positions. They are never dereferenced.
inline CTreeListItem* const TLI_ROOT = reinterpret_cast<CTreeListItem*>(std::uintptr_t{0xFFFF0001});
inline CTreeListItem* const TLI_LAST = reinterpret_cast<CTreeListItem*>(std::uintptr_t{0xFFFF0002});
inline CTreeListItem* const TLI_FIRST = reinterpret_cast<CTreeListItem*>(std::uintptr_t{0xFFFF0003});
inline CTreeListItem* const TLI_SORT = reinterpret_cast<CTreeListItem*>(std::uintptr_t{0xFFFF0004});

// The notification record: header, item, one int.
struct NMHDR {
    void* hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    int code = 0;
};
// Item drag notifications carry the source control's window (its hdr.hwndFrom) in pSource and
// the item under the cursor (TLN_DRAGOVER) or dropped on (TLN_DROP, null for empty space) in
// pItem: a pointer never travels in the int.
struct NMTREELIST {
    NMHDR hdr;
    CTreeListItem* pItem = nullptr;
    int nCol = 0;
    void* pSource = nullptr;
};

// The parent's side: replies synchronously; -1 vetoes where a code allows it.
class ITreeListListener {
  public:
    virtual ~ITreeListListener() = default;
    virtual std::intptr_t OnTreeListNotify(const NMTREELIST& nm) = 0;
};

class CTreeListCore;

// The window's side: metrics, invalidation, cursor and capture, focus, screen coordinates and
// timers, the in-place editors and the item drag's floating windows.
class ITreeListHost {
  public:
    virtual ~ITreeListHost() = default;
    virtual int MeasureText(const std::wstring& text) = 0;  // control font, pixels
    virtual int GetFontHeight() { return 0; }               // negative: character height
    virtual int GetVScrollWidth() { return 16; }
    virtual int GetHScrollHeight() { return 16; }
    virtual bool WindowExists() { return true; }
    virtual bool IsWindowVisible() { return false; }
    virtual bool IsWindowEnabled() { return true; }
    virtual void Invalidate() {}
    virtual void UpdateNow() {}
    virtual void SetRedraw(bool /*on*/) {}
    virtual void TakeFocus() {}
    virtual void SetCursor(int /*id*/) {}
    virtual void CaptureMouse() {}
    virtual void ReleaseMouse() {}
    virtual void LayoutChanged() {}                      // scroll bars, client area or header rectangle moved
    virtual TLPoint ToScreen(TLPoint p) { return p; }    // client to screen
    virtual TLPoint FromScreen(TLPoint p) { return p; }  // screen to client
    virtual TLPoint GetCursorClientPos() { return {-1, -1}; }
    virtual void GetDragThreshold(int& cx, int& cy) { cx = cy = 4; }
    virtual void StartTimer(int /*id*/, int /*ms*/) {}
    virtual void StopTimer(int /*id*/) {}

    // In-place editors, addressed by edit type (TLET_*). MoveEditor moves, enables, shows and
    // focuses; HideEditor gives the focus back to the control, then hides and disables.
    virtual void ResetEditors() {}  // static and edit texts cleared, combo emptied
    virtual void SetEditorText(int /*type*/, const std::wstring& /*text*/) {}
    virtual std::wstring GetEditorText(int /*type*/) { return {}; }
    virtual void SetEditorAlignment(int /*type*/, int /*align*/) {}  // 0 left, 1 centre, 2 right
    virtual void SelectEditorText() {}
    virtual void InsertEditorChoice(int /*index*/, const std::wstring& /*text*/) {}  // -1 appends
    virtual void SelectEditorChoice(int /*index*/) {}
    virtual void MoveEditor(int /*type*/, const TLRect& /*rect*/) {}
    virtual void HideEditor(int /*type*/) {}

    // Item drag: the tree-list control under a screen point (null when none), translucency,
    // and the source's floating windows (screen coordinates).
    virtual CTreeListCore* ControlAtScreen(TLPoint /*p*/) { return nullptr; }
    virtual bool IsLayered() { return false; }
    virtual void CreateDragWindows(const TLRect& /*dragRect*/) {}  // drag window shown, marker hidden
    virtual void MoveDragWindow(const TLRect& /*rect*/) {}
    virtual void MoveDropMarker(TLPoint /*p*/) {}  // the point the arrow's tip aims at
    virtual void HideDropMarker() {}
    virtual void DestroyDragWindows() {}
};

// The rows of a drag image: the bitmap y of the top of visible row 0, the x of the rows' left
// edge, the first row painted and how many slots.
struct TLDragRows {
    int y0 = 0;
    int x = 0;
    int first = 0;
    int count = 0;
};

// The drag image's size and its premultiplied pixel (alpha << 24 | r << 16 | g << 8 | b) for
// colour (r, g, b) covering `coverage` (0..255) of the pixel at row `a`, column `j`: alpha 160 at
// the centre falling to 0 at 160 px from it.
enum : int { TLDRAG_SIZE = 320, TLDRAG_HALF = 160 };
std::uint32_t TreeListDragPixel(unsigned r, unsigned g, unsigned b, unsigned coverage, int a, int j);

// The item drop marker's outline: an arrow pointing right with its tip at (15, 8).
std::vector<TLPoint> TreeListDropMarkerShape();

struct TLScrollInfo {
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
    // Shown when there is something to scroll.
    bool IsShown() const { return nMax > nMin && nPage < nMax - nMin + 1; }
};

enum { SB_HORZ = 0, SB_VERT = 1 };

class CTreeListCore {
  public:
    CTreeListCore();
    virtual ~CTreeListCore();
    CTreeListCore(const CTreeListCore&) = delete;
    CTreeListCore& operator=(const CTreeListCore&) = delete;

    void SetHost(ITreeListHost* host) { m_pHost = host; }
    void SetListener(ITreeListListener* listener, void* hwndFrom = nullptr, std::uintptr_t id = 0);
    // Stops every notification; the window calls it when destruction begins.
    void DetachListener() { m_pListener = nullptr; }
    // Font, row and header heights, first layout. Call once the host can answer.
    bool InitializeControl();
    void SetWindowSize(int width, int height);
    void OnDestroy();
    void Invalidate() { Redraw(); }

    // Style, state and colours.
    std::uint32_t GetStyle() const { return m_dwStyle; }
    std::uint32_t SetStyle(std::uint32_t style);
    std::uint32_t GetControlState(std::uint32_t mask) const { return m_dwState & mask; }
    void SetControlState(std::uint32_t add, std::uint32_t remove) { m_dwState = (m_dwState | add) & ~remove; }
    CTreeListHeaderCore& GetHeaderCtrl() { return m_wndHeader; }
    const CTreeListHeaderCore& GetHeaderCtrl() const { return m_wndHeader; }
    CTreeListTipCore& GetTipCtrl() { return m_wndTip; }
    int GetItemHeight() const { return m_nItemHeight; }
    int RecalcItemHeight();
    int GetImageList() const { return m_nImageList; }
    void SetImageList(int list);
    int GetTextWidth(const std::wstring& text) const;
    COLORREF GetBkColor(int kind) const;
    COLORREF SetBkColor(COLORREF colour, int kind);
    COLORREF GetTextColor() const { return m_crColors[16]; }
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetColor(int index) const { return index >= 0 && index < 20 ? m_crColors[index] : 0; }

    // Columns.
    bool InsertColumn(const wchar_t* title, std::uint32_t format = TLF_DEFAULT, int width = 0, int image = -1,
                      int minWidth = 0, int maxWidth = 0);
    bool DeleteColumn(int column);
    int GetColumnCount() const { return static_cast<int>(m_arColumns.size()); }
    CTreeListColumnInfo& GetColumnInfo(int column);
    const CTreeListColumnInfo& GetColumnInfo(int column) const;
    int GetColumnWidth(int column) const { return GetColumnInfo(column).m_nWidth; }
    void SetColumnWidth(int column, int width);
    std::uint32_t GetColumnFormat(int column) const { return GetColumnInfo(column).m_dwFormat; }
    std::uint32_t SetColumnFormat(int column, std::uint32_t add, std::uint32_t remove);
    int GetColumnEditType(int column) const { return GetColumnInfo(column).m_nEditType; }
    int SetColumnEditType(int column, int type) { return GetColumnInfo(column).SetEditType(type); }
    int GetColumnImage(int column) const { return GetColumnInfo(column).m_nImage; }
    int SetColumnImage(int column, int image);
    std::wstring GetColumnText(int column) const { return GetColumnInfo(column).m_strCaption; }
    void SetColumnText(int column, const wchar_t* title);
    std::wstring GetColumnChoices(int column) const { return GetColumnInfo(column).m_strChoices; }
    void SetColumnChoices(int column, const wchar_t* text) { GetColumnInfo(column).SetChoices(text); }
    int GetTotalColumnWidth() const;
    const std::vector<int>& GetColumnOrder() const { return m_arColumnOrder; }
    void SetColumnOrder(const std::vector<int>& order);
    std::vector<int>& ColumnOrder() { return m_arColumnOrder; }
    const std::vector<int>& GetSortList() const { return m_arSortList; }
    std::vector<int>& SortList() { return m_arSortList; }

    // Items.
    CTreeListItem* InsertItem(const wchar_t* text, CTreeListItem* parent = TLI_ROOT,
                              CTreeListItem* position = TLI_LAST);
    int InsertItemAtIndex(int row, const wchar_t* text);
    void DeleteItem(CTreeListItem* item);
    bool RemoveItem(CTreeListItem* item);
    bool DeleteItemByIndex(int row);
    bool DeleteAllItems();
    // Puts the item (with its subtree, data and state) before its previous sibling; FALSE when it
    // is the first of its siblings.
    bool MoveItemBeforePrevSibling(CTreeListItem* item);

    CTreeListItem* GetRootItem() const { return m_pRootItem; }
    CTreeListItem* GetNextItem(CTreeListItem* item, int code) const;
    CTreeListItem* GetNextVisibleItem(CTreeListItem* item) const;
    CTreeListItem* GetPrevVisibleItem(CTreeListItem* item) const;
    CTreeListItem* GetLastVisibleDescendant(CTreeListItem* item) const;
    CTreeListItem* GetChildItem(CTreeListItem* item) const;
    CTreeListItem* GetParentItem(CTreeListItem* item) const;
    CTreeListItem* GetNextSiblingItem(CTreeListItem* item) const { return item ? item->m_pNext : nullptr; }
    CTreeListItem* GetPrevSiblingItem(CTreeListItem* item) const { return item ? item->m_pPrev : nullptr; }
    bool ItemHasChildren(CTreeListItem* item) const { return item && item->m_pChild; }
    CTreeListItem* GetLastChildItem(CTreeListItem* item) const;
    CTreeListItem* FindChildItem(CTreeListItem* parent, CTreeListItem* item) const;

    int GetCount() const { return m_pRootItem->m_nChildren - 1; }
    int GetVisibleCount() const { return m_pRootItem->m_nVisibleChildren - 1; }
    int GetSubtreeRowCount(CTreeListItem* item) const;
    int GetSelectedCount() const { return static_cast<int>(m_arSelect.size()); }

    const wchar_t* GetItemText(CTreeListItem* item, int column = 0) const;
    bool SetItemText(CTreeListItem* item, const wchar_t* text, int column = 0);
    std::uintptr_t GetItemData(CTreeListItem* item) const { return item ? item->m_dwData : 0; }
    void SetItemData(CTreeListItem* item, std::uintptr_t data);
    std::uint32_t GetItemState(CTreeListItem* item, std::uint32_t mask = 0xFFFFFFFF) const;
    void SetItemState(CTreeListItem* item, std::uint32_t add, std::uint32_t remove = 0);
    void GetItemImage(CTreeListItem* item, int& normal, int& expanded) const;
    void SetItemImage(CTreeListItem* item, int normal, int expanded, int selected, int expandedSelected);

    const wchar_t* GetItemTextByIndex(int row) const;
    bool SetItemTextByIndex(int row, int column, const wchar_t* text);
    std::uintptr_t GetItemDataByIndex(int row) const;
    void SetItemDataByIndex(int row, std::uintptr_t data);
    std::uint32_t GetItemStateByIndex(int row, std::uint32_t mask = 0xFFFFFFFF) const;
    void SetItemStateByIndex(int row, std::uint32_t add, std::uint32_t remove = 0);
    bool GetItemImageByIndex(int row, int& normal, int& expanded) const;
    bool SetItemImageByIndex(int row, int normal, int expanded, int selected, int expandedSelected);
    int GetNeighbourIndex(int row, unsigned flags) const;

    int GetCheck(CTreeListItem* item) const { return item ? item->GetCheck() : 0; }
    int GetLock(CTreeListItem* item) const { return item ? item->GetLock() : 0; }
    void SetCheck(CTreeListItem* item, bool flag);
    void SetLock(CTreeListItem* item, bool flag);
    void ToggleCheck(CTreeListItem* item);
    void ToggleLock(CTreeListItem* item);

    bool Expand(CTreeListItem* item, int code, int column = 0);
    bool ExpandItem(CTreeListItem* item, int code) { return Expand(item, code, m_nFocusColumn); }

    void SelectItem(CTreeListItem* item, int column = 0, bool exclusive = true);
    void SelectItemAdditive(CTreeListItem* item) { SelectItem(item, 0, false); }
    int SelectItemByIndex(int row);
    void ClearSelection() { SelectItem(nullptr, 0, true); }
    void FocusItem(CTreeListItem* item, int column);
    CTreeListItem* GetFirstSelectedItem() const { return m_arSelect.empty() ? nullptr : m_arSelect.front(); }
    CTreeListItem* GetNextSelectedItem(CTreeListItem* item) const;
    // Walking the selection by position: the root stands for "before the first entry".
    CTreeListItem* GetFirstSelectedPosition() const { return m_arSelect.empty() ? nullptr : m_pRootItem; }
    CTreeListItem* GetNextSelected(CTreeListItem*& position) const;
    int GetFirstSelectedIndex() const;
    std::vector<int> GetSelectedItemIndices(int count) const;
    const std::vector<CTreeListItem*>& GetSelectionList() const { return m_arSelect; }
    CTreeListItem* GetFocusedItem() const { return m_pFocusItem; }
    int GetFocusColumn() const { return m_nFocusColumn; }
    void SetDropHighlightItem(CTreeListItem* item);
    CTreeListItem* GetDropHighlightItem() const { return m_pTargetItem; }
    void SetHoverItem(CTreeListItem* item);
    CTreeListItem* GetHoverItem() const { return m_pHoverItem; }
    void SetEditItem(CTreeListItem* item, int column) {
        m_pEditItem = item;
        m_nEditColumn = column;
    }
    CTreeListItem* GetEditItem() const { return m_pEditItem; }
    int GetEditColumn() const { return m_nEditColumn; }

    // In-place editing.
    bool BeginEdit(CTreeListItem* item, int column);
    bool EndEdit();
    bool CancelEdit();
    // The edit type of the editor GetEditControl gives for (item, column); -1 for none.
    int GetEditControlType(CTreeListItem* item, int column) const;
    int GetPrevEditableColumn() const;
    int GetNextEditableColumn() const;
    bool OnFocusChange(bool otherIsOwn, bool gaining);
    bool OnEditKey(int vk, unsigned mods);
    // A press on the scroll bars or the frame.
    void OnNonClientPress();
    bool CommitEditCell();
    bool CommitEditItem();
    bool CommitEdit();
    void ShowEditControl(CTreeListItem* item, int column);
    void HideEditControl();
    void ReshowEditControl(CTreeListItem* item, int column);
    bool ShowStaticEditor(CTreeListItem* item, int column, TLRect r);
    bool ShowEditEditor(CTreeListItem* item, int column, TLRect r);
    bool ShowComboEditor(CTreeListItem* item, int column, TLRect r);
    void HideStaticEditor();
    void HideEditEditor();
    void HideComboEditor();
    void MoveStaticEditor(CTreeListItem* item, int column, const TLRect& r);
    void MoveEditEditor(CTreeListItem* item, int column, const TLRect& r);
    void MoveComboEditor(CTreeListItem* item, int column, const TLRect& r);
    const CTreeListItem* GetEditStartTexts() const { return m_pEditTexts.get(); }
    // The combo's choices: the text cut at every "|", empty pieces kept.
    static std::vector<std::wstring> SplitChoices(const std::wstring& choices);

    // Item drag and drop. The source's side:
    bool BeginItemDrag(int x, int y);
    void OnItemDragMove(int x, int y);
    bool EndItemDrag(int x, int y);
    bool CancelItemDrag();
    // The target's side (screen coordinates):
    int DragOver(CTreeListCore& source, CTreeListItem*& item, int sx, int sy);
    bool DragLeave(CTreeListCore& source);
    int DropOn(CTreeListCore& source, int sx, int sy);
    bool CanAcceptDrop(CTreeListCore& source);
    bool IsInDraggedSelection(CTreeListItem* item) const;
    void SwapSiblings(CTreeListItem* a, CTreeListItem* b);
    void MoveSiblingAfter(CTreeListItem* item, CTreeListItem* sibling);
    void OnTimer(int id);
    CTreeListCore* GetDragTarget() const { return m_pTargetCtrl; }
    bool HasDragWindows() const { return m_bDragWindows; }
    TLPoint GetDragPressPoint() const { return m_ptPress; }
    // The drag image's rows, painted into a TLDRAG_SIZE square canvas.
    TLDragRows GetDragRowsLayout() const;
    void DrawDragRows(ITreeListCanvas& dc);
    // The opaque drag window's one row: colour 0 and the first selected item.
    void DrawDragWindow(ITreeListCanvas& dc, const TLRect& client);
    void* GetWindowHandle() const { return m_hwndFrom; }
    void SetWindowHandle(void* hwndFrom, std::uintptr_t id) {
        m_hwndFrom = hwndFrom;
        m_nId = id;
    }

    // Rows.
    CTreeListItem* GetItemByIndex(int row) const;
    int GetItemIndex(CTreeListItem* item) const;
    CTreeListItem* GetItemAtRow(int row) const { return GetItemByIndex(row); }

    // Layout and scrolling.
    void UpdateLayout();
    void UpdateScrollBars();
    bool EnsureVisible(CTreeListItem* item, int column);
    bool GetItemRect(CTreeListItem* item, TLRect& rect) const;
    bool GetCellRect(CTreeListItem* item, int column, TLRect& rect) const;
    int GetTopIndex() const { return m_sbVert.nPos; }
    int GetCountPerPage() const { return m_rcRows.Height() / RowHeight() + 1; }
    int GetRowsHeight() const { return GetVisibleCount() * RowHeight(); }
    TLPoint GetRowsOrigin() const { return {m_rcRows.left, m_rcRows.top}; }
    bool GetClientArea(TLRect& rect) const {
        rect = m_rcClient;
        return m_rcClient.IsEmpty();
    }
    const TLRect& GetClientRect() const { return m_rcClient; }
    const TLRect& GetHeaderRect() const { return m_rcHeader; }
    const TLRect& GetRowsRect() const { return m_rcRows; }
    const TLScrollInfo& GetScrollInfo(int bar) const { return bar == SB_HORZ ? m_sbHorz : m_sbVert; }
    int GetScrollPos(int bar) const { return GetScrollInfo(bar).nPos; }
    void SetScrollPos(int bar, int pos);
    void OnHScroll(int code, int trackPos = 0);
    void OnVScroll(int code, int trackPos = 0);
    void OnMouseWheel(int delta);

    // Hit testing.
    CTreeListItem* HitTest(int x, int y, int* zone = nullptr, int* column = nullptr,
                           TLRect* rect = nullptr) const;

    // Painting.
    void DrawControl(ITreeListCanvas& dc);

    // Input.
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    void OnLButtonDblClk(unsigned flags, int x, int y);
    void OnRButtonDown(unsigned flags, int x, int y);
    void OnRButtonDblClk(unsigned flags, int x, int y);
    void OnMouseMove(unsigned flags, int x, int y);
    void OnSetFocus(bool fromOutside);
    void OnKillFocus(bool toOutside);
    void OnCaptureLost();
    // A key pressed while the control has the focus; TRUE when consumed.
    bool OnKeyDown(int vk, unsigned mods);
    bool OnNavigationKey(int vk, unsigned mods);

    std::intptr_t SendNotify(int code, CTreeListItem* item, int column);
    std::intptr_t SendNotifyValue(int code, CTreeListItem* item, int value);
    std::intptr_t SendDragNotify(int code, CTreeListCore& source, CTreeListItem* item);
    std::intptr_t SendRecord(int code, CTreeListItem* item, int value, void* source);

  private:
    struct CellLayout {
        int buttonLeft = -1;  // connector column, -1 when none
        TLRect check, lock, image;
        int textLeft = 0;
    };
    int RowHeight() const { return m_nItemHeight > 0 ? m_nItemHeight : 1; }
    int PageRows() const;
    bool IsColumnShown(int column) const;
    CTreeListItem* ResolveParent(CTreeListItem* parent) const {
        return parent == TLI_ROOT ? m_pRootItem : parent;
    }
    CTreeListItem* LinkNewItem(const wchar_t* text, CTreeListItem* parent, CTreeListItem* prev);
    void FinishInsert(CTreeListItem* item);
    void UnlinkItem(CTreeListItem* item);
    void FreeItemTree(CTreeListItem* item);
    void ForgetItem(CTreeListItem* item);
    void SetItemExpandedBits(CTreeListItem* item, std::uint32_t add, std::uint32_t remove);
    void HideCollapsedDescendants(CTreeListItem* item);
    void PropagateCheck(CTreeListItem* item, bool check, bool lock, bool flag);
    void UpdateAncestors(CTreeListItem* item, bool check);
    int ItemIndent(const CTreeListItem* item) const;
    CellLayout LayoutFirstCell(const CTreeListItem* item, const TLRect& cell) const;
    bool HasButton(const CTreeListItem* item) const;
    TLRect ButtonSpot(const CellLayout& l, const TLRect& row) const;
    void HitTestFirstCell(CTreeListItem* item, const TLRect& cell, int x, int y, int* zone,
                          TLRect* rect) const;
    void DeselectAll();
    bool IsFirstSelected(const CTreeListItem* item) const;
    void NormalizeFocusColumn();
    void SetScrollInfoClamped(TLScrollInfo& sb, int nMin, int nMax, int nPage, int nPos);
    void DoScroll(int bar, int code, int trackPos);
    void Redraw();

    void DrawItems(ITreeListCanvas& dc);
    void FillRowBackground(ITreeListCanvas& dc, const TLRect& r, int row);
    void DrawItem(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& row);
    void DrawItemBackground(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& row);
    void DrawCellText(ITreeListCanvas& dc, const TLRect& cell, const TLRect& text, CTreeListItem* item,
                      int column);
    void DrawFirstCell(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& cell, const TLRect& row);
    void DrawTreeLine(ITreeListCanvas& dc, const TLRect& col, bool up, bool down, bool left, bool right);
    void DrawTreeButton(ITreeListCanvas& dc, const TLRect& col, int kind);
    void DrawEmptyRow(ITreeListCanvas& dc, const TLRect& row);
    COLORREF BackgroundColour() const;

    // Editing internals: the guard bit is held by the caller.
    bool IsOwnItem(const CTreeListItem* item) const;
    bool CanEditCell(CTreeListItem* item, int column) const;
    void StartEdit(CTreeListItem* item, int column);
    enum { TLASK_ACCEPTED, TLASK_REFUSED, TLASK_GONE };  // the parent's answer, or the edit went away
    int AskParent(int code, CTreeListItem* item, int column, unsigned serial);
    int HideAndAskCell(CTreeListItem* item, int column, unsigned serial);
    bool CommitCellLocked();
    bool CommitEditLocked();
    bool CommitItemLocked();
    bool RunGuarded(bool (CTreeListCore::*step)());
    bool PlaceTextEditor(int type, CTreeListItem* item, int column, TLRect r);
    void StoreAndHideEditor(int type);
    void HideEditorOfColumn(int column);
    int FinishEdit();  // clears the edit fields; the old column
    void RestoreStartTexts(CTreeListItem* item, int column);
    bool ItemEqualsStartTexts(CTreeListItem* item) const;
    int EditTypeOf(int column) const;
    void DropEdit();  // ends the edit silently (its item or column goes away)
    bool EditAlive(unsigned serial) const { return serial == m_nEditSerial; }

    // Drag internals.
    void SetDragCursor(int result);
    void StopDragTimers();
    void DestroyDragWindows();
    void LeaveTarget();
    bool DragAlive(unsigned serial) const { return serial == m_nDragSerial && (m_dwState & TLS_DRAGITEM); }
    static void RegisterControl(CTreeListCore* control);
    static bool IsLiveControl(const CTreeListCore* control);
    static void ForgetControl(CTreeListCore* dying);
    void DrawDragRow(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& row);
    bool IsSelfOrAncestorSelected(const CTreeListItem* item) const;

    ITreeListHost* m_pHost = nullptr;
    ITreeListListener* m_pListener = nullptr;
    void* m_hwndFrom = nullptr;
    std::uintptr_t m_nId = 0;
    bool m_bInitialized = false;
    bool m_bDestroying = false;

    COLORREF m_crColors[20];
    std::uint32_t m_dwStyle = 0;
    std::uint32_t m_dwState = TLS_OFFSCREEN;
    int m_nImageList = TLIMG_ITEM;
    std::vector<std::unique_ptr<CTreeListColumnInfo>> m_arColumns;
    std::vector<int> m_arColumnOrder;
    std::vector<int> m_arSortList;
    std::vector<CTreeListItem*> m_arSelect;
    int m_nFocusColumn = -1;
    int m_nItemHeight = 0;
    CTreeListItem* m_pRootItem = nullptr;
    CTreeListItem* m_pFocusItem = nullptr;
    int m_nEditColumn = -1;
    CTreeListItem* m_pEditItem = nullptr;
    CTreeListItem* m_pTargetItem = nullptr;
    CTreeListItem* m_pHoverItem = nullptr;
    int m_nHoverIndex = -1;

    int m_nWindowWidth = 0;
    int m_nWindowHeight = 0;
    TLRect m_rcClient;
    TLRect m_rcHeader;
    TLRect m_rcRows;
    TLScrollInfo m_sbHorz;
    TLScrollInfo m_sbVert;
    int m_nWheelRest = 0;

    std::unique_ptr<CTreeListItem> m_pEditTexts;
    unsigned m_nEditSerial = 0;
    CTreeListItem* m_pPendingEdit = nullptr;  // BeginEdit's target while the old edit commits
    CTreeListItem* m_pPendingOver = nullptr;  // the drag item while its parent is asked

    TLPoint m_ptPress;
    TLPoint m_ptDragOffset{-TLDRAG_HALF, -TLDRAG_HALF};
    CTreeListCore* m_pTargetCtrl = nullptr;
    bool m_bDragWindows = false;
    bool m_bDragLayered = false;
    unsigned m_nDragSerial = 0;
    bool m_bDrawingDragImage = false;

    CTreeListHeaderCore m_wndHeader;
    CTreeListTipCore m_wndTip;
};
