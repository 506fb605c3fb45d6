#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/MPersistentClass.h"

// The provider through which job bytes normally leave the system ("Basic
// Spooler"): for a printer context the platform services' spooler channel,
// without one a file channel on the channel name.
class GSpoolerProvider final : public MPersistentClass<GSpoolerProvider, GProvider, ClassID::GSpoolerProvider> {
public:
    GSpoolerProvider() = default;
    GSpoolerProvider(const GSpoolerProvider& other) = default;

    // Only the same object.
    bool isEquivalent(const MPersistentObject* other) const override;

    [[nodiscard]] GOutputChannel* createChannel(
        GHostContext* context, const RWCString& registeredName, uint32_t flags, const RWWString& channelName) override;
    uint32_t capabilities() const override { return 3; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GSpoolerProvider, GProvider, ClassID::GSpoolerProvider>;
