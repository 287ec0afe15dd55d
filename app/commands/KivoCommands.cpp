/*
 * Takes a command id to the code that handles it and keeps menu entries in step. Maps hold id
 * ranges with their handlers; the router asks its levels in enum order and stops at the first map
 * that answers. Enabling and running share one path: an update handler records its answer in a
 * KivoCmdUI, which Execute reads with no menu attached and the popup pass applies to an entry.
 */
#include "app/commands/KivoCommands.h"

#include "app/commands/KivoMenu.h"

// ---- update record ----

void KivoCmdUI::Enable(bool on) {
    // Both fields are set even with no menu: IsCommandEnabled reads the first, and the second
    // stops UpdatePopupLevel from overriding the handler's choice.
    m_bEnabled = on;
    m_bEnableChanged = true;
    // Popup entries stay as they are.
    if (m_pMenu && !m_pSubMenu) m_pMenu->EnableMenuItem(m_nIndex, on);
}

void KivoCmdUI::SetCheck(int check) {
    if (m_pMenu && !m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, check != 0);
}

void KivoCmdUI::SetRadio(bool on) {
    if (m_pMenu && !m_pSubMenu) {
        // The radio mark goes on even when `on` is false; the check alone tells the chosen entry
        // from the others, which are not touched here.
        m_pMenu->SetRadioCheck(m_nIndex, true);
        m_pMenu->CheckMenuItem(m_nIndex, on);
    }
}

void KivoCmdUI::SetText(const std::wstring& text) {
    if (m_pMenu && !m_pSubMenu) m_pMenu->SetMenuString(m_nIndex, text);
}

// ---- command map ----

KivoCommandMap& KivoCommandMap::OnCommand(uint32_t id, std::function<void()> handler) {
    return OnCommandRange(id, id, [h = std::move(handler)](uint32_t) {
        if (h) h();
    });
}

// Entries are searched in the order they were added. With 100..199 added before 150, command 150
// goes to the range, so the narrower entry has to come first.
KivoCommandMap& KivoCommandMap::OnCommandRange(uint32_t first, uint32_t last, KivoCommandHandler handler) {
    m_commands.push_back({first, last, std::move(handler)});
    return *this;
}

KivoCommandMap& KivoCommandMap::OnUpdate(uint32_t id, KivoUpdateHandler handler) {
    return OnUpdateRange(id, id, std::move(handler));
}

KivoCommandMap& KivoCommandMap::OnUpdateRange(uint32_t first, uint32_t last, KivoUpdateHandler handler) {
    m_updates.push_back({first, last, std::move(handler)});
    return *this;
}

KivoCommandMap& KivoCommandMap::OnEmpty(uint32_t id) {
    // The lambda does nothing but is callable, so Execute stops here with true and no later level
    // sees the id.
    return OnCommandRange(id, id, [](uint32_t) {});
}

KivoCommandHandler KivoCommandMap::FindCommand(uint32_t id) const {
    for (const CommandEntry& e : m_commands) {
        if (id >= e.first && id <= e.last) return e.handler;
    }
    return nullptr;
}

KivoUpdateHandler KivoCommandMap::FindUpdate(uint32_t id) const {
    for (const UpdateEntry& e : m_updates) {
        if (id >= e.first && id <= e.last) return e.handler;
    }
    return nullptr;
}

bool KivoCommandMap::HasCommand(uint32_t id) const {
    for (const CommandEntry& e : m_commands) {
        if (id >= e.first && id <= e.last) return true;
    }
    return false;
}

bool KivoCommandMap::HasUpdate(uint32_t id) const {
    for (const UpdateEntry& e : m_updates) {
        if (id >= e.first && id <= e.last) return true;
    }
    return false;
}

void KivoCommandMap::Clear() {
    m_commands.clear();
    m_updates.clear();
}

// ---- router ----

void KivoCommandRouter::SetRoute(KivoRoute level, MapSource source) {
    m_route[static_cast<std::size_t>(level)] = std::move(source);
}

