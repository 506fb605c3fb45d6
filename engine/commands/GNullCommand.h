#pragma once
#include "engine/commands/GCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// A command that does nothing but carry a state, which devices file like any
// command's state. Its state is attached as it stands: any object, key
// unchanged. Stored form after the command part:
// version word 1.
class GNullCommand : public GVersionWordPart<GNullCommand, GCommand, ClassID::GNullCommand> {
public:
    GNullCommand() = default;
    explicit GNullCommand(const int32_t& key) : GVersionWordPart(key) { }
    GNullCommand(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    GNullCommand(const GNullCommand& other) = default;
    GNullCommand& operator=(const GNullCommand& other) = default;

    // Calls nothing and answers 0.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GNullCommand, GCommand, ClassID::GNullCommand>;
