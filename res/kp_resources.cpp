/*
 * Wraps the byte array linked into the program in a resource module and hands ownership to the
 * platform layer; when loading fails, nothing is installed and the result is false.
 */
#include "res/kp_resources.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/resource.h"

extern const unsigned char kp_own_resource_module[];
extern const std::size_t kp_own_resource_module_size;

namespace kpres {

bool InstallOwnResources() {
    auto m = plat::ResourceModule::Load(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(kp_own_resource_module), kp_own_resource_module_size));
    if (!m) return false;
    plat::SetOwnResourceModule(std::move(m));
    return true;
}

}  // namespace kpres
