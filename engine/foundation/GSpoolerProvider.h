#pragma once
#include "engine/foundation/GProvider.h"

// The provider through which job bytes normally leave the system ("Basic
// Spooler"): for a printer context the platform services' spooler channel,
// without one a file channel on the channel name.
class GSpoolerProvider final : public GProvider {
public:
    GSpoolerProvider() = default;
    GSpoolerProvider(const GSpoolerProvider& other) = default;

    GSpoolerProvider* newSpecies() const override;
    GSpoolerProvider* copy() const override;
    RWClassID isA() const override;
    RWspace binaryStoreSize() const override;
    void restoreGuts(RWvistream& stream) override;
    void restoreGuts(RWFile& file) override;
    void saveGuts(RWvostream& stream) const override;
    void saveGuts(RWFile& file) const override;
    bool isKindOf(RWClassID id) const override;
    // Only the same object.
    bool isEquivalent(const MPersistentObject* other) const override;

    [[nodiscard]] GOutputChannel* createChannel(
        GHostContext* context, const RWCString& registeredName, uint32_t flags, const RWWString& channelName) override;
    uint32_t capabilities() const override { return 3; }

    static RWCollectable* create();

private:
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};
