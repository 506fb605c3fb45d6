#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

// Issues the 32-bit numbers that stand for objects in values handed to
// clients (tickets), so that no address ever leaves the library. A number is
// never 0 and is not issued again while it is in use. The table shares the
// ownership of its objects, so an object found by number stays alive for as
// long as the finder holds it, even when the number is retired meanwhile. Not
// locked: the owner serialises access.
template <typename T>
class CTicketTable {
public:
    // The new number, or 0 when no memory is left.
    uint32_t Issue(std::shared_ptr<T> object)
    {
        try {
            do {
                if (++m_last == 0) m_last = 1;
            } while (m_objects.count(m_last));
            m_objects.emplace(m_last, std::move(object));
            return m_last;
        } catch (...) {
            return 0;
        }
    }
    // The object behind a number, or null for 0 or a number not in use.
    std::shared_ptr<T> Lookup(uint32_t number) const
    {
        auto it = m_objects.find(number);
        return it == m_objects.end() ? nullptr : it->second;
    }
    void Retire(uint32_t number) { m_objects.erase(number); }
    void Clear() { m_objects.clear(); }
    size_t Size() const { return m_objects.size(); }

private:
    std::unordered_map<uint32_t, std::shared_ptr<T>> m_objects;
    uint32_t m_last = 0;
};
