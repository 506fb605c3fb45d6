#pragma once
#include "engine/foundation/MPersistentComposite.h"

// The installed options and device properties of a peripheral: a composite
// that does not add an item equivalent to one it already holds.
class GConfiguration : public MPersistentComposite {
public:
    GConfiguration() = default;
    explicit GConfiguration(const int32_t& key) : MPersistentComposite(key) { }
    GConfiguration(const GConfiguration& other) = default;
    GConfiguration& operator=(const GConfiguration& other) = default;

    GConfiguration* newSpecies() const override;
    GConfiguration* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    // An item (other than a configuration) equivalent to a child is destroyed
    // instead of added, so it must be one that nothing else holds.
    void insert(MPersistentObject* object) override;

    static uint32_t version() { return 1; }
    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};
