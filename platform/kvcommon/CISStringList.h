#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A list of copied strings, addressed from 1. It holds at most 255 strings,
// since its count is 8-bit.
class CISStringList {
public:
    // Appends a copy; 1, or 0 for a null text or a full list.
    int Add(const char* text);
    // The index-th string (1-based); null for 0 or past the end.
    const char* Find(uint32_t index) const;
    uint8_t Count() const { return static_cast<uint8_t>(m_items.size()); }
    // Makes the text the list's only entry; null empties the list, as a
    // caller does to drop the path components it added. 1, or 0 for null.
    int Replace(const char* text);

private:
    std::vector<std::string> m_items;
};

// 1 when the list holds the text, compared ignoring letter case.
int CSIsStringPresent(const CISStringList* list, const char* text);
