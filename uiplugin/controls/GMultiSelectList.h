#pragma once
#include "uiplugin/controls/GListBoxAccess.h"

#include <vector>

// A list box of several selected items: the selection read once into a
// cached array of indexes, which the selected count refreshes.
class GMultiSelectList : public GListBoxAccess {
public:
    using GListBoxAccess::GListBoxAccess;

    // Selects (flag 1) or clears every item.
    void selectAll(int flag);
    // Reads the selection into the cache; answers its size.
    int selectedCount();
    // The index of the i-th selected item as the last count read it; -1
    // outside the cache.
    int selectedIndex(int i) const;
    // The text of an item; false when the list box answers an error.
    bool textAt(int index, RWWString& text);

private:
    std::vector<int> m_selected;
};
