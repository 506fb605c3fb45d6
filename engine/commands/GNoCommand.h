#pragma once
#include "engine/commands/GCommand.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// What a device answers in place of a command it consumed: the chain ends
// the pass there. It never carries a state. Stored form after the command
// part: version word 1.
class GNoCommand : public GVersionWordPart<GNoCommand, GCommand, ClassID::GNoCommand> {
public:
    GNoCommand() = default;
    explicit GNoCommand(const int32_t& key) : GVersionWordPart(key) { }
    GNoCommand(const GNoCommand& other) = default;
    GNoCommand& operator=(const GNoCommand& other) = default;

    // Discards the object and attaches nothing.
    void setState(MPersistentObject* state) override;
    // Attaches nothing; the handle keeps its reference.
    void assignState(const MHandle<MPersistentObject>& state) override;
    // Calls nothing and answers 0.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GNoCommand, GCommand, ClassID::GNoCommand>;
