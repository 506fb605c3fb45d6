/*
 * Routes requests for channels and contexts to named providers held in two vectors. Registration
 * reads the provider's capability bits once and picks from them which vectors it enters. The
 * create calls then walk one vector in order, pass over providers that do not support the flags,
 * and stop at the first non-null result. The entries hold raw pointers, so a provider has to stay
 * alive until it is unregistered.
 */
#include "engine/foundation/GProviderList.h"

#include "engine/foundation/GProvider.h"

#include <algorithm>

GProviderList& GProviderList::instance()
{
    static GProviderList list;
    return list;
}

int GProviderList::registerProvider(GProvider* provider, const RWCString& name)
{
    // Both lists are searched because a provider may sit in just one of them; a name is therefore
    // unique across the two. A null provider is refused with the same 1.
    if (provider == nullptr || find(m_channelProviders, name) || find(m_contextProviders, name)) return 1;
    const uint32_t capabilities = provider->capabilities();
    // Capabilities 0x0001 enter the first list, 0x10000 enters both, and 0 enters neither although
    // the call still answers 0, so that name stays free.
    if (capabilities != 0) m_channelProviders.push_back({name, provider});
    if (capabilities > 0xFFFF) m_contextProviders.push_back({name, provider});
    return 0;
}

int GProviderList::unregisterProvider(const RWCString& name)
{
    const auto named = [&](const Entry& e) { return e.name.str() == name.str(); };
    std::erase_if(m_channelProviders, named);
    std::erase_if(m_contextProviders, named);
    return 0;
}

GOutputChannel* GProviderList::createChannel(GHostContext* context, const RWWString& channelName, uint32_t flags)
{
    for (const Entry& e : m_channelProviders) {
        if (!e.provider->supports(flags)) continue;
        // Supporting the flags is no promise of a channel: on null the next provider is asked.
        if (GOutputChannel* channel = e.provider->createChannel(context, e.name, flags, channelName)) return channel;
    }
    return nullptr;
}

GDeviceQuery* GProviderList::createContext(GHostContext* context, void* argument, uint32_t flags)
{
    for (const Entry& e : m_contextProviders) {
        if (!e.provider->supports(flags)) continue;
        if (GDeviceQuery* query = e.provider->createContext(context, e.name, flags, argument)) return query;
    }
    return nullptr;
}

uint32_t GProviderList::countSupporting(uint32_t flags) const
{
    uint32_t count = 0;
    const auto countIn = [&](const std::vector<Entry>& list) {
        for (const Entry& e : list)
            if (e.provider->supports(flags)) ++count;
    };
    // The halves of the flags select the lists as at registration: 0x10000 walks just the second,
    // and 0 walks none and gives 0.
    if (flags & 0xFFFF) countIn(m_channelProviders);
    if (flags > 0xFFFF) countIn(m_contextProviders);
    return count;
}

GProvider* GProviderList::findProvider(const RWCString& name) const
{
    if (const Entry* e = find(m_channelProviders, name)) return e->provider;
    if (const Entry* e = find(m_contextProviders, name)) return e->provider;
    return nullptr;
}

const GProviderList::Entry* GProviderList::find(const std::vector<Entry>& list, const RWCString& name)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.name.str() == name.str(); });
    // The pointer leads into the vector, so it holds only until that list next changes.
    return it == list.end() ? nullptr : &*it;
}
