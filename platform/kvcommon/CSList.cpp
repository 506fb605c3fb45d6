#include "platform/kvcommon/CSList.h"

#include <new>

CSList::~CSList()
{
    Node* node = m_head;
    while (node) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

int CSList::Append(CSListIterator& iterator, void* item)
{
    Node* node = new (std::nothrow) Node {nullptr, nullptr, item};
    if (!node) return 0;
    Node* after = &iterator.m_list == this ? iterator.m_node : nullptr;
    if (after) {
        node->prev = after;
        node->next = after->next;
        (after->next ? after->next->prev : m_tail) = node;
        after->next = node;
        iterator.m_ord++;
    } else {
        node->next = m_head;
        (m_head ? m_head->prev : m_tail) = node;
        m_head = node;
        iterator.m_ord = 0;
    }
    m_count++;
    iterator.m_node = node;
    return 1;
}

int CSList::Delete(CSListIterator& iterator)
{
    Node* node = &iterator.m_list == this ? iterator.m_node : nullptr;
    if (!node) return 0;
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    iterator.m_node = node->next;
    delete node;
    m_count--;
    return 1;
}

CSListIterator::CSListIterator(CSList& list) : m_list(list), m_node(list.m_head) { }

void CSListIterator::Head()
{
    m_node = m_list.m_head;
    m_ord = 0;
}

void CSListIterator::Tail()
{
    m_node = m_list.m_tail;
    m_ord = m_list.m_count ? m_list.m_count - 1 : 0;
}

void CSListIterator::GetNext()
{
    if (!m_node) return;
    m_node = m_node->next;
    m_ord++;
}

void* CSListIterator::operator[](uint32_t index)
{
    Head();
    while (m_node && m_ord < index)
        GetNext();
    return Peek();
}
