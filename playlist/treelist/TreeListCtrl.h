// The tree-list control's windows: the control itself, its header strip, its tip and the
// off-screen paint DC. They are thin: input goes to the core, the core paints into a wxDC.
#pragma once

#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/imaglist.h>
#include <wx/popupwin.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/window.h>

#include <map>
#include <memory>
#include <vector>

#include "playlist/treelist/TreeListCore.h"

// Off-screen painting: everything goes into a memory bitmap, copied to the window at the end.
class CTreeListDC : public wxAutoBufferedPaintDC {
  public:
    explicit CTreeListDC(wxWindow* win) : wxAutoBufferedPaintDC(win) {}
};

// Bitmap strips and cursors of the control family, loaded once per process.
class CTreeListImages {
  public:
    static CTreeListImages& Get();
    // Image `index` of strip `id`; an invalid bitmap when there is none.
    const wxBitmap& Image(int id, int index);
    // The same image blended a quarter of the way towards the selection colour (drag targets).
    const wxBitmap& BlendedImage(int id, int index);
    const wxBitmap& Bitmap(int id);
    const wxCursor& Cursor(int id);

  private:
    std::map<int, wxBitmap> m_bitmaps;
    std::map<int, std::vector<wxBitmap>> m_strips;
    std::map<std::pair<int, int>, wxBitmap> m_blended;
    std::map<int, wxCursor> m_cursors;
    wxBitmap m_none;
};

// ITreeListCanvas on a wxDC.
class CTreeListWxCanvas : public ITreeListCanvas {
  public:
    CTreeListWxCanvas(wxDC& dc, const wxRect& clip, wxImageList* userImages = nullptr);
    TLRect GetClipBox() const override { return m_clip; }
    void FillRect(const TLRect& r, COLORREF colour) override;
    void Line(int x1, int y1, int x2, int y2, COLORREF colour) override;
    void DotLine(int x1, int y1, int x2, int y2, COLORREF colour) override;
    void FrameRect(const TLRect& r, COLORREF colour) override;
    void DrawText(const std::wstring& text, const TLRect& r, unsigned format, COLORREF colour) override;
    void DrawImage(int list, int index, int x, int y, const TLRect& clip, bool blend) override;
    void TileBitmap(int id, const TLRect& area, int x0, int y0, const TLRect& clip) override;
    void FocusRect(const TLRect& r, COLORREF fg, COLORREF bg) override;

  private:
    wxDC& m_dc;
    TLRect m_clip;
    wxImageList* m_pUserImages;
};

wxColour TLToWx(COLORREF c);
COLORREF TLFromWx(const wxColour& c);
wxRect TLToWxRect(const TLRect& r);

class CTreeListCtrl;
class CTreeListHeaderCtrl;

// The floating windows of the family: parentless pop-ups that never take the focus or the
// pointer; translucent where a compositing manager runs.
class CTreeListFloatingWnd : public wxPopupWindow {
  public:
    CTreeListFloatingWnd(const wxString& name, long style);
    bool IsLayered() const { return m_bLayered; }
    // Shown without activation where it stands, at alpha 160 when layered.
    void ShowTranslucent();

  protected:
    bool m_bLayered;
};

// The picture of the dragged rows: per-pixel alpha fading from the cursor when layered, else one
// opaque row.
class CTLCDragWnd : public CTreeListFloatingWnd {
  public:
    CTLCDragWnd(CTreeListCtrl* owner, const wxRect& rect);
    void UpdateDragImage();
    void ShowDragWindow();
    void HideDragWindow();
    void DrawDragWindow(wxDC& dc);
    const std::vector<std::uint32_t>& GetPixels() const { return m_pixels; }

  private:
    void OnPaint(wxPaintEvent& e);
    CTreeListCtrl* m_pOwner;
    std::vector<std::uint32_t> m_pixels;  // premultiplied ARGB, TLDRAG_SIZE squared
};

// The blue arrow that points at the row a drop would land on.
class CTLCDropWnd : public CTreeListFloatingWnd {
  public:
    explicit CTLCDropWnd(CTreeListCtrl* owner);
    void MoveDropMarker(int x, int y);
    void DrawDropMarker(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& e);
    CTreeListCtrl* m_pOwner;
};

// The dragged column's title under the mouse.
class CTLHDragWnd : public CTreeListFloatingWnd {
  public:
    CTLHDragWnd(CTreeListHeaderCtrl* owner, const wxRect& rect, int column);
    void ShowColumnDragWindow() { ShowTranslucent(); }
    void DrawColumnImage(wxDC& dc);
    int GetColumn() const { return m_nColumn; }

  private:
    void OnPaint(wxPaintEvent& e);
    CTreeListHeaderCtrl* m_pOwner;
    int m_nColumn;
};

