#pragma once
#include "engine/commands/GPageCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// The end of a page, carrying the page copies setting. Stored form after the page command part:
// version word 1.
class GPageEnd : public GVersionWordPart<GPageEnd, GPageCommand, ClassID::GPageEnd> {
public:
    GPageEnd() = default;
    explicit GPageEnd(const int32_t& key) : GVersionWordPart(key) { }
    // The given object gets key 256; its kind is not tested.
    GPageEnd(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    GPageEnd(const GPageEnd& other) = default;
    GPageEnd& operator=(const GPageEnd& other) = default;

    // visitPageEnd.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GPageEnd, GPageCommand, ClassID::GPageEnd>;
