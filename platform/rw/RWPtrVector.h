#pragma once
#include <cstddef>
#include <vector>

// A vector of untyped pointers; it owns nothing it points to.
class RWPtrVector {
public:
    RWPtrVector() = default;
    explicit RWPtrVector(std::size_t length, void* initial = nullptr) : m_items(length, initial) { }

    std::size_t length() const { return m_items.size(); }
    // Changes the length, keeping the leading items; new items are null.
    void reshape(std::size_t length) { m_items.resize(length, nullptr); }
    // Checked access: a bad index raises RWBoundsErr.
    void*& operator[](std::size_t i);
    void* operator[](std::size_t i) const;
    void* const* data() const { return m_items.data(); }

private:
    std::vector<void*> m_items;
};
