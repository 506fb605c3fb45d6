#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <vector>

// One entry of the booklet table (key 909): for one paper size code, the
// entry codes the settings pages offer for booklet printing, and a second
// value carried along. Despite the name it has no child objects.
class GBookletComposite : public MPersistentClass<GBookletComposite, GAttribute, ClassID::GBookletComposite> {
public:
    GBookletComposite() = default;
    GBookletComposite(int16_t paperSize, int16_t secondValue) : m_secondValue(secondValue), m_paperSize(paperSize) { }
    // Each copy owns its own list of entry codes.
    GBookletComposite(const GBookletComposite& other) = default;
    GBookletComposite& operator=(const GBookletComposite& other) = default;

    // Same class, key, paper size and entry codes; the second value is not
    // compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 1 without visiting.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    int16_t paperSize() const { return m_paperSize; }
    int16_t secondValue() const { return m_secondValue; }
    uint32_t entryCount() const { return static_cast<uint32_t>(m_entries.size()); }
    // The code at `index`; -1 for a negative index or one past the end.
    int16_t entryAt(int16_t index) const;
    // Append `first`, then `second`.
    void appendEntries(int16_t first, int16_t second);
    void appendEntryPair(int16_t first, int16_t second) { appendEntries(first, second); }

    // Stored as version 2; every version up to 2 is read alike.
    static uint32_t version() { return 2; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_secondValue = 0;
    int16_t m_paperSize = 0;
    std::vector<int16_t> m_entries;
};

extern template class MPersistentClass<GBookletComposite, GAttribute, ClassID::GBookletComposite>;
