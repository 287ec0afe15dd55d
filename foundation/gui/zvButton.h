// Skinned push buttons painted by the program: zvButton (three PNG images over a face colour, with
// an optional drop-down menu) and the icon button CImageButton. Both stand on zvOwnerDrawButton,
// which gives a painted window what a native push button does.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/control.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <array>
#include <functional>
#include <memory>

class wxDC;
class wxMenu;

// A push button whose owner paints it: pressed while the left button is held over it (the pointer
// is captured; moving off unpresses it, moving back presses it again), clicked on a release over
// it, which sends wxEVT_BUTTON with the button's id to the parent. It never takes the keyboard
// focus, so the keys of the window around it keep working after a click. Disabled, it neither
// presses nor clicks.
class zvOwnerDrawButton : public wxControl {
  public:
    // Item-state bits of DrawItem, with their Windows values.
    static constexpr unsigned ODS_SELECTED = 0x0001;
    static constexpr unsigned ODS_DISABLED = 0x0004;
    static constexpr unsigned ODS_FOCUS = 0x0010;

    zvOwnerDrawButton() = default;
    ~zvOwnerDrawButton() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                const wxSize& size, long style);

    // Paints the whole button into `rect` of `dc`; `itemState` holds ODS_SELECTED while it is
    // pressed and ODS_DISABLED while it is disabled.
    virtual void DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) = 0;
    // The item state the next paint uses.
    unsigned GetItemState() const;

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

  protected:
    // Pointer hooks for what a button shows beyond pressed: the pointer moved over it (also when it
    // enters) or, while the button is held, anywhere (`over` tells); it left; the left button went
    // down or up on it; a click happened (before the parent hears of it).
    virtual void OnMouseMove(const wxPoint& /*point*/, bool /*over*/) {}
    virtual void OnMouseLeave() {}
    virtual void OnLButtonDown() {}
    virtual void OnLButtonUp() {}
    virtual void OnClicked() {}

    void DoEnable(bool enable) override;

  private:
    void Press(wxMouseEvent& e);
    void Motion(wxMouseEvent& e);
    void Release(wxMouseEvent& e);
    void Paint(wxPaintEvent& e);
    bool Over(const wxPoint& p) const { return GetClientRect().Contains(p); }

    bool held_ = false;  // the left button went down on the button and is still down
    bool down_ = false;  // held and over the button: drawn pressed
};

// Where a zvButton's drop-down menu comes from. The owner makes the menu when the button is
// clicked (so the items' update handlers run first) and names the command of a chosen item, whose
// toolkit id may be the source's own.
class zvMenuSource {
  public:
    virtual ~zvMenuSource() = default;
    // Null: nothing drops down.
    virtual std::unique_ptr<wxMenu> CreatePopupMenu() = 0;
    virtual int CommandFromItem(int itemId) { return itemId; }
};

// Receives the command chosen from a button's menu, once, after the menu has closed.
using zvCommandSink = std::function<void(int command)>;

class zvButton : public zvOwnerDrawButton {
  public:
    enum ImageState { kNormal = 0, kHover = 1, kPressed = 2 };

    zvButton();
    zvButton(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // Face fill, and the shadow fill behind the normal image when no own image is there for the
    // state. Defaults: the system's button face and shadow colours.
    void SetFaceColor(int red, int green, int blue);
    wxColour GetFaceColor() const { return face_; }
    wxColour GetShadowColor() const { return shadow_; }

    // PNG resources of the normal, hover and pressed looks (0: none); the current ones are freed.
    void SetImages(int normalId, int hoverId, int pressedId);
    std::array<int, 3> GetImageIds() const { return ids_; }
    // Whether the image of a state was found and decoded.
    bool HasImage(ImageState state) const { return images_[state].IsOk(); }
    void FreeImages();
    // Decodes the PNG resource `id` (alpha kept); false, with `image` unset, when it is missing or
    // undecodable.
    static bool LoadPngResource(int id, wxImage& image);

    // With check style, a checked button draws as pressed (no owner sets them).
    void SetCheckStyle(bool on);
    void SetChecked(bool on);

    // The drop-down menu: a click asks `source` (not owned; null: no menu) for it, shows it at the
    // button's bottom-left corner and hands the command of the chosen item to `sink`.
    void SetPopupMenu(zvMenuSource* source, zvCommandSink sink);

    bool IsHover() const { return hover_; }

    void DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) override;
    // Draws the image of a state stretched into `rect`.
    void DrawImageState(wxDC& dc, const wxRect& rect, int state);

