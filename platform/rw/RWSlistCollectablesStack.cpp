/*
 * Pushes and pops at the back of the vector.
 */
#include "platform/rw/RWSlistCollectablesStack.h"

RWCollectable* RWSlistCollectablesStack::pop()
{
    if (m_items.empty()) {
        return nullptr;
    }
    RWCollectable* item = m_items.back();
    m_items.pop_back();
    return item;
}

void RWSlistCollectablesStack::clearAndDestroy()
{
    // Each item is popped before it is deleted, so that entry is gone while its destructor runs.
    while (RWCollectable* item = pop()) {
        delete item;
    }
}