// The two red arrows above and below the header that point at a column boundary.
class CTLHDropWnd : public CTreeListFloatingWnd {
  public:
    explicit CTLHDropWnd(CTreeListHeaderCtrl* owner);
    void MoveColumnDropWindow(int x, int y);
    void DrawColumnDropWindow(wxDC& dc);

  private:
    void OnPaint(wxPaintEvent& e);
    CTreeListHeaderCtrl* m_pOwner;
};

// The in-place editors: children of the control, hidden until an edit shows one over its cell.
// Tab, Enter and Escape go to the control's edit keys before anything else sees them.
class CTreeListStaticCtrl : public wxWindow {
  public:
    explicit CTreeListStaticCtrl(CTreeListCtrl* owner);
    bool AcceptsFocus() const override { return true; }
    void SetAlignment(int align);  // 0 left, 1 centre, 2 right
    // Tests the key code only, whatever kind of key event it is.
    static bool IsArrowKeyMessage(const wxKeyEvent& e);
    CTreeListCtrl* GetOwner() const { return m_pOwner; }

  private:
    void OnPaint(wxPaintEvent& e);
    CTreeListCtrl* m_pOwner;
    int m_nAlign = 0;
};

class CTreeListEditCtrl : public wxTextCtrl {
  public:
    explicit CTreeListEditCtrl(CTreeListCtrl* owner);
    void SetAlignment(int align);
    CTreeListCtrl* GetOwner() const { return m_pOwner; }

  private:
    CTreeListCtrl* m_pOwner;
};

class CTreeListComboCtrl : public wxChoice {
  public:
    explicit CTreeListComboCtrl(CTreeListCtrl* owner);
    CTreeListCtrl* GetOwner() const { return m_pOwner; }

  private:
    CTreeListCtrl* m_pOwner;
};

class CTreeListHeaderCtrl : public wxWindow, public ITreeListHeaderHost {
  public:
    explicit CTreeListHeaderCtrl(CTreeListCtrl* owner);
    ~CTreeListHeaderCtrl() override;
    CTreeListHeaderCore& Core() { return m_core; }

    void SetCursor(int id) override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void Invalidate() override;
    void UpdateNow() override { Update(); }
    void MoveWindow(const TLRect& r) override;
    using wxWindow::ClientToScreen;
    TLPoint ClientToScreen(TLPoint p) override;
    TLPoint GetCursorClientPos() override;
    void GetDragThreshold(int& cx, int& cy) override;
    void ShowColumnDragWindow(int column, const TLRect& screenRect) override;
    void ShowColumnDropMarker(TLPoint boundaryTop) override;
    void HideColumnDropMarker() override;
    void DestroyColumnDragWindows() override;
    CTreeListCtrl* GetOwner() const { return m_pOwner; }
    CTLHDragWnd* GetDragWindow() { return m_pDragWnd; }
    CTLHDropWnd* GetDropMarker() { return m_pDropWnd; }

  private:
    void OnPaint(wxPaintEvent& e);
    void OnMouse(wxMouseEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent& e);

    CTreeListCtrl* m_pOwner;
    CTreeListHeaderCore& m_core;
    int m_nCursor = -1;
    CTLHDragWnd* m_pDragWnd = nullptr;
    CTLHDropWnd* m_pDropWnd = nullptr;
};

class CTreeListTipCtrl : public wxPopupWindow, public ITreeListTipHost {
  public:
    explicit CTreeListTipCtrl(CTreeListCtrl* owner);
    ~CTreeListTipCtrl() override;
    static bool IsLayeringAvailable();

    int MeasureText(const std::wstring& text) override;
    TLPoint OwnerClientToScreen(TLPoint p) override;
    TLRect GetWorkArea(const TLRect& r) override;
    void Place(const TLRect& r) override;
    void Hide() override;
    bool IsVisible() override { return IsShown(); }
    void Repaint() override { Refresh(false); }
    void StartTimer(int id, int ms) override;
    void StopTimer(int id) override;
    void SetAlpha(int alpha) override;

  private:
    void OnPaint(wxPaintEvent& e);
    CTreeListCtrl* m_pOwner;
    CTreeListTipCore& m_core;
    wxTimer m_fadeIn;
    wxTimer m_fadeOut;
};

