#include "playlist/treelist/TreeListResources.h"

namespace {

struct TreeListImageEntry {
    int id;
    const unsigned char* data;
    std::size_t size;
    int hotX, hotY;
};

#include "playlist/treelist/TreeListImageData.inc"

}  // namespace

// The images are drawn by res/treelist/make_images.py and built in here; this is the one place
// that changes when the program's resource module serves them.
bool TreeListFindImage(int id, TreeListImageBytes& out) {
    for (const TreeListImageEntry& e : kImages) {
        if (e.id != id) continue;
        out.data = e.data;
        out.size = e.size;
        out.hotX = e.hotX;
        out.hotY = e.hotY;
        return true;
    }
    return false;
}
