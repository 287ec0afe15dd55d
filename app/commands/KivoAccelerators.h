// The accelerator table as the keyboard sees it: a key press, described without the toolkit, is
// matched against the virtual-key entries (exactly their Ctrl, Alt and Shift) and then against the
// character entries (the character the press produces).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/resource.h"

// Windows virtual-key codes the table uses.
namespace kpvk {
inline constexpr uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20;
inline constexpr uint16_t Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
inline constexpr uint16_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
inline constexpr uint16_t Insert = 0x2D, Delete = 0x2E;
inline constexpr uint16_t Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Separator = 0x6C;
inline constexpr uint16_t Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70;
inline constexpr uint16_t Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD;
inline constexpr uint16_t OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC;
inline constexpr uint16_t Oem6 = 0xDD, Oem7 = 0xDE;
}  // namespace kpvk

// One key press: the key as a virtual-key code (0 when it has none), the character it produces
// (0 when none) and the modifiers held. Lock keys are not modifiers.
struct KivoKeyRecord {
    uint16_t vk = 0;
    char32_t character = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

class KivoAcceleratorMatcher {
  public:
    KivoAcceleratorMatcher() = default;
    explicit KivoAcceleratorMatcher(std::shared_ptr<const plat::AcceleratorTable> table)
        : m_table(std::move(table)) {}
    // Table `id` of the current resources (an empty matcher when there is none).
    static KivoAcceleratorMatcher Load(uint32_t id);

    // The command of the first matching entry, or 0.
    uint16_t Match(const KivoKeyRecord& key) const;
    bool Empty() const { return !m_table || m_table->entries.empty(); }

  private:
    std::shared_ptr<const plat::AcceleratorTable> m_table;
};
