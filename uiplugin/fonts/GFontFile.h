#pragma once
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <vector>

// A font file the installer takes: once converted, its font name, the
// printer's selection string for it and the fixed font record of the
// description file format.
class GFontFile {
public:
    explicit GFontFile(const RWWString& path) : m_path(path) { }
    virtual ~GFontFile() = default;
    GFontFile(const GFontFile&) = delete;
    GFontFile& operator=(const GFontFile&) = delete;

    // 1 on success, else 0.
    virtual int convert() = 0;
    // Empty until converted.
    const std::vector<uint8_t>& record() const { return m_record; }
    const RWWString& path() const { return m_path; }
    const RWWString& fontName() const { return m_fontName; }
    const RWWString& selectionString() const { return m_selection; }
    void freeRecord() { m_record.clear(); }

protected:
    // A zeroed record of the size in place of the old one; 1.
    int allocateRecord(size_t size)
    {
        m_record.assign(size, 0);
        return 1;
    }
    std::vector<uint8_t>& recordBytes() { return m_record; }
    void setFontName(const RWWString& name) { m_fontName = name; }
    void setSelectionString(const RWWString& selection) { m_selection = selection; }

private:
    RWWString m_path;
    RWWString m_fontName;
    RWWString m_selection;
    std::vector<uint8_t> m_record;
};
