/*
 * Keeps a tree node's state bits, cell texts and visible row count, and a column's format, texts
 * and width. Row counts change here through SetState alone: when the expanded bit flips, the
 * children's rows are added to or taken from the node, then from its ancestors as far as the first
 * collapsed one. A column resize must run BeginSizing, DoSizing, EndSizing, because the first
 * stores the width and mouse position the other two measure from.
 */
#include "playlist/treelist/TreeListItem.h"

#include "playlist/treelist/TreeListTypes.h"

CTreeListItem::CTreeListItem(int nColumns) : m_arSubItems(nColumns > 0 ? nColumns : 0) {}

CTreeListItem::~CTreeListItem() {
    while (!m_arSubItems.empty()) m_arSubItems.pop_back();
}

namespace {

// Direct children are enough, since each child's count already includes its own visible
// descendants.
int SumChildRows(const CTreeListItem* item) {
    int sum = 0;
    for (const CTreeListItem* c = item->m_pChild; c; c = c->m_pNext) sum += c->m_nVisibleChildren;
    return sum;
}

// Passes a change of visible rows up the ancestors; it stops at the first collapsed one.
void PropagateRows(CTreeListItem* from, int v) {
    for (CTreeListItem* p = from; p && v != 0; p = p->m_pParent) {
        // A collapsed ancestor doesn't count rows below it; it sums its children afresh when it
        // expands.
        if (!p->IsExpanded()) break;
        p->m_nVisibleChildren += v;
    }
}

}  // namespace

void CTreeListItem::SetState(std::uint32_t add, std::uint32_t remove) {
    if (add & TLIS_EXPANDED) add |= TLIS_EXPANDEDONCE;
    if (remove & TLIS_EXPANDEDONCE) remove |= TLIS_EXPANDED;
    const bool wasExpanded = IsExpanded();
    // Removal comes last, so a bit passed in both masks ends up clear.
    m_dwState = (m_dwState | add) & ~remove;
    const bool nowExpanded = IsExpanded();
    // Only a real flip may go on; expanding an expanded item again would count its children twice.
    if (wasExpanded == nowExpanded) return;
    const int rows = SumChildRows(this);
    if (rows == 0) return;
    const int delta = nowExpanded ? rows : -rows;
    // Expanding an item with three leaf children takes its count from 1 to 4 and passes 3 upwards.
    m_nVisibleChildren += delta;
    PropagateRows(m_pParent, delta);
}

void CTreeListItem::ClearExpanded() {
    SetState(0, TLIS_EXPANDED);
}

int CTreeListItem::GetCheck() const {
    // Both bits set is a third state, tested first because the single-bit test below would report
    // it as 1.
    if ((m_dwState & TLIS_CHECKEDMASK) == TLIS_CHECKEDMASK) return 2;
    return (m_dwState & TLIS_CHECKED) ? 1 : 0;
}

void CTreeListItem::SetCheck(bool flag) {
    // Clearing both bits first keeps the old bit from combining with the new one into state 2.
    m_dwState &= ~TLIS_CHECKEDMASK;
    m_dwState |= flag ? TLIS_CHECKED : TLIS_UNCHECKED;
}

int CTreeListItem::GetLock() const {
    if ((m_dwState & TLIS_LOCKEDMASK) == TLIS_LOCKEDMASK) return 2;
    return (m_dwState & TLIS_LOCKED) ? 1 : 0;
}

void CTreeListItem::SetLock(bool flag) {
    // As in SetCheck, this also leaves state 2.
    m_dwState &= ~TLIS_LOCKEDMASK;
    m_dwState |= flag ? TLIS_LOCKED : TLIS_UNLOCKED;
}

void CTreeListItem::GetImage(int& nImage, int& nExpandImage) const {
    nImage = m_nImages[0];
    nExpandImage = m_nImages[1];
}

void CTreeListItem::SetImage(int nImage, int nExpandImage, int nSelectedImage, int nExpandSelectedImage) {
    m_nImages[0] = nImage;
    m_nImages[1] = nExpandImage;
    m_nImages[2] = nSelectedImage;
    m_nImages[3] = nExpandSelectedImage;
}

