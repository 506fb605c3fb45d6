/*
 * Chains untyped pointers in nodes it allocates itself, and changes that chain only through Link
 * and Unlink. Those two keep the head, the tail, the neighbours' links and the count in step and
 * drop the cursor, so the methods around them only choose a node. Lookups by pointer go through
 * FindNode and lookups by index through NodeAt, which can start from the cursor that Peek leaves
 * behind.
 */
#include "toolbox/bus/List.h"

#include <new>

List::List(List& other)
{
    for (Node* node = other.m_head; node; node = node->next)
        AddTail(node->entry);
}

List::~List()
{
    while (m_head)
        Unlink(m_head);
}

List& List::operator=(const List& other)
{
    if (this == &other) return *this;
    while (m_head)
        Unlink(m_head);
    m_cursorIndex = 0;
    for (Node* node = other.m_head; node; node = node->next)
        AddTail(node->entry);
    return *this;
}

// Inserts a new node before the given one (at the tail when before is null).
int List::Link(Node* before, void* entry)
{
    Node* node = new (std::nothrow) Node {before, nullptr, entry};
    if (!node) return -1;
    // The new node takes over before's old prev here, ahead of the next two lines, which overwrite
    // the links it is read from; a null prev or before means that m_head or m_tail is the link to
    // set.
    node->prev = before ? before->prev : m_tail;
    (node->prev ? node->prev->next : m_head) = node;
    (before ? before->prev : m_tail) = node;
    m_count++;
    m_cursor = nullptr;
    return 0;
}

void* List::Unlink(Node* node)
{
    (node->prev ? node->prev->next : m_head) = node->next;
    (node->next ? node->next->prev : m_tail) = node->prev;
    // Read before the node is freed.
    void* entry = node->entry;
    delete node;
    m_count--;
    m_cursor = nullptr;
    return entry;
}

int List::AddHead(void* entry) { return Link(m_head, entry); }

int List::AddTail(void* entry) { return Link(nullptr, entry); }

int List::AddBefore(void* existing, void* entry)
{
    Node* node = FindNode(existing);
    return node ? Link(node, entry) : -1;
}

int List::AddAfter(void* existing, void* entry)
{
    Node* node = FindNode(existing);
    return node ? Link(node->next, entry) : -1;
}

int List::IsHead(void* entry) const { return m_head && m_head->entry == entry ? 1 : 0; }

void* List::GetHead() { return m_head ? Unlink(m_head) : nullptr; }

void* List::GetTail() { return m_tail ? Unlink(m_tail) : nullptr; }

void* List::GetEntry(void* entry)
{
    Node* node = FindNode(entry);
    return node ? Unlink(node) : nullptr;
}

void* List::Get(unsigned short index)
{
    Node* node = NodeAt(index);
    m_cursorIndex = 0;
    m_cursor = nullptr;
    return node ? Unlink(node) : nullptr;
}

void* List::PeekHead() const { return m_head ? m_head->entry : nullptr; }

void* List::PeekTail() const { return m_tail ? m_tail->entry : nullptr; }

void* List::PeekNext(void* entry) const
{
    Node* node = FindNode(entry);
    return node && node->next ? node->next->entry : nullptr;
}

void* List::Peek(unsigned short index)
{
    Node* node = NodeAt(index);
    m_cursorIndex = index;
    m_cursor = node;
    return node ? node->entry : nullptr;
}

List::Node* List::FindNode(void* entry) const
{
    if (!entry) return nullptr;
    for (Node* node = m_head; node; node = node->next)
        if (node->entry == entry) return node;
    return nullptr;
}

List::Node* List::NodeAt(unsigned short index) const
{
    if (m_cursor && index == m_cursorIndex) return m_cursor;
    // After Peek(4), index 4 is the cursor itself and 5 is one step on, while 3 walks from the
    // head. The sum is an int, so a cursor at 65535 never matches index 0.
    if (m_cursor && index == m_cursorIndex + 1) return m_cursor->next;
    Node* node = m_head;
    for (unsigned short i = 0; node && i < index; ++i)
        node = node->next;
    return node;
}
