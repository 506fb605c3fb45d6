#pragma once
#include <array>
#include <cstdint>
#include <memory>

// A two-level map from a 16-bit code to a 16-bit value: one optional page of
// 256 values per high byte. The table owns its pages.
class GCodePageTable {
public:
    using Page = std::array<uint16_t, 256>;

    explicit GCodePageTable(uint32_t identifier) : m_identifier(identifier) { }

    // Keeps `page` for the codes with the high byte of `code`, freeing any
    // page it replaces.
    void setPage(uint16_t code, std::unique_ptr<Page> page);
    // 1 with the value of `code` when its page exists, else 0.
    int lookup(uint16_t code, uint16_t& value) const;
    uint32_t identifier() const { return m_identifier; }

    // The same table, or equal identifiers.
    bool operator==(const GCodePageTable& other) const { return this == &other || m_identifier == other.m_identifier; }

private:
    uint32_t m_identifier;
    std::array<std::unique_ptr<Page>, 256> m_pages;
};
