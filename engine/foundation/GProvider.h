#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

class GDeviceQuery;
class GHostContext;
class GOutputChannel;

// A named source of output channels and device query contexts, registered by
// the host with the provider list. The low 16 bits of its capabilities are
// channel kinds, the bits above are context kinds.
class GProvider : public MPersistentClass<GProvider, MPersistentObject, ClassID::GProvider> {
public:
    // Providers are never equivalent.
    bool isEquivalent(const MPersistentObject* other) const override;

    // A device query context the caller owns; null by default.
    [[nodiscard]] virtual GDeviceQuery* createContext(
        GHostContext* context, const RWCString& registeredName, uint32_t flags, void* argument);
    // A new channel the caller owns; null by default.
    [[nodiscard]] virtual GOutputChannel* createChannel(
        GHostContext* context, const RWCString& registeredName, uint32_t flags, const RWWString& channelName);
    virtual uint32_t capabilities() const = 0;
    // Every requested flag is among the capabilities.
    bool supports(uint32_t flags) const;

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GProvider, MPersistentObject, ClassID::GProvider>;
