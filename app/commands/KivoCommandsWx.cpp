/*
 * Translates in both directions between the toolkit and the command layer. A key event becomes a
 * record holding a virtual-key code and a character, worked out separately because the accelerator
 * table has entries of both kinds. A menu model is copied into a toolkit menu, and m_commands
 * remembers the command behind each toolkit id, so CommandOf answers for the latest Build only.
 */
#include "app/commands/KivoCommandsWx.h"

#include <wx/event.h>
#include <wx/menu.h>

#include "app/commands/KivoMenu.h"
#include "platform/gui/menu_hint.h"

namespace {

// The character of an X keysym: Latin-1 keysyms are their code points, Unicode keysyms carry
// theirs with 0x01000000 added; keypad and function keys produce none here.
char32_t KeysymCharacter(uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    // Keysym 0x010020AC gives 0x20AC.
    if ((keysym & 0xFF000000u) == 0x01000000u) return keysym & 0x00FFFFFFu;
    return 0;
}

uint16_t VirtualKeyOf(int keyCode) {
    if (keyCode >= 'A' && keyCode <= 'Z') return static_cast<uint16_t>(keyCode);
    // Letters must be folded to capitals: 'a' is 0x61, which as a virtual-key code is keypad 1.
    if (keyCode >= 'a' && keyCode <= 'z') return static_cast<uint16_t>(keyCode - 'a' + 'A');
    if (keyCode >= '0' && keyCode <= '9') return static_cast<uint16_t>(keyCode);
    // Both series are consecutive, so F3 becomes 0x70 + 2 = 0x72.
    if (keyCode >= WXK_F1 && keyCode <= WXK_F24) return static_cast<uint16_t>(kpvk::F1 + (keyCode - WXK_F1));
    if (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9)
        return static_cast<uint16_t>(kpvk::Numpad0 + (keyCode - WXK_NUMPAD0));
    switch (keyCode) {
        case WXK_BACK: return kpvk::Back;
        case WXK_TAB: return kpvk::Tab;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: return kpvk::Return;
        case WXK_ESCAPE: return kpvk::Escape;
        case WXK_SPACE: return kpvk::Space;
        case WXK_PAGEUP: return kpvk::Prior;
        case WXK_PAGEDOWN: return kpvk::Next;
        case WXK_END: return kpvk::End;
        case WXK_HOME: return kpvk::Home;
        case WXK_LEFT: return kpvk::Left;
        case WXK_UP: return kpvk::Up;
        case WXK_RIGHT: return kpvk::Right;
        case WXK_DOWN: return kpvk::Down;
        case WXK_INSERT: return kpvk::Insert;
        case WXK_DELETE: return kpvk::Delete;
        // Keypad keys are the keypad's, whatever Num Lock makes of them.
        case WXK_NUMPAD_INSERT: return kpvk::Numpad0;
        // Keypad 7 reported as Home thus gives 0x67, the same code as WXK_NUMPAD7.
        case WXK_NUMPAD_END: return kpvk::Numpad0 + 1;
        case WXK_NUMPAD_DOWN: return kpvk::Numpad0 + 2;
        case WXK_NUMPAD_PAGEDOWN: return kpvk::Numpad0 + 3;
        case WXK_NUMPAD_LEFT: return kpvk::Numpad0 + 4;
        case WXK_NUMPAD_BEGIN: return kpvk::Numpad0 + 5;
        case WXK_NUMPAD_RIGHT: return kpvk::Numpad0 + 6;
        case WXK_NUMPAD_HOME: return kpvk::Numpad0 + 7;
        case WXK_NUMPAD_UP: return kpvk::Numpad0 + 8;
        case WXK_NUMPAD_PAGEUP: return kpvk::Numpad0 + 9;
        case WXK_NUMPAD_MULTIPLY: return kpvk::Multiply;
        case WXK_NUMPAD_ADD: return kpvk::Add;
        case WXK_NUMPAD_SEPARATOR: return kpvk::Separator;
        case WXK_NUMPAD_SUBTRACT: return kpvk::Subtract;
        case WXK_NUMPAD_DECIMAL:
        case WXK_NUMPAD_DELETE: return kpvk::Decimal;
        case WXK_NUMPAD_DIVIDE: return kpvk::Divide;
        // Only these characters are mapped; a key code of ':' falls to the default and gets 0.
        case ';': return kpvk::Oem1;
        case '=': return kpvk::OemPlus;
        case ',': return kpvk::OemComma;
        case '-': return kpvk::OemMinus;
        case '.': return kpvk::OemPeriod;
        case '/': return kpvk::Oem2;
        case '`': return kpvk::Oem3;
        case '[': return kpvk::Oem4;
        case '\\': return kpvk::Oem5;
        case ']': return kpvk::Oem6;
        case '\'': return kpvk::Oem7;
        // With 0 the matcher skips the virtual-key entries and can match by character only.
        default: return 0;
    }
}

}  // namespace

