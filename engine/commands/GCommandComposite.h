#pragma once
#include "engine/commands/GCommandList.h"
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// A general ordered list of commands: a page filter answers a page end with
// the page it collected, or a document end with the document's start, pages
// and end. It admits every command and can put one first. Its own state,
// when it has one, is any object, attached as it stands. The modified flag
// tells the device base that a list it got back as the same object was
// changed in place and must still be written back where it came from.
class GCommandComposite : public GCommandList<GCommandComposite, GCommand, ClassID::GCommandComposite> {
public:
    GCommandComposite() = default;
    explicit GCommandComposite(const int32_t& key) : GCommandList(key) { }
    // Attaches `state` as it stands.
    GCommandComposite(MPersistentObject* state, const int32_t& key) : GCommandList(state, key) { }
    GCommandComposite(const GCommandComposite& other) = default;
    GCommandComposite& operator=(const GCommandComposite& other) = default;

    static bool admits(const MPersistentObject& object) { return object.isKindOf(ClassID::GCommand); }
    static constexpr bool kPrepends = true;
    static constexpr bool kClears = false;
    static constexpr bool kSearchesKinds = true;

    int32_t hasChangedChildren() const override { return m_modified; }
    void setModified() { m_modified = 1; }
    void clearModified() { m_modified = 0; }
    int32_t isModified() const { return m_modified; }

private:
    friend GCommandList;
    void childrenChanged() { m_modified = 1; }
    void childrenRead() { m_modified = 0; }

    int32_t m_modified = 0;
};

extern template class MPersistentClass<GCommandComposite, GCommand, ClassID::GCommandComposite>;
