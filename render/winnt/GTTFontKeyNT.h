#pragma once
#include <cstdint>
#include <string>

// What names one TrueType data source of the driver's pool: the family
// name, italic bit and weight of the metrics of the font it was made for,
// and the 32-bit pool key under which the pool keeps the source.
class GTTFontKeyNT {
public:
    GTTFontKeyNT(uint32_t poolKey, std::u16string familyName, int32_t italic, uint16_t weight)
        : m_poolKey(poolKey), m_familyName(std::move(familyName)), m_italic(italic), m_weight(weight)
    { }

    bool names(const std::u16string& familyName, int32_t italic, uint16_t weight) const
    {
        return familyName == m_familyName && italic == m_italic && weight == m_weight;
    }
    uint32_t poolKey() const { return m_poolKey; }
    const std::u16string& familyName() const { return m_familyName; }
    int32_t italic() const { return m_italic; }
    uint16_t weight() const { return m_weight; }

private:
    uint32_t m_poolKey;
    std::u16string m_familyName;
    int32_t m_italic;
    uint16_t m_weight;
};
