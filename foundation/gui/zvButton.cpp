/*
 * Turns mouse events into push-button behaviour and paints two skinned buttons on top of it. A
 * press captures the mouse, motion decides whether the button looks pressed, and a release settles
 * the click, running the button's own hook before the parent gets wxEVT_BUTTON. Painting hands the
 * state as ODS bits to DrawItem, where a plan function without side effects picks image and
 * offset. zvButton draws from bitmaps cached by size, which have to be dropped whenever their
 * colour or images change. Hooks and handlers may run code that destroys the button, so steps
 * after them check that it still exists.
 */
#include "foundation/gui/zvButton.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <string>

#include "platform/resource.h"

namespace {

// How often a shown hover look checks that the pointer is still over the button.
constexpr int kHoverCheckMs = 250;

// Scales with the colours weighted by their alpha, so that the transparent (black) ground does
// not darken the glyph's edges.
wxImage ScaleImage(const wxImage& source, const wxSize& size) {
    if (!source.HasAlpha()) return source.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
    // wxImage objects share pixels by reference count, so the weighting below needs a deep copy to
    // leave the caller's image unchanged.
    wxImage image = source.Copy();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    const std::size_t n = static_cast<std::size_t>(image.GetWidth()) * image.GetHeight();
    // A channel of 200 at alpha 128 becomes 200 * 128 / 255 = 100. The loop after the rescale
    // turns it back into 100 * 255 / 128 = 199, so rounding costs one step.
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>(rgb[3 * i + c] * alpha[i] / 255);
    image.Rescale(size.x, size.y, wxIMAGE_QUALITY_HIGH);
    // Rescale replaces the pixel buffers, so the pointers taken before it are no longer valid.
    rgb = image.GetData();
    alpha = image.GetAlpha();
    const std::size_t m = static_cast<std::size_t>(size.x) * size.y;
    for (std::size_t i = 0; i < m; ++i) {
        // A fully transparent pixel has no colour to restore, and dividing by its alpha would be a
        // division by zero.
        if (alpha[i] == 0) continue;
        // Colour and alpha are rounded separately, so a channel can end above its alpha: 130 at
        // alpha 128 gives 258, which would wrap to 2 without the limit.
        for (int c = 0; c < 3; ++c)
            rgb[3 * i + c] = static_cast<unsigned char>(std::min(255, rgb[3 * i + c] * 255 / alpha[i]));
    }
    return image;
}

void FillRect(wxDC& dc, const wxRect& rect, const wxColour& colour) {
    // Without a pen no outline is drawn, so the brush colour fills the rectangle to its edge.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rect);
}

// GetDlgItem: a direct child of the dialog by id.
wxWindow* DialogItem(wxWindow* dialog, int id) {
    if (!dialog) return nullptr;
    for (wxWindow* w : dialog->GetChildren())
        if (w->GetId() == id) return w;
    return nullptr;
}

}  // namespace

// ---- zvOwnerDrawButton ----

bool zvOwnerDrawButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                               const wxSize& size, long style) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE)) return false;
    SetLabel(label);
    Bind(wxEVT_LEFT_DOWN, &zvOwnerDrawButton::Press, this);
    // A native button takes the second press of a double click as a press of its own.
    Bind(wxEVT_LEFT_DCLICK, &zvOwnerDrawButton::Press, this);
    Bind(wxEVT_LEFT_UP, &zvOwnerDrawButton::Release, this);
    Bind(wxEVT_MOTION, &zvOwnerDrawButton::Motion, this);
    Bind(wxEVT_ENTER_WINDOW, &zvOwnerDrawButton::Motion, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        // While held, the captured motion says where the pointer is.
        if (!held_) OnMouseLeave();
    });
    // The capture is already gone here, so there is nothing to release. With held_ cleared, a
    // later button-up returns early from Release and makes no click.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        held_ = down_ = false;
        Refresh();
    });
    Bind(wxEVT_PAINT, &zvOwnerDrawButton::Paint, this);
    return true;
}

