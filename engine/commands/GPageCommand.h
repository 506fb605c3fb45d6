#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A command of the page level: it carries the page state, a GState with key
// 256, made empty when none is given. Stored form after the command part:
// version word 1.
class GPageCommand : public MPersistentClass<GPageCommand, GCommand, ClassID::GPageCommand> {
public:
    GPageCommand();
    explicit GPageCommand(const int32_t& key);
    // The given object gets key 256; its kind is not tested.
    GPageCommand(MPersistentObject* state, const int32_t& key);
    GPageCommand(const GPageCommand& other) = default;
    GPageCommand& operator=(const GPageCommand& other) = default;

    // Takes only a GState (a graphic bundle is one), which gets key 256.
    void setState(MPersistentObject* state) override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GPageCommand, GCommand, ClassID::GPageCommand>;