KivoKeyRecord KivoKeyFromToolkit(int keyCode, uint32_t rawKeyCode, bool ctrl, bool alt, bool shift) {
    KivoKeyRecord key;
    key.vk = VirtualKeyOf(keyCode);
    key.character = KeysymCharacter(rawKeyCode);
    key.ctrl = ctrl;
    key.alt = alt;
    key.shift = shift;
    return key;
}

KivoKeyRecord KivoKeyFromEvent(const wxKeyEvent& event) {
    return KivoKeyFromToolkit(event.GetKeyCode(), event.GetRawKeyCode(), event.ControlDown(), event.AltDown(),
                              event.ShiftDown());
}

// Clearing m_commands makes the ids start again at kFirstToolkitId. The caller owns the returned
// menu, and with it the submenus.
std::unique_ptr<wxMenu> KivoToolkitMenu::Build(const KivoMenu& popup) {
    m_commands.clear();
    m_hints.clear();
    auto menu = std::make_unique<wxMenu>();
    Fill(*menu, popup);
    for (const auto& [item, hint] : m_hints) plat::gui::SetMenuItemHint(item, hint);
    // The item pointers belong to the returned menu and must not be kept past it.
    m_hints.clear();
    return menu;
}

// Numbers entries depth first, a popup before its contents, and gives separators no id. For Open,
// a separator, a popup with A and B, then Quit, the ids are 6000 for Open, 6001 for the popup,
// 6002 and 6003 for A and B, and 6004 for Quit.
void KivoToolkitMenu::Fill(wxMenu& menu, const KivoMenu& popup) {
    for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
        const KivoMenu::Entry* e = popup.GetEntry(i);
        if (e->IsSeparator()) {
            menu.AppendSeparator();
            continue;
        }
        const KivoMenuTextParts text = KivoSplitMenuText(e->text);
        // Taken before the push and before any recursion, so that id minus kFirstToolkitId is this
        // entry's index in m_commands.
        const int toolkitId = kFirstToolkitId + static_cast<int>(m_commands.size());
        // A popup still fills its slot, with 0 for no command, or the ids after it would map to
        // the wrong commands.
        m_commands.push_back(e->IsPopup() ? 0 : e->id);
        wxMenuItem* item = nullptr;
        if (e->IsPopup()) {
            // The parent menu takes ownership when the submenu is appended.
            auto* sub = new wxMenu;
            Fill(*sub, *e->popup);
            item = menu.Append(toolkitId, text.label, sub);
        } else if (e->IsChecked()) {
            // A toolkit radio group always has one item on: checked entries are check items.
            item = menu.AppendCheckItem(toolkitId, text.label);
            item->Check(true);
        } else {
            item = menu.Append(toolkitId, text.label);
        }
        if (e->IsGrayed()) item->Enable(false);
        if (!text.hint.empty()) m_hints.emplace_back(item, text.hint);
    }
}

uint32_t KivoToolkitMenu::CommandOf(int toolkitId) const {
    // Stock ids below 6000 give a negative index and so no command.
    const int index = toolkitId - kFirstToolkitId;
    if (index < 0 || index >= static_cast<int>(m_commands.size())) return 0;
    return m_commands[static_cast<std::size_t>(index)];
}
