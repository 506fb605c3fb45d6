#pragma once
#include <cstdint>

// A sparse set of character codes: a bit per code below 256 in the set
// itself, the others in a list of nodes sorted by ascending base, each node
// covering the 128 codes from its base (a multiple of 128) with one bit per
// code. Nodes are made on demand and only freed by clear. Not guarded; its
// owner serialises its use.
class GCharCodeSet {
public:
    GCharCodeSet() = default;
    ~GCharCodeSet();
    GCharCodeSet(const GCharCodeSet&) = delete;
    GCharCodeSet& operator=(const GCharCodeSet&) = delete;

    void clear();
    void add(uint32_t code);
    void remove(uint32_t code);
    int contains(uint32_t code) const
    {
        if (code < kLowCodes) return static_cast<int>(m_low[code >> 6] >> (code & 63) & 1);
        const Node* node = nodeOf(code);
        return node != nullptr && (node->bits[(code >> 3) & 15] & (1u << (code & 7))) != 0 ? 1 : 0;
    }
    // Calls `callback` (code, userData) for every code in ascending order;
    // answers the last callback's answer, 0 when the set is empty.
    int forEach(int (*callback)(uint32_t code, void* userData), void* userData) const;

private:
    static constexpr uint32_t kLowCodes = 256;

    struct Node {
        Node* next = nullptr;
        uint32_t base = 0;
        uint8_t bits[16] = {};
    };

    // The node covering `code`, or null.
    Node* nodeOf(uint32_t code) const
    {
        const uint32_t base = code & ~uint32_t {0x7F};
        for (Node* node = m_first; node != nullptr && node->base <= base; node = node->next)
            if (node->base == base) return node;
        return nullptr;
    }

    uint64_t m_low[kLowCodes / 64] = {};
    Node* m_first = nullptr;
};
