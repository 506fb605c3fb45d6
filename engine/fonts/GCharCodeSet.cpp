/*
 * Keeps character codes as bits, in a flat array for codes below 256 and in a sorted linked list
 * of 128-code nodes above that. add keeps the list ascending, which lets lookups stop early and
 * lets forEach report codes in order without sorting.
 */
#include "engine/fonts/GCharCodeSet.h"

#include <bit>

namespace {

constexpr uint32_t kBaseMask = ~uint32_t {0x7F};

// Example: code 0x1234 has base 0x1200 and offset 0x34 (52), so it is bit 4 of byte 6 in its node.
uint8_t bitOf(uint32_t code) { return static_cast<uint8_t>(1u << (code & 7)); }
uint32_t byteOf(uint32_t code) { return (code >> 3) & 15; }

}  // namespace

GCharCodeSet::~GCharCodeSet() { clear(); }

void GCharCodeSet::clear()
{
    for (uint64_t& word : m_low)
        word = 0;
    while (m_first != nullptr) {
        Node* next = m_first->next;
        delete m_first;
        m_first = next;
    }
}

void GCharCodeSet::add(uint32_t code)
{
    if (code < kLowCodes) {
        m_low[code >> 6] |= uint64_t {1} << (code & 63);
        return;
    }
    const uint32_t base = code & kBaseMask;
    // Walking the links instead of the nodes lets one assignment insert at the front, in the
    // middle or at the end.
    Node** link = &m_first;
    while (*link != nullptr && (*link)->base < base)
        link = &(*link)->next;
    if (*link == nullptr || (*link)->base != base) {
        Node* node = new Node;
        node->base = base;
        node->next = *link;
        *link = node;
    }
    (*link)->bits[byteOf(code)] |= bitOf(code);
}

void GCharCodeSet::remove(uint32_t code)
{
    if (code < kLowCodes) {
        m_low[code >> 6] &= ~(uint64_t {1} << (code & 63));
        return;
    }
    if (Node* node = nodeOf(code)) node->bits[byteOf(code)] &= static_cast<uint8_t>(~bitOf(code));
}

int GCharCodeSet::forEach(int (*callback)(uint32_t code, void* userData), void* userData) const
{
    int answer = 0;
    // Each pass reports the lowest set bit, then clears it: 0b1010 yields bit 1, then bit 3.
    for (uint32_t word = 0; word < kLowCodes / 64; ++word)
        for (uint64_t bits = m_low[word]; bits != 0; bits &= bits - 1)
            answer = callback(word * 64 + static_cast<uint32_t>(std::countr_zero(bits)), userData);
    for (const Node* node = m_first; node != nullptr; node = node->next)
        for (uint32_t offset = 0; offset < 128; ++offset)
            if (node->bits[byteOf(offset)] & bitOf(offset)) answer = callback(node->base + offset, userData);
    return answer;
}
