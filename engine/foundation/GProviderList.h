#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <vector>

class GDeviceQuery;
class GHostContext;
class GOutputChannel;
class GProvider;

// The process-wide list of registered providers, in registration order: list
// 1 holds every provider with capabilities, list 2 those with context kinds
// (capabilities above 0xFFFF). Providers are borrowed; the host deletes them
// after unregistering. Hosts change the list only at start-up and unload.
class GProviderList {
public:
    static GProviderList& instance();

    // 1 without change when the name is taken, else 0.
    int registerProvider(GProvider* provider, const RWCString& name);
    int unregisterProvider(const RWCString& name);
    // The first non-null channel of a provider supporting every flag; the
    // caller owns it.
    [[nodiscard]] GOutputChannel* createChannel(GHostContext* context, const RWWString& channelName, uint32_t flags);
    [[nodiscard]] GDeviceQuery* createContext(GHostContext* context, void* argument, uint32_t flags);
    uint32_t countSupporting(uint32_t flags) const;
    GProvider* findProvider(const RWCString& name) const;

private:
    struct Entry {
        RWCString name;
        GProvider* provider;
    };
    static const Entry* find(const std::vector<Entry>& list, const RWCString& name);

    std::vector<Entry> m_channelProviders;
    std::vector<Entry> m_contextProviders;
};