// A window may go while its button is held (its dialog closed by a key): the capture goes first.
zvOwnerDrawButton::~zvOwnerDrawButton() {
    if (HasCapture()) ReleaseMouse();
}

unsigned zvOwnerDrawButton::GetItemState() const {
    // down_ and not held_ decides the pressed look, so a button dragged off is drawn up.
    // IsThisEnabled looks at the button's own flag only: under a disabled parent it is not drawn
    // disabled, though the handlers, which ask IsEnabled, ignore input.
    return (down_ ? ODS_SELECTED : 0u) | (IsThisEnabled() ? 0u : ODS_DISABLED);
}

void zvOwnerDrawButton::DoEnable(bool enable) {
    wxControl::DoEnable(enable);
    // Disabling in the middle of a press cancels it: with held_ false, the button-up that follows
    // cannot click.
    if (!enable) {
        if (HasCapture()) ReleaseMouse();
        held_ = down_ = false;
        OnMouseLeave();
    }
    Refresh();
}

void zvOwnerDrawButton::Press(wxMouseEvent&) {
    if (!IsEnabled()) return;
    // wxWidgets asserts when a window captures the mouse a second time, hence the test.
    if (!HasCapture()) CaptureMouse();
    held_ = down_ = true;
    OnLButtonDown();
    Refresh();
}

void zvOwnerDrawButton::Motion(wxMouseEvent& e) {
    if (!IsEnabled()) return;
    // A motion can reach the button from outside it (one the capture took just before the release).
    const bool over = Over(e.GetPosition());
    // A repaint is needed only when the pointer crosses the edge during a press; the hook below
    // still hears of each move.
    if (held_ && down_ != over) {
        down_ = over;
        Refresh();
    }
    OnMouseMove(e.GetPosition(), over);
}

void zvOwnerDrawButton::Release(wxMouseEvent& e) {
    // A button-up whose press began elsewhere is not this button's click.
    if (!held_) return;
    // Cleared before the capture is released, because the leave handler ignores events while held_
    // is set.
    held_ = false;
    if (HasCapture()) ReleaseMouse();
    // Must be read before down_ is cleared on the next line.
    const bool clicked = down_ && Over(e.GetPosition());
    down_ = false;
    // Comes before the leave check, because CImageButton sets its hover state in this hook and a
    // release outside must still end in the normal state.
    OnLButtonUp();
    // The pointer may have gone since the release, its leave taken by the capture: where it is now
    // counts too.
    if (!Over(e.GetPosition()) || !GetScreenRect().Contains(wxGetMousePosition())) OnMouseLeave();
    Refresh();
    if (!clicked || !IsEnabled()) return;
    // OnClicked can run a menu loop and a command, either of which may destroy this window. After
    // it, members may be used only if the weak reference still holds.
    wxWeakRef<zvOwnerDrawButton> self(this);
    OnClicked();
    if (!self) return;
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    // Stays last: a parent's handler may destroy the button, so no member is used after it.
    ProcessWindowEvent(click);
}

void zvOwnerDrawButton::Paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DrawItem(dc, GetClientRect(), GetItemState());
}

// ---- zvButton ----

zvButtonDrawPlan zvButtonPlan(bool pressed, bool hover, bool hasHoverImage, bool hasPressedImage) {
    // Pressed wins over hover. A state without its own image falls back to the normal one on the
    // shadow fill: pressed gives {kNormal, true, 2}, hover gives {kNormal, true, 0}.
    if (pressed)
        return hasPressedImage ? zvButtonDrawPlan{zvButton::kPressed, false, 0}
                               : zvButtonDrawPlan{zvButton::kNormal, true, 2};
    if (hover)
        return hasHoverImage ? zvButtonDrawPlan{zvButton::kHover, false, 0}
                             : zvButtonDrawPlan{zvButton::kNormal, true, 0};
    return {zvButton::kNormal, false, 0};
}

