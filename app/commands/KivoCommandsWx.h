// The command layer on the toolkit: key events become key records for the accelerator table, and
// a popup of the menu model becomes a toolkit menu whose item ids map back to command ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/KivoAccelerators.h"

class KivoMenu;
class wxKeyEvent;
class wxMenu;
class wxMenuItem;

// A key press as the frame's char hook reports it: the toolkit key code, the raw key code (the
// X keysym, which alone tells the character Shift makes of it) and the modifiers.
KivoKeyRecord KivoKeyFromToolkit(int keyCode, uint32_t rawKeyCode, bool ctrl, bool alt, bool shift);
KivoKeyRecord KivoKeyFromEvent(const wxKeyEvent& event);

class KivoToolkitMenu {
  public:
    // The first toolkit id handed out: past the toolkit's stock ids (4999..5999).
    static constexpr int kFirstToolkitId = 6000;

    // A toolkit menu of the popup's entries as they are now (checked entries as check items,
    // hints shown, grayed entries disabled). Ids of an earlier build are forgotten.
    std::unique_ptr<wxMenu> Build(const KivoMenu& popup);
    // The command of a toolkit id of the last build, or 0.
    uint32_t CommandOf(int toolkitId) const;

  private:
    void Fill(wxMenu& menu, const KivoMenu& popup);
    std::vector<uint32_t> m_commands;
    // Hints go on once the whole tree stands: attaching a submenu relabels its items.
    std::vector<std::pair<wxMenuItem*, std::wstring>> m_hints;
};
