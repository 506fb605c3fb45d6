#pragma once
#include "toolbox/bus/BusApi.h"

#include <cstdint>

// A doubly linked list of untyped pointers. It never allocates, copies or
// frees the entries. Entries compare by pointer; a pointer stored twice is
// found at the node nearer the head. A one-node cursor makes walking by
// increasing index cost one step per Peek; any add or remove drops it.
class KVBUS_API List {
public:
    List() = default;
    List(List& other);
    ~List();
    // Replaces the entries with the other list's, in new nodes, so both
    // lists stay independent.
    List& operator=(const List& other);

    // 0, or -1 when no node can be allocated.
    int AddHead(void* entry);
    int AddTail(void* entry);
    // 0, or -1 when existing is null or not listed, or no node can be allocated.
    int AddBefore(void* existing, void* entry);
    int AddAfter(void* existing, void* entry);

    unsigned short Count() const { return m_count; }
    int Empty() const { return m_count == 0 ? 1 : 0; }
    int IsHead(void* entry) const;

    // Remove and return an entry; null when there is none.
    void* GetHead();
    void* GetTail();
    void* GetEntry(void* entry);
    void* Get(unsigned short index);

    void* PeekHead() const;
    void* PeekTail() const;
    void* PeekNext(void* entry) const;
    void* Peek(unsigned short index);

private:
    struct Node {
        Node* next;
        Node* prev;
        void* entry;
    };

    Node* FindNode(void* entry) const;
    Node* NodeAt(unsigned short index) const;
    void* Unlink(Node* node);
    int Link(Node* before, void* entry);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    unsigned short m_count = 0;
    unsigned short m_cursorIndex = 0;
    Node* m_cursor = nullptr;
};
