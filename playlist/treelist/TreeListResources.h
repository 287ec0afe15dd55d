// Images and cursors of the tree-list control family, by resource id.
#pragma once

#include <cstddef>

struct TreeListImageBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    int hotX = -1;  // cursor hot spot; -1 for bitmaps
    int hotY = -1;
};

// The PNG bytes of image `id`; false when there is none.
bool TreeListFindImage(int id, TreeListImageBytes& out);