    // The string-table text `stringId` (0: none) as the tool tip of the dialog's control
    // `controlId`; false when the dialog or the control is not there.
    static bool AddToolTip(int controlId, wxWindow* dialog, int stringId);
    // The same with a given text; false when any argument is 0 or null.
    static bool AddToolTipText(int controlId, wxWindow* dialog, const wchar_t* text);

    // The erase handler: fills the client area with the face colour.
    void OnEraseBkgnd(wxEraseEvent& e);

  protected:
    void OnMouseMove(const wxPoint& point, bool over) override;
    void OnMouseLeave() override;
    void OnClicked() override;

  private:
    // The image of a state at a size, scaled once per size.
    const wxBitmap& Scaled(int state, const wxSize& size);
    // The face with a plan's fill and image, composed once per size, so a repaint is one blit.
    const wxBitmap& Composed(const struct zvButtonDrawPlan& plan, const wxSize& size);
    void ForgetLooks();
    void SetHover(bool on);

    wxColour face_, shadow_;
    std::array<int, 3> ids_{};
    std::array<wxImage, 3> images_;
    std::array<wxBitmap, 3> scaled_;
    std::array<wxBitmap, 5> looks_;  // by LookOf(plan)
    bool hover_ = false;
    // While the hover look shows: a leave the toolkit does not pass on (one that comes with the end
    // of a capture) must not leave it showing.
    wxTimer hoverCheck_{this};
    bool focused_ = false, disabled_ = false;  // from the last DrawItem
    bool checkStyle_ = false, checked_ = false;
    zvMenuSource* menuSource_ = nullptr;
    zvCommandSink commandSink_;
};

// What zvButton::DrawItem puts on the face: which image, whether the shadow fill goes first, and
// the image's shift right and down.
struct zvButtonDrawPlan {
    int image;  // zvButton::ImageState
    bool shadow;
    int shift;
    bool operator==(const zvButtonDrawPlan&) const = default;
};
zvButtonDrawPlan zvButtonPlan(bool pressed, bool hover, bool hasHoverImage, bool hasPressedImage);

// An owner-drawn icon button: normal and hover icons, and their checked forms. No window of the
// program makes one. Icons are PNG resources, drawn at their own size.
class CImageButton : public zvOwnerDrawButton {
  public:
    enum State { kStateNormal = 1, kStateHover = 2, kStatePressed = 3 };
    enum Icon { kIconNormal = 0, kIconHover = 1, kIconCheckedNormal = 2, kIconCheckedHover = 3 };

    CImageButton() = default;
    CImageButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetIcons(int normalId, int hoverId, int checkedNormalId, int checkedHoverId);
    bool HasIcon(Icon icon) const { return icons_[icon].IsOk(); }
    void SetCheck(bool checked);
    bool GetCheck() const { return checked_; }
    int GetState() const { return state_; }

    void DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) override;
    // Copies the parent's pixels under the button into `dc`, for a see-through background.
    bool CopyParentBackground(wxDC& dc);

  protected:
    void OnMouseMove(const wxPoint& point, bool over) override;
    void OnMouseLeave() override;
    void OnLButtonDown() override;
    void OnLButtonUp() override;

  private:
    std::array<wxBitmap, 4> icons_;
    int state_ = kStateNormal;
    bool tracking_ = true;   // armed: the next move shows the hover look
    bool selected_ = false;  // the last ODS_SELECTED bit
    bool checked_ = false;
};

// Which icon CImageButton::DrawItem draws and how far down.
struct CImageButtonDrawPlan {
    int icon;  // CImageButton::Icon
    int y;
    bool operator==(const CImageButtonDrawPlan&) const = default;
};
CImageButtonDrawPlan CImageButtonPlan(int state, bool selected, bool checked);
