#pragma once
#include "engine/foundation/MPersistentObject.h"

// A leaf that counts how many of its kind are alive, so tests see leaks and
// double deletes. Two classes with different IDs let tests match by class.
template <RWClassID kID>
class ProbeObject : public MPersistentObject {
public:
    ProbeObject() { ++alive; }
    explicit ProbeObject(const int32_t& key) : MPersistentObject(key) { ++alive; }
    ProbeObject(const ProbeObject& other) : MPersistentObject(other), value(other.value) { ++alive; }
    ProbeObject& operator=(const ProbeObject&) = default;
    ~ProbeObject() override { --alive; }

    ProbeObject* newSpecies() const override { return new ProbeObject; }
    ProbeObject* copy() const override { return new ProbeObject(*this); }
    RWClassID isA() const override { return kID; }
    bool isKindOf(RWClassID id) const override { return id == kID || MPersistentObject::isKindOf(id); }

    int value = 0;
    static inline int alive = 0;
};

using Probe = ProbeObject<4001>;
using OtherProbe = ProbeObject<4002>;
