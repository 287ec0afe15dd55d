// In-place editing of the tree-list control's cells: one item at a time, its starting texts kept
// so that the parent can refuse a change and a cancelled edit puts every text back.
#include <algorithm>
#include <cwctype>

#include "playlist/treelist/TreeListCore.h"

namespace {

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// A missing item or text reads as an empty string, so comparisons do not tell an absent text from
// an empty one.
std::wstring TextOf(const CTreeListItem* item, int column) {
    const wchar_t* t = item ? item->GetText(column) : nullptr;
    return t ? t : L"";
}

// The editors' alignment (left 0, centre 1, right 2) from a column's cell-text bits.
int EditorAlignment(std::uint32_t format) {
    // Checked in the order the cell's text format takes them.
    if (format & TLF_TXTALIGN_RIGHT) return 2;
    // Reached only without the right-hand bit, so a column with both bits set is aligned right.
    if (format & TLF_TXTALIGN_CENTER) return 1;
    return 0;
}

}  // namespace

// Cuts at each bar and keeps empty parts: "A||B" gives "A", "" and "B", and "A|" ends with an
// empty choice. An empty input still yields one empty choice, so the result is never empty.
std::vector<std::wstring> CTreeListCore::SplitChoices(const std::wstring& choices) {
    std::vector<std::wstring> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = choices.find(L'|', start);
        out.push_back(choices.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    return out;
}

bool CTreeListCore::IsOwnItem(const CTreeListItem* item) const {
    // The TLI_ values are markers rather than items and must be sorted out before the walk reads
    // m_pParent.
    if (!item || item == m_pRootItem || item == TLI_ROOT || item == TLI_LAST || item == TLI_FIRST ||
        item == TLI_SORT)
        return false;
    // Climbs to the topmost ancestor; an item of another control ends at a different root and is
    // turned down.
    const CTreeListItem* p = item;
    while (p->m_pParent) p = p->m_pParent;
    return p == m_pRootItem;
}

bool CTreeListCore::CanEditCell(CTreeListItem* item, int column) const {
    // The range is checked first because the next line indexes m_arColumns. Columns of type
    // TLET_STATIC pass here as well; it is the Tab key's column search that skips them.
    if (!IsOwnItem(item) || column < 0 || column >= GetColumnCount()) return false;
    if (!IsColumnShown(column) || m_arColumns[column]->m_nWidth == 0) return false;
    return GetItemIndex(item) >= 0;  // an item under a collapsed ancestor has no row to edit on
}

int CTreeListCore::EditTypeOf(int column) const {
    // An invalid column gives -1, which the switches on the type let fall through to their default
    // branch.
    return column >= 0 && column < GetColumnCount() ? m_arColumns[column]->m_nEditType : -1;
}

int CTreeListCore::GetEditControlType(CTreeListItem* item, int column) const {
    if (!(m_dwState & TLS_EDIT) || !item || column < 0 || column >= GetColumnCount()) return -1;
    const int type = EditTypeOf(column);
    return type >= TLET_STATIC && type <= TLET_COMBO ? type : -1;
}

// Walks the display order, not the column numbers: with the order 2, 0, 1 and column 0 being
// edited, the result is 2. Static and zero-width columns are skipped, and there is no wrap-around;
// -1 means none is left.
int CTreeListCore::GetPrevEditableColumn() const {
    auto it = std::find(m_arColumnOrder.begin(), m_arColumnOrder.end(), m_nEditColumn);
    if (it == m_arColumnOrder.end()) return -1;
    while (it != m_arColumnOrder.begin()) {
        --it;
        if (EditTypeOf(*it) != TLET_STATIC && m_arColumns[*it]->m_nWidth != 0) return *it;
    }
    return -1;
}

int CTreeListCore::GetNextEditableColumn() const {
    auto it = std::find(m_arColumnOrder.begin(), m_arColumnOrder.end(), m_nEditColumn);
    // If the edited column is not in the order, the search begins with the first column, whereas
    // GetPrevEditableColumn gives up.
    it = it == m_arColumnOrder.end() ? m_arColumnOrder.begin() : it + 1;
    for (; it != m_arColumnOrder.end(); ++it)
        if (EditTypeOf(*it) != TLET_STATIC && m_arColumns[*it]->m_nWidth != 0) return *it;
    return -1;
}

// ---- beginning ----

void CTreeListCore::StartEdit(CTreeListItem* item, int column) {
    // Makes sure the item has a slot for each column before texts are written to it.
    if (static_cast<int>(item->m_arSubItems.size()) < GetColumnCount())
        item->m_arSubItems.resize(GetColumnCount());
    m_pEditItem = item;
    m_nEditColumn = column;
    // Keeps the texts of all columns, not just the edited one, since Tab can carry the same edit
    // through several cells before it is accepted or cancelled.
    m_pEditTexts = std::make_unique<CTreeListItem>(GetColumnCount());
    for (int c = 0; c < GetColumnCount(); ++c) m_pEditTexts->SetText(item->GetText(c), c);
    m_dwState |= TLS_EDIT;
    // A new serial lets code still holding the number of an earlier edit notice that its edit is
    // over.
    ++m_nEditSerial;
}

// Moving to another cell of the item being edited commits just the cell and keeps the starting
// texts. Moving to another item commits the whole item first, and the new edit begins only if that
// was accepted. Returns true only when the editor was asked to open on the requested cell.
bool CTreeListCore::BeginEdit(CTreeListItem* item, int column) {
    if (m_dwStyle & TLC_READONLY) return false;
    // Notifications of a running begin, commit or cancel are out: nothing starts inside them.
    if (m_dwState & TLS_ENDEDIT) return false;
    if (!CanEditCell(item, column)) return false;
    m_dwState |= TLS_ENDEDIT;
    bool ok = true;
    if ((m_dwState & TLS_EDIT) && m_pEditItem == item) {
        const unsigned serial = m_nEditSerial;
        const bool committed = CommitCellLocked();
        // The commit notifies the parent, which may have dropped the edit, so serial and item are
        // both checked before they are used again.
        if (EditAlive(serial) && m_pEditItem == item) {
            // CommitCellLocked cleared the flag, but the edit of this item goes on whether the
            // cell was accepted or refused.
            m_dwState |= TLS_EDIT;
            if (committed) {
                m_nEditColumn = column;
                EnsureVisible(item, column);
                ShowEditControl(item, column);
            } else {
                // A refusal leaves the user in the old cell, whose text in the item has been put
                // back by now.
                ReshowEditControl(item, m_nEditColumn);
                ok = false;
            }
        } else {
            ok = false;  // the listener dropped the edit meanwhile
        }
    } else {
        if (m_dwState & TLS_EDIT) {
            m_pPendingEdit = item;  // cleared when a listener deletes it
            ok = CommitItemLocked();
            // Checked again because a listener may have deleted the item, collapsed its parent or
            // hidden the column during the commit.
            ok = ok && m_pPendingEdit == item && CanEditCell(item, column);
            m_pPendingEdit = nullptr;
        }
        if (ok) {
            // Scrolling comes first: ShowEditControl reads the cell's rectangle, which scrolling
            // changes.
            EnsureVisible(item, column);
            StartEdit(item, column);
            ShowEditControl(item, column);
        }
    }
    // Each path from the point where the guard was set leads here; returning early in between
    // would block all later edits.
    m_dwState &= ~TLS_ENDEDIT;
    Redraw();
    return ok;
}

void CTreeListCore::ShowEditControl(CTreeListItem* item, int column) {
    const unsigned serial = m_nEditSerial;
    if (m_pHost) m_pHost->ResetEditors();
    SendNotify(TLN_BEGINCONTROL, item, column);
    // The listener of TLN_BEGINCONTROL may end the edit, and then no editor may appear.
    if (!EditAlive(serial) || m_pEditItem != item) return;
    TLRect r;
    // Without a rectangle the editor functions get an empty one and place nothing.
    if (!GetCellRect(item, column, r)) r = TLRect{};
    switch (EditTypeOf(column)) {
        case TLET_STATIC:
            ShowStaticEditor(item, column, r);
            break;
        case TLET_EDIT:
            ShowEditEditor(item, column, r);
            break;
        case TLET_COMBO:
            r.Offset(0, -1);
            ShowComboEditor(item, column, r);
            break;
        default:
            break;
    }
}

bool CTreeListCore::PlaceTextEditor(int type, CTreeListItem* item, int column, TLRect r) {
    if (r.IsEmpty()) return false;
    const CTreeListColumnInfo& info = GetColumnInfo(column);
    const std::wstring text = TextOf(item, column);
    const int w = GetTextWidth(text);
    // A cell narrower than the column's minimum, or than its text, gets the full column width.
    // With a rectangle of 80, a text of 100 and a column of 120, the editor becomes 120 wide.
    if (r.Width() < info.m_nMinWidth) r.right = r.left + info.m_nWidth;
    if (r.Width() < w) r.right = r.left + info.m_nWidth;
    // Takes in the grid line above and to the left. This follows the width tests, so the extra
    // pixel does not count in them.
    if (m_dwStyle & TLC_HGRID) r.top -= 1;
    if (m_dwStyle & TLC_VGRID) r.left -= 1;
    m_pEditItem = item;
    m_nEditColumn = column;
    if (m_pHost) {
        m_pHost->SetEditorAlignment(type, EditorAlignment(info.m_dwFormat));
        m_pHost->SetEditorText(type, text);
        if (type == TLET_EDIT) m_pHost->SelectEditorText();
    }
    if (type == TLET_EDIT)
        MoveEditEditor(item, column, r);
    else
        MoveStaticEditor(item, column, r);
    return true;
}

bool CTreeListCore::ShowStaticEditor(CTreeListItem* item, int column, TLRect r) {
    return PlaceTextEditor(TLET_STATIC, item, column, r);
}

bool CTreeListCore::ShowEditEditor(CTreeListItem* item, int column, TLRect r) {
    return PlaceTextEditor(TLET_EDIT, item, column, r);
}

bool CTreeListCore::ShowComboEditor(CTreeListItem* item, int column, TLRect r) {
    if (r.IsEmpty()) return false;
    m_pEditItem = item;
    m_nEditColumn = column;
    const std::vector<std::wstring> choices = SplitChoices(GetColumnInfo(column).m_strChoices);
    const std::wstring text = TextOf(item, column);
    if (m_pHost) {
        // Appended in order, so a position in choices is also the position in the host's list,
        // which the selection below relies on.
        for (const std::wstring& c : choices) m_pHost->InsertEditorChoice(-1, c);
        // Only the cell's own text selects a choice: a prefix match would turn "A" into "Apple"
        // and report a change nobody made.
        auto it = std::find_if(choices.begin(), choices.end(),
                               [&](const std::wstring& c) { return EqualNoCase(c, text); });
        if (it != choices.end()) {
            m_pHost->SelectEditorChoice(static_cast<int>(it - choices.begin()));
        } else {
            // A text outside the choices goes in front and is selected, so leaving the cell
            // untouched does not replace it. With "Red|Green" and the text "Pink", the list
            // becomes Pink, Red, Green.
            m_pHost->InsertEditorChoice(0, text);
            m_pHost->SelectEditorChoice(0);
        }
    }
    MoveComboEditor(item, column, r);
    return true;
}

void CTreeListCore::MoveStaticEditor(CTreeListItem*, int, const TLRect& r) {
    if (m_pHost) m_pHost->MoveEditor(TLET_STATIC, r);
}

void CTreeListCore::MoveEditEditor(CTreeListItem*, int, const TLRect& r) {
    if (m_pHost) m_pHost->MoveEditor(TLET_EDIT, r);
}

void CTreeListCore::MoveComboEditor(CTreeListItem*, int, const TLRect& r) {
    if (m_pHost) m_pHost->MoveEditor(TLET_COMBO, r);
}

// Only moves the editor of a running edit: no text is loaded, no choices are filled in and no
// TLN_BEGINCONTROL is sent.
void CTreeListCore::ReshowEditControl(CTreeListItem* item, int column) {
    TLRect r;
    if (!GetCellRect(item, column, r)) r = TLRect{};
    switch (EditTypeOf(column)) {
        case TLET_STATIC:
            MoveStaticEditor(item, column, r);
            break;
        case TLET_EDIT:
            MoveEditEditor(item, column, r);
            break;
        case TLET_COMBO:
            MoveComboEditor(item, column, r);
            break;
        default:
            break;
    }
}

// ---- hiding and committing ----

void CTreeListCore::HideStaticEditor() {
    // Writes nothing back, unlike the edit and combo editors, which go through StoreAndHideEditor.
    if (m_pHost) m_pHost->HideEditor(TLET_STATIC);
}

void CTreeListCore::StoreAndHideEditor(int type) {
    if (!m_pHost) return;
    // The text goes into the item before the parent has been asked, so each refusal has to be
    // undone from the starting texts by whoever wants the old value back.
    const std::wstring text = m_pHost->GetEditorText(type);
    if (m_pEditItem) m_pEditItem->SetText(text.c_str(), m_nEditColumn);
    m_pHost->HideEditor(type);
}

void CTreeListCore::HideEditEditor() {
    StoreAndHideEditor(TLET_EDIT);
}

void CTreeListCore::HideComboEditor() {
    StoreAndHideEditor(TLET_COMBO);
}

void CTreeListCore::HideEditorOfColumn(int column) {
    switch (EditTypeOf(column)) {
        case TLET_STATIC:
            HideStaticEditor();
            break;
        case TLET_EDIT:
            HideEditEditor();
            break;
        case TLET_COMBO:
            HideComboEditor();
            break;
        default:
            break;
    }
}

void CTreeListCore::HideEditControl() {
    // Item and column are noted before the editor is hidden, so TLN_ENDCONTROL names the cell that
    // was being edited.
    CTreeListItem* item = m_pEditItem;
    const int column = m_nEditColumn;
    HideEditorOfColumn(column);
    SendNotify(TLN_ENDCONTROL, item, column);
}

// A negative column puts back the texts of all columns, any other just that one.
void CTreeListCore::RestoreStartTexts(CTreeListItem* item, int column) {
    if (!item || !m_pEditTexts) return;
    for (int c = 0; c < GetColumnCount(); ++c)
        if (column < 0 || c == column) item->SetText(TextOf(m_pEditTexts.get(), c).c_str(), c);
}

// Looks at all columns, because cells committed earlier in the same edit may differ even when the
// current one does not. The comparison is exact, including case.
bool CTreeListCore::ItemEqualsStartTexts(CTreeListItem* item) const {
    for (int c = 0; c < GetColumnCount(); ++c)
        if (TextOf(item, c) != TextOf(m_pEditTexts.get(), c)) return false;
    return true;
}

// Clears all state of the edit and returns the column, which callers can no longer read from
// m_nEditColumn. The raised serial tells calls still waiting for a listener that the edit has
// ended.
int CTreeListCore::FinishEdit() {
    const int column = m_nEditColumn;
    m_pEditTexts.reset();
    m_dwState &= ~TLS_EDIT;
    m_nEditColumn = -1;
    m_pEditItem = nullptr;
    ++m_nEditSerial;
    return column;
}

void CTreeListCore::DropEdit() {
    // Both are tested because a refused commit clears TLS_EDIT while m_pEditItem stays set.
    if (!(m_dwState & TLS_EDIT) && !m_pEditItem) return;
    // Hides the editor without storing its text and tells the parent nothing.
    if (m_pHost) m_pHost->HideEditor(EditTypeOf(m_nEditColumn));
    FinishEdit();
    Redraw();
}

int CTreeListCore::AskParent(int code, CTreeListItem* item, int column, unsigned serial) {
    const std::intptr_t reply = SendNotify(code, item, column);
    // Checked before the reply, which means nothing once the edit it was about has ended.
    if (!EditAlive(serial)) return TLASK_GONE;
    return reply < 0 ? TLASK_REFUSED : TLASK_ACCEPTED;
}

int CTreeListCore::HideAndAskCell(CTreeListItem* item, int column, unsigned serial) {
    HideEditControl();
    if (!EditAlive(serial)) return TLASK_GONE;
    // An unchanged cell counts as accepted without a question: starting from "5", typing "7" sends
    // TLN_CELLCHANGING, while leaving "5" sends nothing.
    if (TextOf(item, column) == TextOf(m_pEditTexts.get(), column)) return TLASK_ACCEPTED;
    return AskParent(TLN_CELLCHANGING, item, column, serial);
}

bool CTreeListCore::CommitCellLocked() {
    const unsigned serial = m_nEditSerial;
    CTreeListItem* item = m_pEditItem;
    const int column = m_nEditColumn;
    const int cell = HideAndAskCell(item, column, serial);
    // With the edit gone there is nothing left to refuse or restore, and the item may no longer
    // exist, so it is not touched.
    if (cell == TLASK_GONE) return true;
    if (cell == TLASK_REFUSED) RestoreStartTexts(item, column);
    // Only the flag is cleared; item, column and starting texts stay, which lets BeginEdit carry
    // on with the next cell of the same item.
    m_dwState &= ~TLS_EDIT;
    return cell == TLASK_ACCEPTED;
}

// Asks about the cell first and then, if any text differs from the start, about the item as a
// whole. A refusal keeps the typed texts and the starting ones, so the user can correct them or
// still cancel.
bool CTreeListCore::CommitEditLocked() {
    const unsigned serial = m_nEditSerial;
    CTreeListItem* item = m_pEditItem;
    int answer = HideAndAskCell(item, m_nEditColumn, serial);
    const bool same = answer == TLASK_ACCEPTED && ItemEqualsStartTexts(item);
    if (answer == TLASK_ACCEPTED && !same) answer = AskParent(TLN_ITEMCHANGING, item, 0, serial);
    if (answer == TLASK_GONE) return true;
    if (answer == TLASK_REFUSED) {
        m_dwState &= ~TLS_EDIT;  // the edit goes on with the texts as typed
        return false;
    }
    // The edit is over before the parent hears so: a listener may delete the item.
    FinishEdit();
    // The value is 1 when the item ended with its starting texts and 0 when something changed.
    SendNotifyValue(TLN_ENDEDIT, item, same ? 1 : 0);
    return true;
}

// Used when the edit must end either way: a refusal puts texts back and still finishes the edit,
// where CommitEditLocked would leave it open. A refused cell restores that cell alone, a refused
// item all columns. The result is false after a refusal, which stops BeginEdit from opening the
// next item.
bool CTreeListCore::CommitItemLocked() {
    const unsigned serial = m_nEditSerial;
    CTreeListItem* item = m_pEditItem;
    const int column = m_nEditColumn;
    int answer = HideAndAskCell(item, column, serial);
    Redraw();
    if (answer == TLASK_REFUSED) RestoreStartTexts(item, column);
    const bool same = answer == TLASK_ACCEPTED && ItemEqualsStartTexts(item);
    if (answer == TLASK_ACCEPTED && !same) {
        answer = AskParent(TLN_ITEMCHANGING, item, 0, serial);
        if (answer == TLASK_REFUSED) RestoreStartTexts(item, -1);
    }
    if (answer == TLASK_GONE) return true;
    FinishEdit();
    SendNotifyValue(TLN_ENDEDIT, item, same ? 1 : 0);
    return answer == TLASK_ACCEPTED;
}

// Runs one commit step with TLS_ENDEDIT set, so that commits, ends and cancels called from its
// notifications return at once. With no edit, or inside such a step, it reports true without doing
// anything.
bool CTreeListCore::RunGuarded(bool (CTreeListCore::*step)()) {
    if ((m_dwState & TLS_ENDEDIT) || !(m_dwState & TLS_EDIT)) return true;
    m_dwState |= TLS_ENDEDIT;
    const bool ok = (this->*step)();
    m_dwState &= ~TLS_ENDEDIT;
    return ok;
}

bool CTreeListCore::CommitEditCell() {
    return RunGuarded(&CTreeListCore::CommitCellLocked);
}

bool CTreeListCore::CommitEdit() {
    // After a refusal TLS_EDIT is off; EndEdit is the caller that sets it again.
    return RunGuarded(&CTreeListCore::CommitEditLocked);
}

bool CTreeListCore::CommitEditItem() {
    const bool ok = RunGuarded(&CTreeListCore::CommitItemLocked);
    Redraw();
    return ok;
}

bool CTreeListCore::EndEdit() {
    if (m_dwState & TLS_ENDEDIT) return true;
    if (!(m_dwState & TLS_EDIT)) return false;
    const unsigned serial = m_nEditSerial;
    if (CommitEdit()) {
        Redraw();
        return true;
    }
    // The commit was refused but the edit still exists, so the flag returns and the hidden editor
    // is placed on its cell again.
    if (EditAlive(serial) && m_pEditItem) {
        m_dwState |= TLS_EDIT;
        ReshowEditControl(m_pEditItem, m_nEditColumn);
    }
    Redraw();
    return false;
}

bool CTreeListCore::CancelEdit() {
    if (m_dwState & TLS_ENDEDIT) return true;
    if (!(m_dwState & TLS_EDIT)) return false;
    // The guard holds for the whole run: hiding a focused editor reports a focus change, and a
    // listener may cancel or end from any notification.
    m_dwState |= TLS_ENDEDIT;
    CTreeListItem* item = m_pEditItem;
    // Hiding stores the typed text in the item, so the restore has to come after it.
    HideEditorOfColumn(m_nEditColumn);
    RestoreStartTexts(item, -1);
    const int column = FinishEdit();
    SendNotify(TLN_ENDCONTROL, item, column);
    // Reports 1, unchanged, because the starting texts are back.
    SendNotifyValue(TLN_ENDEDIT, item, 1);
    m_dwState &= ~TLS_ENDEDIT;
    Redraw();
    return true;
}

// ---- focus and keys ----

bool CTreeListCore::OnFocusChange(bool otherIsOwn, bool gaining) {
    m_wndTip.HideTip();
    // Focus passing between the control and its own windows, such as an open editor, neither ends
    // the edit nor changes TLS_FOCUS.
    if (otherIsOwn) return false;
    if (gaining) {
        m_dwState |= TLS_FOCUS;
    } else {
        // Losing the focus to a foreign window discards what was typed; it is not committed.
        if (m_dwState & TLS_EDIT) CancelEdit();
        m_dwState &= ~TLS_FOCUS;
    }
    Redraw();
    return true;
}

bool CTreeListCore::OnEditKey(int vk, unsigned mods) {
    // Without any columns every key counts as handled; otherwise the result is true only for the
    // three keys below.
    if (m_arColumnOrder.empty()) return true;
    switch (vk) {
        case VK_TAB: {
            const int next = (mods & MK_SHIFT) ? GetPrevEditableColumn() : GetNextEditableColumn();
            // With no further editable column, Tab is still swallowed and the edit stays where it
            // is.
            if (next >= 0 && m_pEditItem) BeginEdit(m_pEditItem, next);
            return true;
        }
        case VK_RETURN:
            EndEdit();
            return true;
        case VK_ESCAPE:
            CancelEdit();
            return true;
        default:
            return false;
    }
}

void CTreeListCore::OnNonClientPress() {
    // A press outside the client area, for instance on a scroll bar, cancels the edit and restores
    // its starting texts.
    if (m_dwState & TLS_EDIT) CancelEdit();
}
