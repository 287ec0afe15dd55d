// The command layer: each target (view, document, frame, application) keeps a map of the commands
// it carries out and of the update handlers that enable, check and label their menu items; a
// router passes a command along view -> document -> frame -> application to the first target
// that handles it. Every execution first asks the update handlers whether the command is enabled.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KivoMenu;

// What an update handler is given: one menu entry (or, for a command about to run, no menu at
// all). Popup entries are reported under their first item's id and are never changed.
class KivoCmdUI {
  public:
    KivoCmdUI(uint32_t id, KivoMenu* menu = nullptr, int index = -1, KivoMenu* subMenu = nullptr)
        : m_nID(id), m_pMenu(menu), m_nIndex(index), m_pSubMenu(subMenu) {}

    uint32_t GetId() const { return m_nID; }
    KivoMenu* GetMenu() const { return m_pMenu; }
    int GetIndex() const { return m_nIndex; }
    KivoMenu* GetSubMenu() const { return m_pSubMenu; }

    void Enable(bool on = true);
    void SetCheck(int check = 1);
    void SetRadio(bool on = true);
    void SetText(const std::wstring& text);

    bool EnableChanged() const { return m_bEnableChanged; }
    bool IsEnabled() const { return m_bEnabled; }
    void ResetEnableChanged() { m_bEnableChanged = false; }

  private:
    uint32_t m_nID;
    KivoMenu* m_pMenu;
    int m_nIndex;
    KivoMenu* m_pSubMenu;
    bool m_bEnableChanged = false;
    bool m_bEnabled = true;
};

using KivoCommandHandler = std::function<void(uint32_t id)>;
using KivoUpdateHandler = std::function<void(KivoCmdUI& ui)>;

// One target's command and update entries; the first entry that covers an id wins.
class KivoCommandMap {
  public:
    KivoCommandMap& OnCommand(uint32_t id, std::function<void()> handler);
    KivoCommandMap& OnCommandRange(uint32_t first, uint32_t last, KivoCommandHandler handler);
    KivoCommandMap& OnUpdate(uint32_t id, KivoUpdateHandler handler);
    KivoCommandMap& OnUpdateRange(uint32_t first, uint32_t last, KivoUpdateHandler handler);
    // The shared empty handler: the item is enabled and choosing it does nothing.
    KivoCommandMap& OnEmpty(uint32_t id);

    // Copies, so a handler may change the map while it runs.
    KivoCommandHandler FindCommand(uint32_t id) const;
    KivoUpdateHandler FindUpdate(uint32_t id) const;
    bool HasCommand(uint32_t id) const;
    bool HasUpdate(uint32_t id) const;
    void Clear();

  private:
    struct CommandEntry {
        uint32_t first, last;
        KivoCommandHandler handler;
    };
    struct UpdateEntry {
        uint32_t first, last;
        KivoUpdateHandler handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

enum class KivoRoute { View = 0, Document = 1, Frame = 2, App = 3 };

class KivoCommandRouter {
  public:
    using MapSource = std::function<KivoCommandMap*()>;
    // Runs a task later on the UI thread (after the current event, a closing menu included).
    using Poster = std::function<void(std::function<void()>)>;

    // Where a level's map comes from; asked at every routing (a view may come and go).
    void SetRoute(KivoRoute level, MapSource source);
    void SetRoute(KivoRoute level, KivoCommandMap* map);
    void SetPoster(Poster poster) { m_poster = std::move(poster); }

    // A command handler for `id` somewhere on the route.
    bool HasHandler(uint32_t id) const;
    // Runs the first update handler on the route; false when none exists.
    bool RouteUpdate(KivoCmdUI& ui) const;
    // The update test with no menu behind it: false when an update handler disabled the command.
    bool IsCommandEnabled(uint32_t id) const;
    // The update test, then the first handler on the route, once. False when the command was
    // disabled or nobody handles it.
    bool Execute(uint32_t id) const;
    // Execute later, through the poster (at once when there is none).
    void PostCommand(uint32_t id) const;

    // The update pass before `popup` shows: its entries in order, then each of its popups in
    // order, so popups rebuilt by a handler show updated.
    void UpdatePopup(const std::shared_ptr<KivoMenu>& popup) const;
    // The same for one level only (what a single popup's opening updates).
    void UpdatePopupLevel(KivoMenu& popup) const;

  private:
    KivoCommandMap* MapAt(std::size_t level) const;
    std::array<MapSource, 4> m_route;
    Poster m_poster;
};
