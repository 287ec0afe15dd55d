// Images and cursors of the tree-list control family, by resource id.
#pragma once

#include <cstdint>
#include <vector>

struct TreeListImageBytes {
    std::vector<std::uint8_t> data;  // PNG file bytes
    int hotX = -1;                   // cursor hot spot; -1 for bitmaps
    int hotY = -1;
};

// The PNG bytes of bitmap or cursor `id` from the program's resources; false when there is none.
bool TreeListFindImage(int id, TreeListImageBytes& out);
