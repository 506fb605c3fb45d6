#pragma once
#include <cstdint>

class CSListIterator;

// A list of untyped pointers. The list owns its nodes, never the items:
// destroying it frees the nodes and leaves every item alone.
class CSList {
public:
    CSList() = default;
    ~CSList();
    CSList(const CSList&) = delete;
    CSList& operator=(const CSList&) = delete;

    // Inserts the item after the iterator's node (at the head when the
    // iterator is not on a node) and leaves the iterator on the new node.
    // 1, or 0 when no node can be allocated.
    int Append(CSListIterator& iterator, void* item);
    // Removes the iterator's node; the iterator moves on to the next node.
    // 1, or 0 when the iterator is not on a node of this list.
    int Delete(CSListIterator& iterator);
    uint32_t Count() const { return m_count; }

private:
    friend class CSListIterator;
    struct Node {
        Node* next;
        Node* prev;
        void* item;
    };
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    uint32_t m_count = 0;
};

// A position in a CSList; starts at the head. Not safe against changes made
// through another iterator on the same list.
class CSListIterator {
public:
    explicit CSListIterator(CSList& list);

    void Head();
    void Tail();
    void GetNext();
    bool IsValid() const { return m_node != nullptr; }
    void* Peek() const { return m_node ? m_node->item : nullptr; }
    // Moves to the 0-based index and returns its item, null beyond the end.
    void* operator[](uint32_t index);
    uint32_t Ord() const { return m_ord; }

private:
    friend class CSList;
    CSList& m_list;
    CSList::Node* m_node = nullptr;
    uint32_t m_ord = 0;
};