void KivoCommandRouter::SetRoute(KivoRoute level, KivoCommandMap* map) {
    if (map) {
        // The map is borrowed: it must outlive this route or be replaced first.
        SetRoute(level, MapSource([map] { return map; }));
    } else {
        SetRoute(level, MapSource());
    }
}

KivoCommandMap* KivoCommandRouter::MapAt(std::size_t level) const {
    return m_route[level] ? m_route[level]() : nullptr;
}

bool KivoCommandRouter::HasHandler(uint32_t id) const {
    for (std::size_t i = 0; i < m_route.size(); ++i) {
        if (KivoCommandMap* map = MapAt(i); map && map->HasCommand(id)) return true;
    }
    return false;
}

bool KivoCommandRouter::RouteUpdate(KivoCmdUI& ui) const {
    for (std::size_t i = 0; i < m_route.size(); ++i) {
        KivoCommandMap* map = MapAt(i);
        if (!map) continue;
        // The first handler ends the search even if it never calls Enable.
        if (KivoUpdateHandler handler = map->FindUpdate(ui.GetId())) {
            handler(ui);
            return true;
        }
    }
    return false;
}

bool KivoCommandRouter::IsCommandEnabled(uint32_t id) const {
    // The record starts enabled, so a command with no update handler passes.
    KivoCmdUI test(id);
    RouteUpdate(test);
    return test.IsEnabled();
}

bool KivoCommandRouter::Execute(uint32_t id) const {
    // Tested when the command runs, so a posted one that was disabled while it waited is dropped.
    if (!IsCommandEnabled(id)) return false;
    for (std::size_t i = 0; i < m_route.size(); ++i) {
        KivoCommandMap* map = MapAt(i);
        if (!map) continue;
        if (KivoCommandHandler handler = map->FindCommand(id)) {
            handler(id);
            return true;
        }
    }
    return false;
}

void KivoCommandRouter::PostCommand(uint32_t id) const {
    if (m_poster) {
        // The task keeps a plain pointer to this router, which must still exist when it runs.
        m_poster([this, id] { Execute(id); });
    } else {
        Execute(id);
    }
}

void KivoCommandRouter::UpdatePopupLevel(KivoMenu& popup) const {
    // The count is read again at every step: a handler may add or remove entries.
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
        const KivoMenu::Entry* entry = popup.GetEntry(i);
        if (!entry || entry->IsSeparator()) continue;
        if (entry->IsPopup()) {
            // Reported under its first item's id, and never disabled for want of a handler.
            std::shared_ptr<KivoMenu> sub = entry->popup;
            // An empty popup, or one that begins with another popup, gives kNoId; a leading
            // separator gives 0.
            const uint32_t first = sub->GetMenuItemID(0);
            if (first == 0 || first == KivoMenu::kNoId) continue;
            KivoCmdUI ui(first, &popup, i, sub.get());
            RouteUpdate(ui);
            continue;
        }
        KivoCmdUI ui(entry->id, &popup, i);
        RouteUpdate(ui);
        if (!ui.EnableChanged()) {
            // The handler may have turned the entry into a popup; popups keep their state.
            const KivoMenu::Entry* now = popup.GetEntry(i);
            // If the handler removed its own entry, the next one has moved to index i; the id test
            // keeps it from getting a state meant for the other.
            if (now && !now->IsPopup() && now->id == ui.GetId()) ui.Enable(HasHandler(ui.GetId()));
        }
    }
}

void KivoCommandRouter::UpdatePopup(const std::shared_ptr<KivoMenu>& popup) const {
    if (!popup) return;
    // This level is finished first, so the loop below meets the popups its handlers left in place.
    UpdatePopupLevel(*popup);
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        // Held while it is updated: a handler may remove it from its parent.
        std::shared_ptr<KivoMenu> sub = popup->GetSubMenuShared(i);
        if (sub) UpdatePopup(sub);
    }
}
