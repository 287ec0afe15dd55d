#include "playlist/treelist/TreeListResources.h"

#include <atomic>

#include "platform/resource.h"
#include "res/kp_resources.h"

namespace {

// The program installs its resources at start-up; a control made without that (a test, a tool)
// installs them on first use so that it still has its pictures.
void EnsureOwnResources() {
    static std::atomic<bool> tried{false};
    if (tried.exchange(true)) return;
    if (!plat::OwnResourceModule() || !plat::OwnResourceModule()->Contains(plat::ResourceType::Cursor, 1028))
        kpres::InstallOwnResources();
}

}  // namespace

bool TreeListFindImage(int id, TreeListImageBytes& out) {
    if (id <= 0) return false;
    EnsureOwnResources();
    const auto uid = static_cast<std::uint32_t>(id);
    if (auto cursor = plat::LoadCursor(uid)) {
        out.data = cursor->bytes;
        out.hotX = cursor->hotX;
        out.hotY = cursor->hotY;
        return true;
    }
    if (auto image = plat::LoadImage(L"BITMAP", uid)) {
        out.data = image->bytes;
        out.hotX = out.hotY = -1;
        return true;
    }
    return false;
}