class CTreeListCtrl : public wxWindow, public ITreeListHost {
  public:
    CTreeListCtrl() = default;
    CTreeListCtrl(wxWindow* parent, wxWindowID id, std::uint32_t style = 0,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~CTreeListCtrl() override;
    bool Create(std::uint32_t style, const wxRect& rect, wxWindow* parent, wxWindowID id);

    CTreeListCore& Core() { return m_core; }
    CTreeListHeaderCtrl* GetHeaderWindow() { return m_pHeader; }
    CTreeListTipCtrl* GetTipWindow() { return m_pTip; }
    wxScrollBar* GetScrollBarWindow(int bar) { return bar == SB_HORZ ? m_pHScroll : m_pVScroll; }
    void SetListener(ITreeListListener* listener);
    void SetImageList(wxImageList* list);
    wxImageList* GetImageList() { return m_pImageList; }
    // Paints the whole control into dc as a paint event would (also used for pictures of it).
    void PaintTo(wxDC& dc, const wxRect& clip);
    bool Enable(bool enable = true) override;
    // Takes the parent's font for cells, header and tip, and the row and header heights with it.
    void CopyParentFont();

    // In-place editing: the editor for (item, column) while an edit runs, else null.
    wxWindow* GetEditControl(CTreeListItem* item, int column);
    wxWindow* GetEditorWindow(int type);  // the editor of an edit type, shown or not
    // The focus moved between this control (or its children) and `other`.
    bool OnFocusChange(wxWindow* other, bool gaining);
    // An editor's key: Tab, Enter, Escape end or move the edit; true when consumed.
    bool OnEditorKey(const wxKeyEvent& e);
    void OnEditorKillFocus(wxWindow* editor, wxFocusEvent& e);
    CTLCDragWnd* GetDragWindow() { return m_pDragWnd; }
    CTLCDropWnd* GetDropMarker() { return m_pDropWnd; }
    // The tree-list control whose window is under a screen point, or null.
    static CTreeListCtrl* FromScreenPoint(const wxPoint& p);

    // ITreeListHost
    int MeasureText(const std::wstring& text) override;
    int GetFontHeight() override;
    int GetVScrollWidth() override;
    int GetHScrollHeight() override;
    bool WindowExists() override { return !m_bDestroying && GetHandle() != nullptr; }
    bool IsWindowVisible() override { return IsShownOnScreen(); }
    bool IsWindowEnabled() override { return IsEnabled(); }
    void Invalidate() override;
    void UpdateNow() override { Update(); }
    void SetRedraw(bool on) override;
    void TakeFocus() override { SetFocus(); }
    void SetCursor(int id) override;
    void CaptureMouse() override;
    void ReleaseMouse() override;
    void LayoutChanged() override;
    TLPoint ToScreen(TLPoint p) override;
    TLPoint FromScreen(TLPoint p) override;
    TLPoint GetCursorClientPos() override;
    void GetDragThreshold(int& cx, int& cy) override;
    void StartTimer(int id, int ms) override;
    void StopTimer(int id) override;
    void ResetEditors() override;
    void SetEditorText(int type, const std::wstring& text) override;
    std::wstring GetEditorText(int type) override;
    void SetEditorAlignment(int type, int align) override;
    void SelectEditorText() override;
    void InsertEditorChoice(int index, const std::wstring& text) override;
    void SelectEditorChoice(int index) override;
    void MoveEditor(int type, const TLRect& rect) override;
    void HideEditor(int type) override;
    CTreeListCore* ControlAtScreen(TLPoint p) override;
    bool IsLayered() override;
    void CreateDragWindows(const TLRect& dragRect) override;
    void MoveDragWindow(const TLRect& rect) override;
    void MoveDropMarker(TLPoint p) override;
    void HideDropMarker() override;
    void DestroyDragWindows() override;

  private:
    void OnPaint(wxPaintEvent& e);
    void OnSize(wxSizeEvent& e);
    void OnMouse(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnFocus(wxFocusEvent& e);
    void OnCaptureLost(wxMouseCaptureLostEvent& e);
    void OnScroll(wxScrollEvent& e);
    bool IsOwnWindow(wxWindow* w) const;
    void BindEditorKeys(wxWindow* editor);
    static void RegisterWindow(CTreeListCtrl* ctrl);
    static void UnregisterWindow(CTreeListCtrl* ctrl);

    CTreeListCore m_core;
    CTreeListHeaderCtrl* m_pHeader = nullptr;
    CTreeListTipCtrl* m_pTip = nullptr;
    wxScrollBar* m_pHScroll = nullptr;
    wxScrollBar* m_pVScroll = nullptr;
    wxImageList* m_pImageList = nullptr;
    int m_nCursor = -1;
    int m_nFrozen = 0;
    bool m_bDestroying = false;
    CTreeListStaticCtrl* m_pStaticEditor = nullptr;
    CTreeListEditCtrl* m_pEditEditor = nullptr;
    CTreeListComboCtrl* m_pComboEditor = nullptr;
    wxTimer m_expandTimer;
    wxTimer m_scrollTimer;
    CTLCDragWnd* m_pDragWnd = nullptr;
    CTLCDropWnd* m_pDropWnd = nullptr;
};

// The control with the toolkit's standard tool tips switched on for its window.
class CToolTipListBox : public CTreeListCtrl {
  public:
    CToolTipListBox(wxWindow* parent, wxWindowID id, std::uint32_t style = 0,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize)
        : CTreeListCtrl(parent, id, style, pos, size) {
        wxToolTip::Enable(true);
    }
};
