#pragma once
#include "platform/resources/VersionInfo.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/sheet/GVersionTranslation.h"

#include <cstdint>
#include <vector>

struct GVersionStrings;

// The version resource of a file or a loaded module, read through the
// platform's version calls: its translations, the texts of the current one
// and the fixed file information. A file without a readable version
// resource gives an object without a block, whose queries answer 0 or an
// empty text.
class GFileVersionInfo {
public:
    enum BlockKind : uint32_t {
        eKind_Unknown = 0,
        eKind_16Bit = 1,
        eKind_32Bit = 2,
    };

    GFileVersionInfo() = default;
    explicit GFileVersionInfo(HMODULE module);
    explicit GFileVersionInfo(const RWWString& path);
    GFileVersionInfo(const GFileVersionInfo& other);
    GFileVersionInfo& operator=(const GFileVersionInfo& other);
    ~GFileVersionInfo() = default;

    // The path, then load: its result.
    int setPath(const RWWString& path);
    // Reads the block afresh: 1 when a block with a translation table is
    // held; the first translation becomes the current one.
    int load();

    int hasBlock() const { return m_block.empty() ? 0 : 1; }
    uint32_t translationCount() const { return m_count; }
    uint32_t currentIndex() const { return m_index; }
    GVersionTranslation currentTranslation() const { return m_current; }
    const RWWString& path() const { return m_path; }
    // Decides the kind once a block is held: a program's type where the
    // platform knows it, else the block's own type word. 0 without a block.
    int blockKind();
    uint32_t kind() const { return m_kind; }
    int is32BitBlock() const { return m_kind == eKind_32Bit ? 1 : 0; }

    // 0 and the current translation kept for an index out of range.
    int selectTranslation(int32_t index);
    // A negative index means the current one.
    int translationAt(GVersionTranslation& translation, int32_t index) const;
    // "\StringFileInfo\<language><code page>\<name>" of the current
    // translation: 1 with its text, or 0 and an empty text.
    int stringValue(RWWString& text, const char16_t* name) const;
    int comments(RWWString& text) const { return stringValue(text, u"Comments"); }
    int companyName(RWWString& text) const { return stringValue(text, u"CompanyName"); }
    int fileDescription(RWWString& text) const { return stringValue(text, u"FileDescription"); }
    int fileVersion(RWWString& text) const { return stringValue(text, u"FileVersion"); }
    int internalName(RWWString& text) const { return stringValue(text, u"InternalName"); }
    int legalCopyright(RWWString& text) const { return stringValue(text, u"LegalCopyright"); }
    int legalTrademarks(RWWString& text) const { return stringValue(text, u"LegalTrademarks"); }
    int originalFilename(RWWString& text) const { return stringValue(text, u"OriginalFilename"); }
    int privateBuild(RWWString& text) const { return stringValue(text, u"PrivateBuild"); }
    int productName(RWWString& text) const { return stringValue(text, u"ProductName"); }
    int productVersion(RWWString& text) const { return stringValue(text, u"ProductVersion"); }
    int specialBuild(RWWString& text) const { return stringValue(text, u"SpecialBuild"); }
    // The pair at the index (negative: the current one) and the texts of the
    // current translation.
    int allStrings(GVersionStrings& strings, int32_t index) const;

    // Inside the block, where the platform's query of "\\" finds it; null
    // without a block, of kind 0, or when the block holds none whole.
    const VS_FIXEDFILEINFO* fixedInfo() const;
    int copyFixedInfo(VS_FIXEDFILEINFO& info) const;
    // The offset of the fixed information in the block, or 0.
    size_t fixedInfoOffset() const;

private:
    void freeBlock();
    // The translation table inside the block: its offset and count, false
    // without one.
    bool findTranslations();

    size_t m_translations = 0;  // offset of the table in the block
    std::vector<uint8_t> m_block;
    RWWString m_path;
    uint32_t m_count = 0;
    uint32_t m_index = 0;
    GVersionTranslation m_current;
    uint32_t m_kind = eKind_Unknown;
    uint32_t m_size = 0;
};
