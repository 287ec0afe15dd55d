// The window-bound part of the language manager: the language submenu and the notice box.
#include <wx/menu.h>

#include <wx/msgdlg.h>
#include <algorithm>

#include "foundation/zvLanguageManager.h"

void zvLanguageManager::BuildLanguageMenu(wxMenu* menu, int itemId) {
    if (!menu) return;
    const std::vector<MenuEntry> entries = GetLanguageMenuEntries();
    const bool anyChecked =
        std::any_of(entries.begin(), entries.end(), [](const MenuEntry& e) { return e.checked; });

    auto* popup = new wxMenu;
    for (const MenuEntry& e : entries) {
        // A toolkit radio group always has one item on, so radio items only when one is current.
        if (anyChecked) {
            popup->AppendRadioItem(static_cast<int>(e.id), e.text);
        } else {
            popup->Append(static_cast<int>(e.id), e.text);
        }
    }
    for (const MenuEntry& e : entries) {
        if (e.checked) popup->Check(static_cast<int>(e.id), true);
    }

    wxMenu* owner = nullptr;
    wxMenuItem* item = menu->FindItem(itemId, &owner);
    if (!item || !owner) {
        delete popup;
        return;
    }
    size_t pos = 0;
    const wxMenuItemList& items = owner->GetMenuItems();
    for (auto it = items.begin(); it != items.end() && *it != item; ++it) ++pos;
    const wxString label = item->GetItemLabel();
    // Replacing the item destroys the submenu attached before.
    owner->Destroy(item);
    owner->Insert(pos, itemId, label, popup);
    owner->Enable(itemId, true);
}

void zvLanguageManager::UseMessageBoxNotice() {
    SetNoticeHandler([](const std::wstring& text) {
        const std::wstring* title = plat::OwnResourceModule()->FindString(57344);
        wxMessageBox(text, title ? wxString(*title) : wxString(L"KivoPlayer"), wxOK | wxICON_INFORMATION);
    });
}
