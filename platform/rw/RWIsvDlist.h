#pragma once
#include <cstddef>

// The links an item carries to sit in one RWIsvDlist.
class RWIsvDlink {
public:
    RWIsvDlink* next() const { return m_next; }
    RWIsvDlink* prev() const { return m_prev; }

private:
    template <class T>
    friend class RWIsvDlist;
    RWIsvDlink* m_next = nullptr;
    RWIsvDlink* m_prev = nullptr;
};

// A doubly linked intrusive list of T (derived from RWIsvDlink): removal of a
// known item is constant time. The list never owns its items, except through
// clearAndDestroy.
template <class T>
class RWIsvDlist {
public:
    RWIsvDlist() = default;
    RWIsvDlist(const RWIsvDlist&) = delete;
    RWIsvDlist& operator=(const RWIsvDlist&) = delete;

    void append(T* item)
    {
        RWIsvDlink* l = item;
        l->m_next = nullptr;
        l->m_prev = m_last;
        (m_last ? m_last->m_next : m_first) = l;
        m_last = l;
        ++m_entries;
    }
    void insert(T* item) { append(item); }
    void prepend(T* item)
    {
        RWIsvDlink* l = item;
        l->m_prev = nullptr;
        l->m_next = m_first;
        (m_first ? m_first->m_prev : m_last) = l;
        m_first = l;
        ++m_entries;
    }
    // Unlinks an item that is in this list and answers it.
    T* removeReference(T* item)
    {
        RWIsvDlink* l = item;
        (l->m_prev ? l->m_prev->m_next : m_first) = l->m_next;
        (l->m_next ? l->m_next->m_prev : m_last) = l->m_prev;
        l->m_next = l->m_prev = nullptr;
        --m_entries;
        return item;
    }
    // Takes the first (or last) item off the list; null when empty.
    T* get() { return m_first ? removeReference(static_cast<T*>(m_first)) : nullptr; }
    T* getLast() { return m_last ? removeReference(static_cast<T*>(m_last)) : nullptr; }
    bool contains(const T* item) const
    {
        for (const RWIsvDlink* at = m_first; at; at = at->m_next) {
            if (at == item) {
                return true;
            }
        }
        return false;
    }

    T* first() const { return static_cast<T*>(m_first); }
    T* last() const { return static_cast<T*>(m_last); }
    std::size_t entries() const { return m_entries; }
    bool isEmpty() const { return m_entries == 0; }
    void clear()
    {
        while (get()) { }
    }
    void clearAndDestroy()
    {
        while (T* item = get()) {
            delete item;
        }
    }

private:
    RWIsvDlink* m_first = nullptr;
    RWIsvDlink* m_last = nullptr;
    std::size_t m_entries = 0;
};

// Walks an RWIsvDlist in either direction. operator++ and operator-- answer
// the next or previous item, or null past either end; remove unlinks the
// current item and steps back to the one before it.
template <class T>
class RWIsvDlistIterator {
public:
    explicit RWIsvDlistIterator(RWIsvDlist<T>& list) : m_list(list) { }

    T* operator++()
    {
        m_current = m_started ? (m_current ? static_cast<T*>(m_current->next()) : nullptr) : m_list.first();
        m_started = true;
        return m_current;
    }
    T* operator--()
    {
        m_current = m_started ? (m_current ? static_cast<T*>(m_current->prev()) : nullptr) : m_list.last();
        m_started = true;
        return m_current;
    }
    T* operator()() { return ++*this; }
    T* key() const { return m_current; }
    T* remove()
    {
        T* item = m_current;
        if (!item) {
            return nullptr;
        }
        T* previous = static_cast<T*>(item->prev());
        m_list.removeReference(item);
        m_current = previous;
        m_started = previous != nullptr;
        return item;
    }
    void reset()
    {
        m_current = nullptr;
        m_started = false;
    }

private:
    RWIsvDlist<T>& m_list;
    T* m_current = nullptr;
    bool m_started = false;
};