zvButton::zvButton()
    : face_(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
      shadow_(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)) {}

zvButton::zvButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                   const wxSize& size, long style)
    : zvButton() {
    Create(parent, id, label, pos, size, style);
}

bool zvButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                      const wxSize& size, long style) {
    if (!zvOwnerDrawButton::Create(parent, id, label, pos, size, style)) return false;
    Bind(wxEVT_ERASE_BACKGROUND, &zvButton::OnEraseBkgnd, this);
    // Bound to this timer's id alone. Each tick compares the real pointer position with the
    // button, so a stale hover look lasts about 250 ms at most while events are being handled.
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { SetHover(GetScreenRect().Contains(wxGetMousePosition())); },
        hoverCheck_.GetId());
    return true;
}

void zvButton::SetFaceColor(int red, int green, int blue) {
    auto c = [](int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); };
    face_ = wxColour(c(red), c(green), c(blue));
    // Composed looks have the old face colour painted in. The scaled images do not depend on it
    // and are kept.
    ForgetLooks();
    Refresh();
}

bool zvButton::LoadPngResource(int id, wxImage& image) {
    // Cleared first, so that each failing return below leaves the caller with an unset image.
    image = wxImage();
    if (id <= 0) return false;
    const auto res = plat::LoadImage(L"PNG", static_cast<std::uint32_t>(id));
    if (!res || res->bytes.empty()) return false;
    // The handler list is global and takes ownership of the new handler, so it is added only if
    // none is registered yet.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;  // a damaged image is an ordinary failure, not a message box
    wxMemoryInputStream in(res->bytes.data(), res->bytes.size());
    wxImage decoded;
    if (!decoded.LoadFile(in, wxBITMAP_TYPE_PNG) || !decoded.IsOk()) return false;
    image = decoded;
    return true;
}

void zvButton::FreeImages() {
    for (int k = 0; k < 3; ++k) {
        images_[k] = wxImage();
        scaled_[k] = wxBitmap();
        ids_[k] = 0;
    }
    ForgetLooks();
    Refresh();
}

void zvButton::SetImages(int normalId, int hoverId, int pressedId) {
    // Also empties the scaled bitmaps; otherwise Scaled would go on returning the old picture at
    // an unchanged size.
    FreeImages();
    ids_ = {normalId, hoverId, pressedId};
    // An id stays in ids_ even if its image fails to load; HasImage tells whether there is a
    // picture.
    for (int k = 0; k < 3; ++k)
        if (ids_[k] != 0) LoadPngResource(ids_[k], images_[k]);
    ForgetLooks();
    Refresh();
}

void zvButton::SetCheckStyle(bool on) {
    checkStyle_ = on;
    Refresh();
}

void zvButton::SetChecked(bool on) {
    checked_ = on;
    Refresh();
}

void zvButton::SetPopupMenu(zvMenuSource* source, zvCommandSink sink) {
    menuSource_ = source;
    commandSink_ = std::move(sink);
}

const wxBitmap& zvButton::Scaled(int state, const wxSize& size) {
    // Each state keeps one bitmap, for the last size asked. The returned reference shows another
    // picture once a different size is requested, and the source image must be valid, which
    // DrawImageState checks first.
    wxBitmap& b = scaled_[state];
    if (!b.IsOk() || b.GetWidth() != size.x || b.GetHeight() != size.y) {
        const wxImage& source = images_[state];
        b = source.GetSize() == size ? wxBitmap(source) : wxBitmap(ScaleImage(source, size));
    }
    return b;
}

void zvButton::DrawImageState(wxDC& dc, const wxRect& rect, int state) {
    // A missing image draws nothing, so only the fill beneath it shows.
    if (state < kNormal || state > kPressed || !images_[state].IsOk() || rect.IsEmpty()) return;
    dc.DrawBitmap(Scaled(state, rect.GetSize()), rect.GetPosition(), true);
}

