#pragma once
#include "platform/rw/RWCollectable.h"

#include <cstddef>
#include <vector>

// A last-in, first-out stack of collectables. It holds pointers only and
// never deletes them, except through clearAndDestroy.
class RWSlistCollectablesStack {
public:
    void push(RWCollectable* item) { m_items.push_back(item); }
    // Takes the top item off; null when empty.
    RWCollectable* pop();
    // The top item, or null when empty.
    RWCollectable* top() const { return m_items.empty() ? nullptr : m_items.back(); }
    std::size_t entries() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    void clearAndDestroy();

private:
    std::vector<RWCollectable*> m_items;
};
