// Language pack loading: any bytes as a pack file, and any bytes as the payload of a pack whose
// header is intact (the digest would otherwise stop almost every input before the parser).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/resource.h"
#include "platform/resource_format.h"

namespace {

void Use(const plat::ResourceModulePtr& m) {
    if (!m) return;
    // Every lookup of a loaded module must be safe.
    for (std::uint32_t id : {0u, 1u, 105u, 135u, 57344u}) {
        (void)m->FindString(id);
        if (const plat::MenuTemplate* menu = m->FindMenu(id)) {
            for (const plat::MenuItem& item : menu->items) (void)item.items.size();
        }
        (void)m->FindAccelerators(id);
        (void)m->FindDialog(id);
        (void)m->FindImage(L"PNG", id);
        (void)m->FindCursor(id);
    }
    (void)m->FindVersion();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Use(plat::ResourceModule::Load(bytes));

    std::vector<std::uint8_t> wrapped = plat::resfmt::MakeHeader(0x0407, bytes);
    wrapped.insert(wrapped.end(), bytes.begin(), bytes.end());
    const plat::ResourceModulePtr m = plat::ResourceModule::Load(wrapped);
    if (m && m->Language() != 0x0407) std::abort();
    Use(m);
    return 0;
}
