// A 12-pixel-wide vertical scroll bar drawn by the program for a list: up and down arrows with
// auto-repeat, a 26-pixel thumb and the track, which pages. It drives a scroll target (a list box
// through CListBoxScrollTarget) with the standard line and page requests.
#pragma once

#include <wx/control.h>
#include <wx/timer.h>

#include <functional>

class wxDC;
class wxListBox;

// What the scroll bar scrolls: the standard vertical requests, the position and its limit.
class CSkinScrollTarget {
  public:
    // Request codes with the Windows values.
    static constexpr int SB_LINEUP = 0;
    static constexpr int SB_LINEDOWN = 1;
    static constexpr int SB_PAGEUP = 2;
    static constexpr int SB_PAGEDOWN = 3;

    virtual ~CSkinScrollTarget() = default;
    virtual void VScroll(int code) = 0;
    virtual int GetScrollPos() const = 0;
    // The largest position.
    virtual int GetScrollLimit() const = 0;
};

// A list box as scroll target: positions are the first visible row; a page is the rows it shows.
class CListBoxScrollTarget : public CSkinScrollTarget {
  public:
    explicit CListBoxScrollTarget(wxListBox* list) : list_(list) {}
    void VScroll(int code) override;
    int GetScrollPos() const override;
    int GetScrollLimit() const override;

  private:
    int PerPage() const;
    wxListBox* list_;
    mutable int wanted_ = -1;  // the row last scrolled to, while the list is on its way there
    int from_ = 0;
};

// The scroll bar's timers by id: 2 the auto-repeat delay, 1 the repeat.
class CSkinScrollTimers {
  public:
    virtual ~CSkinScrollTimers() = default;
    virtual void Start(int id, int milliseconds) = 0;
    virtual void Stop(int id) = 0;
};

// The scroll bar without a window: hit tests, thumb position, the arrows' auto-repeat. Client
// coordinates; the window around it forwards its events and paints what this says.
class CSkinVerticleScrollbarModel {
  public:
    static constexpr int kWidth = 12;
    static constexpr int ID_TIMER_REPEAT = 1;
    static constexpr int ID_TIMER_DELAY = 2;
    static constexpr int kRepeatMs = 50;
    static constexpr int kDelayMs = 250;

    explicit CSkinVerticleScrollbarModel(CSkinScrollTimers& timers) : timers_(timers) {}

    // The list (not owned; null: none) that receives the requests.
    void SetList(CSkinScrollTarget* list) { list_ = list; }
    void SetHeight(int height) { height_ = height; }
    // Asked for whenever the client area is to be painted again.
    void SetFillHandler(std::function<void()> fill) { fill_ = std::move(fill); }

    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    // Thumb step and top from the list's position, then a fill.
    void Draw();
    void FillBackground();
    // Keeps the thumb between the arrows; returns the top limit.
    int LimitThumbPosition();

    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseMove(int y);
    void OnTimer(int id);
    // The button's capture was taken away: the timers stop and nothing is pressed any more.
    void CancelTracking();

    wxRect UpArrowRect() const { return wxRect(0, 11, kWidth, 26); }
    wxRect DownArrowRect() const { return wxRect(0, height_ - 37, kWidth, 26); }
    wxRect ThumbRect() const { return wxRect(0, thumbTop_, kWidth, 26); }
    int GetThumbTop() const { return thumbTop_; }
    int GetThumbStep() const { return thumbStep_; }
    bool IsUpPressed() const { return upPressed_; }
    bool IsDownPressed() const { return downPressed_; }
    bool IsThumbDragging() const { return thumbDragging_; }

  private:
    void Send(int code);
    void ClearFlags() { upPressed_ = downPressed_ = thumbDragging_ = false; }

    CSkinScrollTimers& timers_;
    CSkinScrollTarget* list_ = nullptr;
    std::function<void()> fill_;
    int height_ = 0;
    bool upPressed_ = false, downPressed_ = false, thumbDragging_ = false;
    int thumbTop_ = 36;
    int thumbStep_ = 0;
};

class CSkinVerticleScrollbar : public wxControl, private CSkinScrollTimers {
  public:
    CSkinVerticleScrollbar();
    CSkinVerticleScrollbar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CSkinVerticleScrollbar() override;

    void SetList(CSkinScrollTarget* list) { model_.SetList(list); }
    const CSkinVerticleScrollbarModel& Model() const { return model_; }

    void LineUp() { model_.LineUp(); }
    void LineDown() { model_.LineDown(); }
    void PageUp() { model_.PageUp(); }
    void PageDown() { model_.PageDown(); }
    void Draw() { model_.Draw(); }
    void FillBackground() { model_.FillBackground(); }
    int LimitThumbPosition() { return model_.LimitThumbPosition(); }

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    // Paints the fill, the arrows and the thumb (the paint handler's work).
    void Paint(wxDC& dc);

    void OnLButtonDown(wxMouseEvent& e);
    void OnLButtonUp(wxMouseEvent& e);
    void OnMouseMove(wxMouseEvent& e);
    void OnPaint(wxPaintEvent& e);
    void OnTimer(wxTimerEvent& e);

  protected:
    wxSize DoGetBestSize() const override { return wxSize(CSkinVerticleScrollbarModel::kWidth, 100); }

  private:
    void Start(int id, int milliseconds) override;
    void Stop(int id) override;

    CSkinVerticleScrollbarModel model_;
    wxTimer repeat_, delay_;
};
