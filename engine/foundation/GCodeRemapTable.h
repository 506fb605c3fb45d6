#pragma once
#include <array>
#include <cstdint>
#include <memory>

// Hands out compact replacement codes for characters outside the single-byte
// range, in order of first use, so that a downloaded font gets small dense
// codes whatever Unicode values the text uses. Codes below 0x100, above
// 0xFEFF and from 0x2000 to 0x20FF pass unchanged. The table is a directory of
// 256-entry pages allocated on first use. A derived table decides how the
// next code is chosen: it advances it in codeAssigned.
class GCodeRemapTable {
public:
    static constexpr uint16_t kFirstCode = 256;

    GCodeRemapTable();
    GCodeRemapTable(const GCodeRemapTable&) = delete;
    GCodeRemapTable& operator=(const GCodeRemapTable&) = delete;
    virtual ~GCodeRemapTable();

    // The replacement code of `code`; a new code is assigned on first use.
    // Codes below 0x80 pass unchanged in every table (callers rely on it).
    virtual uint16_t remap(uint16_t code);
    // Forgets every assignment; the next new code is 256 again.
    virtual void clear();

protected:
    // Codes that pass unchanged (codes below 0x100 always do).
    virtual bool keepsCode(uint16_t code) const;
    // Called once after each new assignment.
    virtual void codeAssigned() = 0;

    // The code already given to `code`; 0 when none has been.
    uint16_t assignedCode(uint16_t code) const;
    uint16_t nextCode() const { return m_nextCode; }
    void setNextCode(uint16_t code) { m_nextCode = code; }

private:
    using Page = std::array<uint16_t, 256>;  // 0: unassigned
    using Directory = std::array<std::unique_ptr<Page>, 255>;

    std::unique_ptr<Directory> m_directory;
    uint16_t m_nextCode = kFirstCode;
};
