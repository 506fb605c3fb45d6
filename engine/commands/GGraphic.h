#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A drawing command. Its state, when it has one, is the graphic bundle
// (key 244) of the clip, brush, pen, transform and mix it is drawn with.
class GGraphic : public MPersistentClass<GGraphic, GCommand, ClassID::GGraphic> {
public:
    GGraphic() = default;
    explicit GGraphic(const int32_t& key) : MPersistentClass(key) { }
    // The given object gets key 244; its kind is not tested.
    GGraphic(MPersistentObject* state, const int32_t& key);
    GGraphic(const GGraphic& other) = default;
    GGraphic& operator=(const GGraphic& other) = default;

    // Takes only a graphic bundle, which gets key 244.
    void setState(MPersistentObject* state) override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GGraphic, GCommand, ClassID::GGraphic>;