const wchar_t* CTreeListItem::GetText(int nColumn) const {
    if (nColumn < 0 || nColumn >= static_cast<int>(m_arSubItems.size())) return nullptr;
    return m_arSubItems[nColumn].c_str();
}

bool CTreeListItem::SetText(const wchar_t* text, int nColumn) {
    if (nColumn < 0 || nColumn >= static_cast<int>(m_arSubItems.size())) return false;
    m_arSubItems[nColumn] = text ? text : L"";
    return true;
}

std::uint32_t CTreeListColumnInfo::SetFormat(std::uint32_t add, std::uint32_t remove) {
    const std::uint32_t old = m_dwFormat;
    m_dwFormat = (m_dwFormat | add) & ~remove;
    return old;
}

int CTreeListColumnInfo::SetEditType(int type) {
    const int old = m_nEditType;
    m_nEditType = type;
    return old;
}

void CTreeListColumnInfo::SetWidth(int width) {
    // An explicit width drops both limits, so later drags are held only at zero or above.
    m_nMinWidth = 0;
    m_nMaxWidth = 0;
    m_nWidth = width < 0 ? 0 : width;
}

int CTreeListColumnInfo::SetImage(int index) {
    const int old = m_nImage;
    m_nImage = index;
    return old;
}

bool CTreeListColumnInfo::SetTitle(const wchar_t* text) {
    m_strCaption = text ? text : L"";
    return true;
}

bool CTreeListColumnInfo::SetChoices(const wchar_t* text) {
    m_strChoices = text ? text : L"";
    return true;
}

unsigned CTreeListColumnInfo::GetCellTextFormat() const {
    unsigned f;
    if (m_dwFormat & TLF_TXTALIGN_RIGHT)
        f = DT_SINGLELINE | DT_RIGHT;
    else if (m_dwFormat & TLF_TXTALIGN_CENTER)
        f = DT_SINGLELINE | DT_CENTER;
    else
        f = DT_SINGLELINE | DT_LEFT | DT_WORD_ELLIPSIS;
    if (m_dwFormat & TLF_TXTVALIGN_TOP)
        f |= DT_TOP;
    else if (m_dwFormat & TLF_TXTVALIGN_BOTTOM)
        f |= DT_BOTTOM;
    else
        f |= DT_VCENTER;
    return f;
}

unsigned CTreeListColumnInfo::GetHeaderTextFormat() const {
    unsigned f;
    if (m_dwFormat & TLF_CAPALIGN_LEFT)
        f = DT_SINGLELINE | DT_LEFT | DT_WORD_ELLIPSIS;
    else if (m_dwFormat & TLF_CAPALIGN_RIGHT)
        f = DT_SINGLELINE | DT_RIGHT;
    else
        f = DT_SINGLELINE | DT_CENTER;
    // The top branch is empty because DT_TOP is zero.
    if (m_dwFormat & TLF_CAPVALIGN_TOP) {
    } else if (m_dwFormat & TLF_CAPVALIGN_BOTTOM) {
        f |= DT_BOTTOM;
    } else {
        f |= DT_VCENTER;
    }
    return f;
}

void CTreeListColumnInfo::BeginSizing(int x) {
    m_nTrackWidth = m_nWidth;
    m_nTrackPos = x;
}

void CTreeListColumnInfo::DoSizing(int x) {
    // Measured from the start of the drag, not the last move, so clamping never accumulates: width
    // 30 grabbed at 100 gives 50 at 120.
    int w = x + m_nTrackWidth - m_nTrackPos;
    if (w < m_nMinWidth) w = m_nMinWidth;
    // A maximum of zero means no upper limit.
    if (m_nMaxWidth != 0 && w > m_nMaxWidth) w = m_nMaxWidth;
    m_nWidth = w;
}

void CTreeListColumnInfo::EndSizing(int x) {
    // Must precede the resets, which erase the drag's starting point.
    DoSizing(x);
    m_nTrackWidth = 0;
    m_nTrackPos = 0;
}
