/*
 * Chains download handles in the order they were added, with a tail pointer so that appending
 * needs no walk. Totals and eviction ask the handles, which forward to their shared records;
 * releasing changes no links, and nodes go only with the list.
 */
#include "engine/fonts/GDownloadedFontList.h"

#include "engine/fonts/GDownloadedFontRef.h"

GDownloadedFontList::~GDownloadedFontList()
{
    // A full pass before any deletion, while each record is still held by its node's handle.
    for (Node* node = m_head; node != nullptr; node = node->next)
        (void)node->handle->clearNew();
    while (m_head != nullptr) {
        Node* next = m_head->next;
        delete m_head->handle;
        delete m_head;
        m_head = next;
    }
}

int32_t GDownloadedFontList::totalSize() const
{
    // Summed unsigned, so a total past the signed range wraps instead of overflowing.
    uint32_t total = 0;
    for (const Node* node = m_head; node != nullptr; node = node->next)
        total += static_cast<uint32_t>(node->handle->size());
    return static_cast<int32_t>(total);
}

void GDownloadedFontList::add(const GFontInfo& info, const GFontRendition& rendition, GDownloadedFontRef* handle)
{
    if (handle == nullptr) return;
    Node* node = new Node {nullptr, handle, info, rendition};
    if (m_tail != nullptr)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
}

int32_t GDownloadedFontList::evictLeastRecentlyUsed()
{
    GDownloadedFontRef* oldest = nullptr;
    for (const Node* node = m_head; node != nullptr; node = node->next) {
        GDownloadedFontRef* each = node->handle;
        const int32_t kind = each->kind();
        if ((kind != 2 && kind != 3) || each->size() == 0) continue;
        // Stamps compare as unsigned, so -1 counts as the newest.
        if (oldest == nullptr || static_cast<uint32_t>(each->useStamp()) < static_cast<uint32_t>(oldest->useStamp()))
            oldest = each;
    }
    if (oldest == nullptr) return 0;
    const int32_t freed = oldest->size();
    oldest->release();
    return freed;
}

void GDownloadedFontList::releaseAll()
{
    for (Node* node = m_head; node != nullptr; node = node->next)
        node->handle->release();
}
