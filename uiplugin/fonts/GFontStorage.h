#pragma once
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <list>

// One added font storage as the storage editor shows it: its name and list
// file, its fonts (newest first) with their enabled flags, and whether the
// user changed any of them since it was loaded.
class GFontStorage {
public:
    GFontStorage(const RWWString& name, const RWWString& path, int32_t storageIndex);
    // Copies the texts, the flags and the fonts in their order.
    GFontStorage(const GFontStorage& other);
    GFontStorage& operator=(const GFontStorage&) = delete;
    virtual ~GFontStorage();

    // Puts the font at the head of the list and marks the storage modified;
    // nothing when a font of exactly that name is there.
    virtual void addFont(const RWWString& name, int32_t enabled);
    // The first font of that name takes the value and the storage is marked
    // modified; 0 when there is no such font.
    virtual int setEnabled(const RWWString& name, int32_t enabled);
    // 1 for a font the storage does not hold.
    virtual int32_t enabled(const RWWString& name) const;
    virtual void setModified(int32_t modified) { m_modified = modified; }

    // Whether a font of exactly that name is in the list.
    bool holds(const RWWString& name) const;
    int32_t modified() const { return m_modified; }
    int32_t storageIndex() const { return m_storageIndex; }
    // False outside the list; counted from the head.
    bool fontAt(int32_t index, RWWString& name, int32_t& enabled) const;
    int32_t fontCount() const { return m_fontCount; }
    const RWWString& name() const { return m_name; }
    const RWWString& path() const { return m_path; }

private:
    struct Font {
        RWWString name;
        int32_t enabled;
    };

    RWWString m_name;
    RWWString m_path;
    int32_t m_modified = 0;
    int32_t m_fontCount = 0;
    int32_t m_storageIndex;
    std::list<Font> m_fonts;
};
