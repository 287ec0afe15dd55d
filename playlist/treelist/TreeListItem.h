// The records behind the tree-list control: one node of the tree (CTreeListItem) and one column
// (CTreeListColumnInfo). The control owns both; nothing here knows about a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Item state bits.
enum : std::uint32_t {
    TLIS_SELECTED = 0x1,
    TLIS_EXPANDED = 0x2,
    TLIS_EXPANDEDONCE = 0x4,  // children known
    TLIS_SHOWCHECKBOX = 0x10,
    TLIS_SHOWLOCKBOX = 0x20,
    TLIS_SHOWTREEIMAGE = 0x40,
    TLIS_CHECKED = 0x10000,
    TLIS_UNCHECKED = 0x20000,
    TLIS_CHECKEDMASK = 0x30000,
    TLIS_LOCKED = 0x1000000,
    TLIS_UNLOCKED = 0x2000000,
    TLIS_LOCKEDMASK = 0x3000000,
    TLIS_DEFAULT = 0x2020030,
};

class CTreeListItem {
  public:
    explicit CTreeListItem(int nColumns);
    virtual ~CTreeListItem();
    CTreeListItem(const CTreeListItem&) = delete;
    CTreeListItem& operator=(const CTreeListItem&) = delete;

    std::uint32_t GetState(std::uint32_t mask) const { return m_dwState & mask; }
    std::uint32_t GetStateBits() const { return m_dwState; }
    // (state | add) & ~remove; adding 0x2 adds 0x4, removing 0x4 removes 0x2. A change of the
    // expanded bit keeps the visible row counts of this item and its ancestors in step.
    void SetState(std::uint32_t add, std::uint32_t remove);
    void SetExpanded() { SetState(TLIS_EXPANDED | TLIS_EXPANDEDONCE, 0); }
    void ClearExpanded();

    int GetSelected() const { return (m_dwState & TLIS_SELECTED) ? 1 : 0; }
    void SetSelected(bool b) { SetBit(TLIS_SELECTED, b); }
    int GetShowCheckBox() const { return (m_dwState & TLIS_SHOWCHECKBOX) ? 1 : 0; }
    void SetShowCheckBox(bool b) { SetBit(TLIS_SHOWCHECKBOX, b); }
    int GetShowLockBox() const { return (m_dwState & TLIS_SHOWLOCKBOX) ? 1 : 0; }
    void SetShowLockBox(bool b) { SetBit(TLIS_SHOWLOCKBOX, b); }
    int GetShowTreeImage() const { return (m_dwState & TLIS_SHOWTREEIMAGE) ? 1 : 0; }
    void SetShowTreeImage(bool b) { SetBit(TLIS_SHOWTREEIMAGE, b); }

    int GetCheck() const;
    void SetCheck(bool flag);
    int GetLock() const;
    void SetLock(bool flag);

    void GetImage(int& nImage, int& nExpandImage) const;
    void SetImage(int nImage, int nExpandImage, int nSelectedImage, int nExpandSelectedImage);

    const wchar_t* GetText(int nColumn = 0) const;
    bool SetText(const wchar_t* text, int nColumn = 0);

    std::uintptr_t GetData() const { return m_dwData; }
    void SetData(std::uintptr_t data) { m_dwData = data; }

    bool IsExpanded() const { return (m_dwState & TLIS_EXPANDED) != 0; }

    // Links and counts are maintained by the control.
    CTreeListItem* m_pParent = nullptr;
    CTreeListItem* m_pChild = nullptr;
    CTreeListItem* m_pPrev = nullptr;
    CTreeListItem* m_pNext = nullptr;
    int m_nLevel = 0;
    int m_nChildren = 1;         // this item and everything below it
    int m_nVisibleChildren = 1;  // this item and, when expanded, its children's visible rows
    std::uint32_t m_dwState = TLIS_DEFAULT;
    std::uintptr_t m_dwData = 0;
    int m_nImages[4] = {0, 0, 0, 0};
    std::vector<std::wstring> m_arSubItems;
    // Kept beside the first-child link so that appending is not a walk over all siblings.
    CTreeListItem* m_pLastChild = nullptr;

  private:
    void SetBit(std::uint32_t bit, bool on) {
        if (on)
            m_dwState |= bit;
        else
            m_dwState &= ~bit;
    }
};

// Column format bits.
enum : std::uint32_t {
    TLF_CAPALIGN_LEFT = 0x1,
    TLF_CAPALIGN_RIGHT = 0x2,
    TLF_CAPALIGN_CENTER = 0x4,
    TLF_CAPVALIGN_TOP = 0x10,
    TLF_CAPVALIGN_BOTTOM = 0x20,
    TLF_CAPVALIGN_CENTER = 0x40,
    TLF_TXTALIGN_LEFT = 0x100,
    TLF_TXTALIGN_RIGHT = 0x200,
    TLF_TXTALIGN_CENTER = 0x400,
    TLF_TXTVALIGN_TOP = 0x1000,
    TLF_TXTVALIGN_BOTTOM = 0x2000,
    TLF_TXTVALIGN_CENTER = 0x4000,
    TLF_IMAGEALIGN_LEFT = 0x10000,
    TLF_IMAGEALIGN_RIGHT = 0x20000,
    TLF_IMAGEALIGN_CENTER = 0x40000,
    TLF_CAPTION_TEXT = 0x100000,
    TLF_CAPTION_SORT = 0x200000,
    TLF_CAPTION_IMAGE = 0x400000,
    TLF_SORT_ASC = 0x1000000,
    TLF_SORT_DESC = 0x2000000,
    TLF_HIDDEN = 0x10000000,
    TLF_NOSIZE = 0x20000000,
    TLF_DEFAULT = 0x104144,
};

class CTreeListColumnInfo {
  public:
    CTreeListColumnInfo() = default;
    virtual ~CTreeListColumnInfo() = default;

    std::uint32_t GetFormat() const { return m_dwFormat; }
    std::uint32_t SetFormat(std::uint32_t add, std::uint32_t remove);
    int GetEditType() const { return m_nEditType; }
    int SetEditType(int type);
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int width);
    int GetImage() const { return m_nImage; }
    int SetImage(int index);
    const std::wstring& GetTitle() const { return m_strCaption; }
    bool SetTitle(const wchar_t* text);
    const std::wstring& GetChoices() const { return m_strChoices; }
    bool SetChoices(const wchar_t* text);
    unsigned GetCellTextFormat() const;
    unsigned GetHeaderTextFormat() const;

    void BeginSizing(int x);
    void DoSizing(int x);
    void EndSizing(int x);

    std::uint32_t m_dwFormat = TLF_DEFAULT;
    int m_nEditType = 0;
    int m_nMinWidth = 0;
    int m_nMaxWidth = 0;
    int m_nWidth = 30;
    std::wstring m_strCaption;
    int m_nImage = -1;
    std::wstring m_strChoices;
    int m_nTrackWidth = 0;
    int m_nTrackPos = 0;
};