void zvButton::ForgetLooks() {
    for (wxBitmap& b : looks_) b = wxBitmap();
}

const wxBitmap& zvButton::Composed(const zvButtonDrawPlan& plan, const wxSize& size) {
    // Each plan zvButtonPlan can give has a slot of its own.
    const int look = plan.shadow ? 3 + (plan.shift != 0) : plan.image;
    // Plans without shadow use slots 0 to 2 by image; with shadow, shift 0 uses slot 3 and shift 2
    // uses slot 4. A new kind of plan would need a slot of its own here.
    wxBitmap& b = looks_[look];
    if (!b.IsOk() || b.GetSize() != size) {
        b = wxBitmap(size, 24);
        // The memory DC ends with this block, which deselects the bitmap before the caller draws
        // it.
        wxMemoryDC dc(b);
        const wxRect all(size);
        FillRect(dc, all, face_);
        if (plan.shadow) FillRect(dc, all, shadow_);
        // The image keeps the full size, so a shift of 2 leaves a 2-pixel strip of shadow at the
        // top and left and cuts 2 pixels off the right and bottom.
        DrawImageState(dc, wxRect(wxPoint(plan.shift, plan.shift), size), plan.image);
    }
    return b;
}

void zvButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    const bool pressed = (itemState & ODS_SELECTED) || (checkStyle_ && checked_);
    focused_ = (itemState & ODS_FOCUS) != 0;
    disabled_ = (itemState & ODS_DISABLED) != 0;
    // A bitmap cannot be made with a zero width or height.
    if (rect.IsEmpty()) return;
    const zvButtonDrawPlan plan = zvButtonPlan(pressed, hover_, HasImage(kHover), HasImage(kPressed));
    dc.DrawBitmap(Composed(plan, rect.GetSize()), rect.GetPosition(), false);
}

void zvButton::SetHover(bool on) {
    // The timer is handled before the early return, so the hover check runs again even if hover_
    // is already set. Repeated moves neither restart it nor repaint.
    if (on && !hoverCheck_.IsRunning()) hoverCheck_.Start(kHoverCheckMs);
    if (!on) hoverCheck_.Stop();
    if (hover_ == on) return;
    hover_ = on;
    Refresh();
}

void zvButton::OnMouseMove(const wxPoint&, bool over) {
    SetHover(over);
}

void zvButton::OnMouseLeave() {
    SetHover(false);
}

void zvButton::OnEraseBkgnd(wxEraseEvent& e) {
    if (wxDC* dc = e.GetDC()) FillRect(*dc, GetClientRect(), face_);
}

void zvButton::OnClicked() {
    zvMenuSource* source = menuSource_;
    if (!source) return;
    // The menu stays owned here and is destroyed on return, after the sink has run.
    std::unique_ptr<wxMenu> menu = source->CreatePopupMenu();
    if (!menu) return;
    Refresh();
    wxWeakRef<zvButton> self(this);
    // The toolkit's selection helper keeps the chosen item's event from reaching the parents, so
    // the command is carried out once, by the sink.
    const int item = GetPopupMenuSelectionFromUser(*menu, wxPoint(0, GetClientSize().y));
    if (!self) return;
    Refresh();
    // Pointer moves during the menu may not have reached the button, so the hover look is taken
    // from the actual position.
    SetHover(GetScreenRect().Contains(wxGetMousePosition()));
    // If SetPopupMenu changed the source while the menu was open, the item id belongs to the old
    // source and is dropped.
    if (item == wxID_NONE || menuSource_ != source || !commandSink_) return;
    // The command may replace commandSink_ or destroy the button; the copy keeps the running
    // function alive.
    const zvCommandSink sink = commandSink_;
    sink(source->CommandFromItem(item));
}

