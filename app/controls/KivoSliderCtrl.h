// The control panel's seek and volume slider: a flat dark track with a red thumb, or a red level
// bar from the left end, that jumps to the point clicked instead of paging.
#pragma once

#include <wx/control.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <functional>

class wxDC;

// The painted parts of a slider, in client coordinates.
struct KivoSliderGeometry {
    wxRect track;  // the dark band
    wxRect line;   // the lighter line along its top
    wxRect thumb;  // the red thumb (level style 0) or level bar (level style 1)
};

// Where the parts of a slider with client rectangle `client`, range min..max and position `pos`
// lie. An empty range, or a slider too narrow for its 15-pixel margins, puts the thumb at the left.
KivoSliderGeometry KivoSliderLayout(const wxRect& client, int min, int max, int pos, int levelStyle);

// The value under client x of a slider `width` pixels wide, not clamped to the range (a margin
// gives values beyond it). The minimum when the range is empty or the slider too narrow.
int KivoSliderValueFromX(int x, int width, int min, int max);

class CKivoSliderCtrl : public wxControl {
  public:
    // Seek: hovering reports the value under the pointer, for the seek preview. Plain: no hover.
    enum class Role { kPlain, kSeek };

    // Trackbar notification codes (Windows values) the owner hears.
    static constexpr int TB_THUMBPOSITION = 4;
    static constexpr int TB_THUMBTRACK = 5;
    static constexpr int TB_ENDTRACK = 8;
    // The preview check timer; nothing starts it.
    static constexpr int ID_TIMER_PREVIEW_CHECK = 1124;

    // A press sets the position to the value under the pointer and sends TB_THUMBTRACK, each
    // change while dragging another, the release TB_THUMBPOSITION and TB_ENDTRACK; always with
    // the position the slider then shows.
    using ScrollHandler = std::function<void(CKivoSliderCtrl* slider, int code, int position)>;
    // Seek role: the pointer's screen x, the screen y of the slider's vertical centre and the raw
    // value under the pointer; value -1 when the pointer has left or the slider was disabled or
    // hidden.
    using HoverHandler = std::function<void(int screenX, int screenY, int value)>;

    CKivoSliderCtrl();
    CKivoSliderCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);
    ~CKivoSliderCtrl() override;

    void SetRange(int min, int max, bool redraw = false);
    int GetRangeMin() const { return min_; }
    int GetRangeMax() const { return max_; }
    // Clamped to the range.
    void SetPos(int pos, bool redraw = true);
    int GetPos() const { return pos_; }
    // Kept for the owner; the slider itself never pages.
    void SetPageSize(int size) { pageSize_ = size; }
    int GetPageSize() const { return pageSize_; }
    void SetLevelStyle(int levelStyle);
    int GetLevelStyle() const { return levelStyle_; }
    void SetRole(Role role);
    Role GetRole() const { return role_; }
    void SetScrollHandler(ScrollHandler handler) { onScroll_ = std::move(handler); }
    void SetHoverHandler(HoverHandler handler) { onHover_ = std::move(handler); }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    // Paints the whole slider (the paint handler's work).
    void Paint(wxDC& dc);

    void OnLButtonDown(wxMouseEvent& e);
    void OnMouseMove(wxMouseEvent& e);
    void OnLButtonUp(wxMouseEvent& e);
    void OnTimer(int id);
    void OnPaint(wxPaintEvent& e);
    void OnEraseBkgnd(wxEraseEvent& e);

  protected:
    void DoEnable(bool enable) override;

  private:
    int Clamped(int value) const;
    void Notify(int code);
    void Hover(const wxPoint& client);
    void EndHover();
    void EndDrag();

    int min_ = 0, max_ = 100, pos_ = 0, pageSize_ = 0;
    int levelStyle_ = 0;
    Role role_ = Role::kPlain;
    bool dragging_ = false;
    bool hovering_ = false;  // the hover handler last heard a value, not -1
    ScrollHandler onScroll_;
    HoverHandler onHover_;
    wxTimer previewTimer_;
};
