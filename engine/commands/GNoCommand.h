#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// What a device answers in place of a command it consumed: the chain ends
// the pass there. It never carries a state. Stored form after the command
// part: version word 1.
class GNoCommand : public MPersistentClass<GNoCommand, GCommand, ClassID::GNoCommand> {
public:
    GNoCommand() = default;
    explicit GNoCommand(const int32_t& key) : MPersistentClass(key) { }
    GNoCommand(const GNoCommand& other) = default;
    GNoCommand& operator=(const GNoCommand& other) = default;

    // Discards the object and attaches nothing.
    void setState(MPersistentObject* state) override;
    // Attaches nothing; the handle keeps its reference.
    void assignState(const MHandle<MPersistentObject>& state) override;
    // Calls nothing and answers 0.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GNoCommand, GCommand, ClassID::GNoCommand>;
