#pragma once
#include "platform/rw/RWWString.h"

#include <cstdint>

// One translation of a version resource: a language id and a code page.
class GVersionTranslation {
public:
    GVersionTranslation() = default;
    GVersionTranslation(uint16_t language, uint16_t codePage) : m_language(language), m_codePage(codePage) { }

    uint16_t language() const { return m_language; }
    uint16_t codePage() const { return m_codePage; }
    // The platform's name of the language: 1, 0 with an empty text when it
    // has none, 0 with the first 255 characters when it is longer.
    int languageName(RWWString& text) const;
    // The name of the code pages a resource library is built for: 1, or 0 and
    // an empty text for another code page.
    int codePageName(RWWString& text) const;

    friend bool operator==(const GVersionTranslation&, const GVersionTranslation&) = default;

private:
    uint16_t m_language = 0;
    uint16_t m_codePage = 0;
};
