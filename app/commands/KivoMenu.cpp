/*
 * Models a menu as a tree of entries addressed by position, apart from any toolkit. Templates are
 * copied into it, handlers then change texts, flags and entries, and the text helpers prepare
 * labels. Popups are held by shared pointers, so one can outlive its removal from a parent.
 * Inserting or removing shifts later positions and makes entry pointers stale; bad positions are
 * refused with null, false or a neutral value.
 */
#include "app/commands/KivoMenu.h"

namespace {

void FillFromItems(KivoMenu& menu, const std::vector<plat::MenuItem>& items) {
    for (const plat::MenuItem& item : items) {
        if (item.IsPopup()) {
            // The popup is a separate heap object, so this pointer stays good while the parent's
            // entries grow.
            KivoMenu* popup = menu.AppendPopup(item.text);
            FillFromItems(*popup, item.items);
            // AppendPopup sets the popup flag alone, so the grayed state is put back on the entry
            // just added.
            if (item.flags & plat::kMenuGrayed) menu.EnableMenuItem(menu.GetMenuItemCount() - 1, false);
        } else if (item.IsSeparator()) {
            menu.AppendSeparator();
        } else {
            menu.AppendMenu(item.id, item.text, item.flags & ~plat::kMenuPopup);
        }
    }
}

}  // namespace

std::shared_ptr<KivoMenu> KivoMenu::FromTemplate(const plat::MenuTemplate& t) {
    auto menu = std::make_shared<KivoMenu>();
    FillFromItems(*menu, t.items);
    return menu;
}

std::shared_ptr<KivoMenu> KivoMenu::Load(uint32_t id) {
    const auto t = plat::LoadMenu(id);
    // An unknown id gives an empty menu rather than null, so callers need no test.
    return t ? FromTemplate(*t) : std::make_shared<KivoMenu>();
}

std::shared_ptr<KivoMenu> KivoMenu::Clone() const {
    auto copy = std::make_shared<KivoMenu>();
    for (const Entry& e : m_entries) {
        Entry c;
        c.id = e.id;
        c.text = e.text;
        c.flags = e.flags;
        // Copied in depth: sharing the pointer would let changes to the clone's popups show in the
        // original.
        if (e.popup) c.popup = e.popup->Clone();
        copy->m_entries.push_back(std::move(c));
    }
    return copy;
}

const KivoMenu::Entry* KivoMenu::GetEntry(int pos) const {
    if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
    return &m_entries[static_cast<std::size_t>(pos)];
}

KivoMenu::Entry* KivoMenu::At(int pos) {
    return const_cast<Entry*>(GetEntry(pos));
}

KivoMenu* KivoMenu::GetSubMenu(int pos) const {
    const Entry* e = GetEntry(pos);
    return e ? e->popup.get() : nullptr;
}

std::shared_ptr<KivoMenu> KivoMenu::GetSubMenuShared(int pos) const {
    const Entry* e = GetEntry(pos);
    return e ? e->popup : nullptr;
}

uint32_t KivoMenu::GetMenuItemID(int pos) const {
    const Entry* e = GetEntry(pos);
    // UpdatePopupLevel relies on popups and missing positions giving kNoId, and on separators
    // giving 0.
    if (!e || e->IsPopup()) return kNoId;
    return e->IsSeparator() ? 0 : e->id;
}

std::wstring KivoMenu::GetMenuString(int pos) const {
    const Entry* e = GetEntry(pos);
    return e ? e->text : std::wstring();
}

// Searches this level only; FindItem also goes into popups.
int KivoMenu::FindPosition(uint32_t id) const {
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        if (GetMenuItemID(i) == id) return i;
    }
    return -1;
}

// Depth first. An id third in the popup at position 1 returns that popup with *pos 2, a position
// in the returned menu and not in this one. *pos is left alone when nothing is found.
KivoMenu* KivoMenu::FindItem(uint32_t id, int* pos) {
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        Entry& e = m_entries[static_cast<std::size_t>(i)];
        if (e.popup) {
            if (KivoMenu* found = e.popup->FindItem(id, pos)) return found;
        } else if (!e.IsSeparator() && e.id == id) {
            if (pos) *pos = i;
            return this;
        }
    }
    return nullptr;
}

bool KivoMenu::RemoveMenu(int pos) {
    if (!GetEntry(pos)) return false;
    // Later entries move up by one, and a popup held by nobody else is destroyed.
    m_entries.erase(m_entries.begin() + pos);
    return true;
}

