/*
 * Turns the lookup's optional result into plain text for callers.
 */
#include "app/KivoSettings.h"
#include "platform/resource.h"

std::wstring KivoLoadString(unsigned id) {
    return plat::LoadString(id).value_or(std::wstring());
}
