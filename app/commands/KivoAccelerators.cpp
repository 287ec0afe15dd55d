#include "app/commands/KivoAccelerators.h"

KivoAcceleratorMatcher KivoAcceleratorMatcher::Load(uint32_t id) {
    return KivoAcceleratorMatcher(plat::LoadAccelerators(id));
}

uint16_t KivoAcceleratorMatcher::Match(const KivoKeyRecord& key) const {
    if (!m_table) return 0;
    // The key itself first, as the key-down message comes before the character.
    if (key.vk != 0) {
        for (const plat::Accelerator& a : m_table->entries) {
            if (!(a.flags & plat::kAccelVirtKey) || a.key != key.vk) continue;
            if (((a.flags & plat::kAccelControl) != 0) != key.ctrl) continue;
            if (((a.flags & plat::kAccelAlt) != 0) != key.alt) continue;
            if (((a.flags & plat::kAccelShift) != 0) != key.shift) continue;
            return a.cmd;
        }
    }
    // Character entries: Ctrl and Alt presses produce no plain character.
    if (key.character != 0 && !key.ctrl && !key.alt) {
        for (const plat::Accelerator& a : m_table->entries) {
            if (a.flags & plat::kAccelVirtKey) continue;
            if (static_cast<char32_t>(a.key) == key.character) return a.cmd;
        }
    }
    return 0;
}