bool zvButton::AddToolTip(int controlId, wxWindow* dialog, int stringId) {
    wxWindow* control = DialogItem(dialog, controlId);
    if (!control) return false;
    std::wstring text;
    // An id of 0 or a string that is not found gives an empty text, and the call still returns
    // true.
    if (stringId != 0) text = plat::LoadString(static_cast<std::uint32_t>(stringId)).value_or(L"");
    control->SetToolTip(wxString(text));
    return true;
}

bool zvButton::AddToolTipText(int controlId, wxWindow* dialog, const wchar_t* text) {
    if (controlId == 0 || !dialog || !text) return false;
    wxWindow* control = DialogItem(dialog, controlId);
    if (!control) return false;
    control->SetToolTip(wxString(text));
    return true;
}

// ---- CImageButton ----

CImageButtonDrawPlan CImageButtonPlan(int state, bool selected, bool checked) {
    using B = CImageButton;
    // Pressed sits one pixel lower than hover: 1 against 0 when checked, 4 against 3 when not. A
    // press dragged off the button is no longer selected and falls through to the hover line.
    if (state == B::kStatePressed && selected)
        return checked ? CImageButtonDrawPlan{B::kIconCheckedHover, 1}
                       : CImageButtonDrawPlan{B::kIconHover, 4};
    if (state == B::kStateHover || state == B::kStatePressed)
        return checked ? CImageButtonDrawPlan{B::kIconCheckedHover, 0}
                       : CImageButtonDrawPlan{B::kIconHover, 3};
    return checked ? CImageButtonDrawPlan{B::kIconCheckedNormal, 0} : CImageButtonDrawPlan{B::kIconNormal, 3};
}

CImageButton::CImageButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    Create(parent, id, wxEmptyString, pos, size, 0);
}

void CImageButton::SetIcons(int normalId, int hoverId, int checkedNormalId, int checkedHoverId) {
    const int ids[4] = {normalId, hoverId, checkedNormalId, checkedHoverId};
    for (int k = 0; k < 4; ++k) {
        wxImage image;
        // Ids of 0 or below are refused by the loader, so they end as an empty bitmap, which
        // DrawItem skips.
        icons_[k] = zvButton::LoadPngResource(ids[k], image) ? wxBitmap(image) : wxBitmap();
    }
    Refresh();
}

void CImageButton::SetCheck(bool checked) {
    checked_ = checked;
    Refresh();
}

void CImageButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    selected_ = (itemState & ODS_SELECTED) != 0;
    const CImageButtonDrawPlan plan = CImageButtonPlan(state_, selected_, checked_);
    const wxBitmap& icon = icons_[plan.icon];
    if (icon.IsOk()) dc.DrawBitmap(icon, rect.x, rect.y + plan.y, true);
}

bool CImageButton::CopyParentBackground(wxDC& dc) {
    wxWindow* parent = GetParent();
    if (!parent) return false;
    wxClientDC source(parent);
    // GetRect is in the parent's client coordinates, so its corner is also where to read in the
    // parent's DC.
    const wxRect r = GetRect();
    return dc.Blit(0, 0, r.width, r.height, &source, r.x, r.y);
}

void CImageButton::OnMouseMove(const wxPoint&, bool over) {
    // Captured motion outside the button counts as a leave, since the leave event itself is
    // ignored during a press.
    if (!over) {
        OnMouseLeave();
        return;
    }
    // Only the first move after a leave sets hover. Later moves change nothing, so they do not
    // overwrite the pressed state while the button is held over it.
    if (tracking_) {
        state_ = kStateHover;
        tracking_ = false;
        Refresh();
    }
}

void CImageButton::OnMouseLeave() {
    state_ = kStateNormal;
    tracking_ = true;
    Refresh();
}

void CImageButton::OnLButtonDown() {
    state_ = kStatePressed;
    Refresh();
}

void CImageButton::OnLButtonUp() {
    state_ = kStateHover;
    Refresh();
}
