#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentComposite.h"

// The installed options and device properties of a peripheral: a composite
// that does not add an item equivalent to one it already holds.
class GConfiguration : public MPersistentClass<GConfiguration, MPersistentComposite, ClassID::GConfiguration> {
public:
    GConfiguration() = default;
    explicit GConfiguration(const int32_t& key) : MPersistentClass(key) { }
    GConfiguration(const GConfiguration& other) = default;
    GConfiguration& operator=(const GConfiguration& other) = default;

    // An item (other than a configuration) equivalent to a child is destroyed
    // instead of added, so it must be one that nothing else holds.
    void insert(MPersistentObject* object) override;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GConfiguration, MPersistentComposite, ClassID::GConfiguration>;