void KivoMenu::AppendMenu(uint32_t id, const std::wstring& text, uint32_t flags) {
    Entry e;
    e.id = id;
    e.text = text;
    e.flags = flags & ~(plat::kMenuPopup | plat::kMenuSeparator);
    m_entries.push_back(std::move(e));
}

void KivoMenu::AppendSeparator() {
    Entry e;
    e.flags = plat::kMenuSeparator;
    m_entries.push_back(std::move(e));
}

KivoMenu* KivoMenu::AppendPopup(const std::wstring& text, std::shared_ptr<KivoMenu> popup) {
    Entry e;
    e.text = text;
    e.flags = plat::kMenuPopup;
    // A given popup is shared, not copied; without one the entry gets a new empty popup, so the
    // result is never null.
    e.popup = popup ? std::move(popup) : std::make_shared<KivoMenu>();
    m_entries.push_back(std::move(e));
    return m_entries.back().popup.get();
}

bool KivoMenu::InsertMenu(int pos, uint32_t id, const std::wstring& text, uint32_t flags) {
    // The position just past the end is allowed and appends: with three entries, 0 to 3 are valid.
    if (pos < 0 || pos > GetMenuItemCount()) return false;
    Entry e;
    e.id = id;
    e.text = text;
    e.flags = flags & ~(plat::kMenuPopup | plat::kMenuSeparator);
    m_entries.insert(m_entries.begin() + pos, std::move(e));
    return true;
}

bool KivoMenu::ReplaceWithPopup(int pos, std::shared_ptr<KivoMenu> popup) {
    Entry* e = At(pos);
    if (!e || !popup) return false;
    e->id = 0;
    // Replaces all flags, so a check or grayed state is lost; the text stays.
    e->flags = plat::kMenuPopup;
    e->popup = std::move(popup);
    return true;
}

bool KivoMenu::SetMenuString(int pos, const std::wstring& text) {
    Entry* e = At(pos);
    if (!e || e->IsSeparator()) return false;
    e->text = text;
    return true;
}

bool KivoMenu::CheckMenuItem(int pos, bool checked) {
    Entry* e = At(pos);
    if (!e) return false;
    e->flags = checked ? (e->flags | plat::kMenuChecked) : (e->flags & ~plat::kMenuChecked);
    return true;
}

bool KivoMenu::SetRadioCheck(int pos, bool radio) {
    Entry* e = At(pos);
    if (!e) return false;
    e->flags = radio ? (e->flags | plat::kMenuRadioCheck) : (e->flags & ~plat::kMenuRadioCheck);
    return true;
}

bool KivoMenu::EnableMenuItem(int pos, bool enabled) {
    Entry* e = At(pos);
    if (!e) return false;
    // The stored flag means grayed, so enabling clears it.
    e->flags = enabled ? (e->flags & ~plat::kMenuGrayed) : (e->flags | plat::kMenuGrayed);
    return true;
}

KivoMenu* KivoMenuAt(KivoMenu* root, std::initializer_list<int> path) {
    return KivoMenuAt(root, std::vector<int>(path));
}

// Each number is a position in the menu reached so far: {2, 0} takes the popup at 2, then the
// popup at 0 inside it. An empty path gives the root; a step onto a plain item or a missing
// position gives null.
KivoMenu* KivoMenuAt(KivoMenu* root, const std::vector<int>& path) {
    KivoMenu* menu = root;
    for (int pos : path) {
        if (!menu) return nullptr;
        menu = menu->GetSubMenu(pos);
    }
    return menu;
}

// Makes outside text fit to be a label. A single & would mark a shortcut letter, and a tab would
// start the hint in KivoSplitMenuText, so "R&B", tab, "Live" becomes "R&&B Live".
std::wstring KivoMenuLabel(const std::wstring& outside) {
    std::wstring label;
    label.reserve(outside.size());
    for (wchar_t c : outside) {
        if (c == L'&') {
            label += L"&&";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            label += L' ';
        } else {
            label += c;
        }
    }
    return label;
}

// Splits at the first tab only; later tabs stay in the hint. "Open", tab, "Ctrl+O" gives label
// "Open" and hint "Ctrl+O".
KivoMenuTextParts KivoSplitMenuText(const std::wstring& text) {
    const std::size_t tab = text.find(L'\t');
    if (tab == std::wstring::npos) return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}
