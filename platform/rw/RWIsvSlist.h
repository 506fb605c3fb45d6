#pragma once
#include <cstddef>

// The link an item carries to sit in one RWIsvSlist.
class RWIsvSlink {
public:
    RWIsvSlink* next() const { return m_next; }

private:
    template <class T>
    friend class RWIsvSlist;
    RWIsvSlink* m_next = nullptr;
};

// A singly linked intrusive list of T (derived from RWIsvSlink). The list
// links items but never owns them, except through clearAndDestroy.
template <class T>
class RWIsvSlist {
public:
    RWIsvSlist() = default;
    RWIsvSlist(const RWIsvSlist&) = delete;
    RWIsvSlist& operator=(const RWIsvSlist&) = delete;

    void append(T* item)
    {
        link(item)->m_next = nullptr;
        if (m_last) {
            m_last->m_next = item;
        } else {
            m_first = item;
        }
        m_last = item;
        ++m_entries;
    }
    void insert(T* item) { append(item); }
    void prepend(T* item)
    {
        link(item)->m_next = m_first;
        m_first = item;
        if (!m_last) {
            m_last = item;
        }
        ++m_entries;
    }
    // Takes the first item off the list; null when empty.
    T* get()
    {
        if (!m_first) {
            return nullptr;
        }
        RWIsvSlink* item = m_first;
        m_first = item->m_next;
        if (!m_first) {
            m_last = nullptr;
        }
        item->m_next = nullptr;
        --m_entries;
        return static_cast<T*>(item);
    }
    // Unlinks `item`; answers it, or null when it is not in the list.
    T* remove(T* item)
    {
        RWIsvSlink* previous = nullptr;
        for (RWIsvSlink* at = m_first; at; previous = at, at = at->m_next) {
            if (at != link(item)) {
                continue;
            }
            (previous ? previous->m_next : m_first) = at->m_next;
            if (m_last == at) {
                m_last = previous;
            }
            at->m_next = nullptr;
            --m_entries;
            return item;
        }
        return nullptr;
    }
    bool contains(const T* item) const
    {
        for (const RWIsvSlink* at = m_first; at; at = at->m_next) {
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
    // Unlinks every item without deleting it.
    void clear()
    {
        while (get()) { }
    }
    // Unlinks and deletes every item.
    void clearAndDestroy()
    {
        while (T* item = get()) {
            delete item;
        }
    }

private:
    static RWIsvSlink* link(T* item) { return item; }

    RWIsvSlink* m_first = nullptr;
    RWIsvSlink* m_last = nullptr;
    std::size_t m_entries = 0;
};

// Walks an RWIsvSlist from the front. operator++ answers the next item, or
// null past the last.
template <class T>
class RWIsvSlistIterator {
public:
    explicit RWIsvSlistIterator(RWIsvSlist<T>& list) : m_list(list) { }

    T* operator++()
    {
        m_current = m_started ? (m_current ? static_cast<T*>(m_current->next()) : nullptr) : m_list.first();
        m_started = true;
        return m_current;
    }
    T* operator()() { return ++*this; }
    T* key() const { return m_current; }
    void reset()
    {
        m_current = nullptr;
        m_started = false;
    }

private:
    RWIsvSlist<T>& m_list;
    T* m_current = nullptr;
    bool m_started = false;
};
