// The column-title strip of the tree-list control: layout, painting, divider and title hit tests,
// column sizing and column moving. It keeps no column data of its own; it reads the control's.
#pragma once

#include <vector>

#include "playlist/treelist/TreeListCanvas.h"
#include "playlist/treelist/TreeListTypes.h"

class CTreeListCore;

// Header style flags.
enum : int {
    TLHS_SHOWHEAD = 0x1,
    TLHS_DRAGDROP = 0x2,
    TLHS_HOTTRACK = 0x4,  // the drag window also follows the mouse vertically
};

// Cursors of the control family, by resource id.
enum : int {
    TLCUR_ARROW = 0,
    TLCUR_HEADER_RESIZE = 1028,
    TLCUR_EXPAND = 1031,
    TLCUR_CHECK = 1032,
    TLCUR_LOCK = 1033,
    TLCUR_HEADER_ZEROWIDTH = 1037,
    TLCUR_DROP_ALLOWED = 1042,
    TLCUR_NO_DROP = 1043,
};

// Column hit parts and drop positions.
enum : int {
    TLHT_BORDER = 0x1,
    TLHT_SORT = 0x2,
    TLHT_IMAGE = 0x4,
    TLHT_CAPTION = 0x8,
    TLHT_BEFORE = 0x4,  // drop positions
    TLHT_AFTER = 0x8,
};

class ITreeListHeaderHost {
  public:
    virtual ~ITreeListHeaderHost() = default;
    virtual void SetCursor(int id) = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual void Invalidate() = 0;
    virtual void UpdateNow() = 0;
    virtual void MoveWindow(const TLRect& rectInOwner) = 0;
    virtual TLPoint ClientToScreen(TLPoint p) = 0;
    virtual TLPoint GetCursorClientPos() = 0;
    virtual void GetDragThreshold(int& cx, int& cy) = 0;
    // The floating windows of a column drag (screen coordinates): the drag window is made on the
    // first call and moved on later ones; the drop marker points at the top of a boundary.
    virtual void ShowColumnDragWindow(int /*column*/, const TLRect& /*screenRect*/) {}
    virtual void ShowColumnDropMarker(TLPoint /*boundaryTop*/) {}
    virtual void HideColumnDropMarker() {}
    virtual void DestroyColumnDragWindows() {}
};

class CTreeListHeaderCore {
  public:
    explicit CTreeListHeaderCore(CTreeListCore& owner) : m_owner(owner) {}

    void Attach(ITreeListHeaderHost* host) { m_pHost = host; }
    void Detach() { m_pHost = nullptr; }
    // System colours: button face, highlight, shadow and text.
    void SetSystemColours(COLORREF face, COLORREF highlight, COLORREF shadow, COLORREF text);

    int RecalcHeight(int fontHeight);
    int GetHeaderHeight() const { return (m_nStyle & TLHS_SHOWHEAD) ? m_nHeight : 0; }
    int GetHeaderWidth() const;
    bool GetColumnRect(TLRect& r, int column) const;
    int GetHeaderStyle() const { return m_nStyle; }
    int SetHeaderStyle(int style);
    // The layout protocol: rc is the room offered; returns the window rectangle.
    TLRect OnLayout(TLRect& rc);
    const TLRect& GetClientRect() const { return m_rcClient; }

    bool HitTestDivider(TLPoint pt, int* kind, int* column) const;
    bool HitTestColumn(TLPoint pt, int* parts, int* column) const;
    bool HitTestDropPosition(TLPoint pt, int* position, int* column) const;
    int GetSortPosition(int column) const;

    void BeginColumnSizing(int x);
    void DoColumnSizing(int x);
    void EndColumnSizing(int x);
    void EndColumnSizingAtCursor();
    bool BeginColumnDrag(int x, int y);
    void MoveColumnDragWindow(int x, int y);
    void MoveColumnDropMarker(int x, int y);
    void EndColumnDrag(int x, int y);
    void EndColumnDragAtCursor();

    void OnMouseMove(unsigned flags, int x, int y);
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    void OnLButtonDblClk(unsigned flags, int x, int y);
    void OnRButtonDown(unsigned flags, int x, int y);
    void OnRButtonDblClk(unsigned flags, int x, int y);
    void OnCancelMode();

    void DrawHeader(ITreeListCanvas& dc);
    void DrawColumns(ITreeListCanvas& dc);
    void DrawColumn(ITreeListCanvas& dc, int column, const TLRect& r);
    // The column drag window's picture of a column over its client rectangle.
    void DrawColumnImage(ITreeListCanvas& dc, int column, const TLRect& client, bool layered);
    // The column drop marker's outline in its window: a down arrow above the header and an up
    // arrow below it (headerHeight apart), and the window size that holds both.
    static std::vector<std::vector<TLPoint>> ColumnDropMarkerShape(int headerHeight);
    static TLRect ColumnDropMarkerBounds(int headerHeight);

    bool IsSizing() const { return m_bSizing; }
    bool IsDragging() const { return m_bDragging; }
    int GetActiveColumn() const { return m_nActiveColumn; }
    int GetDividerKind() const { return m_nDividerKind; }
    bool HasDragWindow() const { return m_bDragWindow; }

    COLORREF m_crFlat = TLRGB(128, 128, 128);
    COLORREF m_crFace = TLRGB(240, 240, 240);
    COLORREF m_crHighlight = TLRGB(255, 255, 255);
    COLORREF m_crShadow = TLRGB(160, 160, 160);
    COLORREF m_crText = TLRGB(0, 0, 0);

  private:
    int ScrollPos() const;
    void RedrawOwner();
    void Draw3dFrame(ITreeListCanvas& dc, const TLRect& r);
    // Sort mark, image and title inside the content rectangle c.
    void DrawColumnContent(ITreeListCanvas& dc, int column, TLRect c);

    CTreeListCore& m_owner;
    ITreeListHeaderHost* m_pHost = nullptr;
    int m_nHeight = 0;
    int m_nStyle = 0;
    TLRect m_rcClient;
    bool m_bSizing = false;
    int m_nDividerKind = 0;
    bool m_bDragging = false;
    int m_nActiveColumn = -1;
    bool m_bDragWindow = false;
    bool m_bDropMarker = false;
    TLPoint m_ptPress;
    TLPoint m_ptGrabOffset;
};
