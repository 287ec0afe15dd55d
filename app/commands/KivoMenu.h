// The player's menu as data: loaded from a menu template, edited by position as the frame, the
// document and the update handlers do, and turned into a toolkit menu only when it is shown.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/resource.h"

class KivoMenu {
  public:
    // What GetMenuItemID answers for a popup entry or a position that does not exist.
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    struct Entry {
        uint32_t id = 0;  // 0 for separators and popups
        std::wstring text;
        uint32_t flags = 0;            // plat::kMenu* values
        std::shared_ptr<KivoMenu> popup;  // set exactly for popup entries

        bool IsPopup() const { return popup != nullptr; }
        bool IsSeparator() const { return (flags & plat::kMenuSeparator) != 0; }
        bool IsChecked() const { return (flags & plat::kMenuChecked) != 0; }
        bool IsGrayed() const { return (flags & plat::kMenuGrayed) != 0; }
        bool IsRadio() const { return (flags & plat::kMenuRadioCheck) != 0; }
    };

    KivoMenu() = default;
    // The whole tree of a template: its top level becomes this menu's entries.
    static std::shared_ptr<KivoMenu> FromTemplate(const plat::MenuTemplate& t);
    // Menu `id` of the current resources; an empty menu when there is none.
    static std::shared_ptr<KivoMenu> Load(uint32_t id);
    std::shared_ptr<KivoMenu> Clone() const;

    int GetMenuItemCount() const { return static_cast<int>(m_entries.size()); }
    const Entry* GetEntry(int pos) const;
    // Null when the position is missing or holds no popup.
    KivoMenu* GetSubMenu(int pos) const;
    std::shared_ptr<KivoMenu> GetSubMenuShared(int pos) const;
    // The command id at a position: 0 for a separator, kNoId for a popup or a missing position.
    uint32_t GetMenuItemID(int pos) const;
    std::wstring GetMenuString(int pos) const;
    // The first position of `id` on this level, or -1.
    int FindPosition(uint32_t id) const;
    // The first entry with `id` anywhere below (depth first); its menu and position, or null.
    KivoMenu* FindItem(uint32_t id, int* pos);

    // Edits by position: each returns false and changes nothing when the position is missing.
    bool RemoveMenu(int pos);
    void RemoveAll() { m_entries.clear(); }
    void AppendMenu(uint32_t id, const std::wstring& text, uint32_t flags = 0);
    void AppendSeparator();
    KivoMenu* AppendPopup(const std::wstring& text, std::shared_ptr<KivoMenu> popup = nullptr);
    bool InsertMenu(int pos, uint32_t id, const std::wstring& text, uint32_t flags = 0);
    // Makes the entry at `pos` a popup with the same text (the item's command goes).
    bool ReplaceWithPopup(int pos, std::shared_ptr<KivoMenu> popup);
    bool SetMenuString(int pos, const std::wstring& text);
    bool CheckMenuItem(int pos, bool checked);
    bool SetRadioCheck(int pos, bool radio);
    bool EnableMenuItem(int pos, bool enabled);

  private:
    Entry* At(int pos);
    std::vector<Entry> m_entries;
};

// The menu at a path of positions below `root` (empty path: root itself); null when a level is
// missing. Edits through a null result are the callers' no-ops.
KivoMenu* KivoMenuAt(KivoMenu* root, std::initializer_list<int> path);
KivoMenu* KivoMenuAt(KivoMenu* root, const std::vector<int>& path);

// Text from outside data (file, bookmark, section, device or stream names) made safe for a menu
// entry: '&' is doubled and control characters become blanks, so no name makes a mnemonic or an
// accelerator hint.
std::wstring KivoMenuLabel(const std::wstring& outside);

// The parts of an entry's text: what is shown as the label, and the hint after the first tab.
struct KivoMenuTextParts {
    std::wstring label;
    std::wstring hint;
};
KivoMenuTextParts KivoSplitMenuText(const std::wstring& text);
