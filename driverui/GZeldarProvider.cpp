/*
 * Finds the agent's window, sends it requests with a bounded wait, and makes the queries that use
 * it. Window and message are read and stored as a pair under m_agentLock through agent and
 * setAgent; ask works on a copy of the pair and forgets the window when a send fails, so the next
 * request searches again. The two descriptor lists are outside that lock. They are what is saved
 * and restored, while the agent's window and message are not.
 */
#include "driverui/GZeldarProvider.h"

#include "driverui/GZeldarQuery.h"
#include "driverui/ZeldarAgentProtocol.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/GPMLDescriptor.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

KV_REGISTER_CLASS(GZeldarProvider);

namespace {

constexpr const char16_t* kRequestsKey = u"Software\\Korvane\\KV Zeldar\\KvrdbObjects";
constexpr UINT kAgentLongestTimeoutMs = 600000;

// The host setting ZELDAR_TIMEOUT: decimal milliseconds up to ten minutes.
UINT zeldarTimeout()
{
    // No value from the setting gives the default, and a larger one is cut: 900000 waits 600000
    // ms. The cap holds for the default as well.
    return std::min<UINT>(
        kv::platform::HostConfig::milliseconds("ZELDAR_TIMEOUT").value_or(ZeldarAgent::kDefaultTimeoutMs),
        kAgentLongestTimeoutMs);
}

// The composite's own part, not framed as an object. Counted as a file
// holds it (a binary stream writes each narrow string's length twice), its
// children joining the count under way as they join the save.
template <class Sink>
void zeldarSaveList(Sink& sink, const MPersistentComposite& list)
{
    // The size counter takes only a length, so no bytes are passed with it. Other sinks get the
    // list's contents, without an object header that restoreGuts would not expect.
    if constexpr (std::is_same_v<Sink, RWSizeCounter>)
        sink.Write(static_cast<const char*>(nullptr), list.binaryStoreSize());
    else
        list.saveGuts(sink);
}

}  // namespace

GZeldarProvider::GZeldarProvider(const GZeldarProvider& other)
    : MPersistentClass(other), m_requests(other.m_requests), m_spare(other.m_spare)
{
    // A mutex can't be copied, so the new provider has its own. The pair is taken in one locked
    // read of the other provider, never a window from one moment and a message from another.
    setAgent(other.agent());
}

bool GZeldarProvider::isEquivalent(const MPersistentObject* other) const
{
    const auto* provider = dynamic_cast<const GZeldarProvider*>(other);
    // A null or foreign object has already become a null pointer in the cast; isA then demands the
    // very same class ID.
    if (provider == nullptr || provider->isA() != isA()) return false;
    // One lock at a time: two providers compared both ways never wait on
    // each other.
    const Agent mine = agent();
    const Agent theirs = provider->agent();
    return theirs.window == mine.window && theirs.message == mine.message &&
        m_requests.isEquivalent(&provider->m_requests) && m_spare.isEquivalent(&provider->m_spare);
}

GZeldarProvider::Agent GZeldarProvider::agent() const
{
    // Answers a copy, so the lock is free again before the caller sends or compares.
    const std::lock_guard guard(m_agentLock);
    return {m_window, m_message};
}

void GZeldarProvider::setAgent(const Agent& agent)
{
    const std::lock_guard guard(m_agentLock);
    m_window = agent.window;
    m_message = agent.message;
}

GDeviceQuery* GZeldarProvider::createContext(GHostContext* context, const RWCString& registeredName, uint32_t, void*)
{
    // The context must be a GDriver, since the query reads its printer name; any other context,
    // null included, gives no query. The flags and the argument are not used.
    auto* driver = dynamic_cast<GDriver*>(context);
    if (driver == nullptr) return nullptr;
    return new GZeldarQuery(this, registeredName, driver, driver->printerName());
}

int GZeldarProvider::connect(uint32_t flags)
{
    // An exact comparison, not a bit test: 0x10000 with any further bit set answers 0.
    if (flags != kDeviceQueries) return 0;
    // A pair already known is taken as it is; whether the window still exists shows only when ask
    // sends to it.
    return isConnected() ? 1 : findAgent();
}

int GZeldarProvider::findAgent()
{
    Agent found;
    // Windows gives every process that registers this text the same number, which is how both
    // sides agree on the message.
    found.message = RegisterWindowMessageW(ZeldarAgent::kMessage);
    found.window = FindWindowW(ZeldarAgent::kClass, nullptr);
    // Stored even when only half was found; known() wants both, so a message without a window
    // still counts as not connected.
    setAgent(found);
    return found.known() ? 1 : 0;
}

int GZeldarProvider::askUpdate() { return ask(ZeldarAgent::kAskUpdate); }

int GZeldarProvider::askRead() { return ask(ZeldarAgent::kAskRead); }

int GZeldarProvider::ask(LPARAM request)
{
    Agent to = agent();
    if (!to.known()) {
        if (findAgent() == 0) return 0;
        // Read again because another thread may have cleared the window between findAgent and
        // here.
        to = agent();
        if (!to.known()) return 0;
    }
    // Starts as a refusal, since 0 is the agent's yes.
    ULONG_PTR answer = 1;
    if (!SendMessageTimeoutW(
            to.window, to.message, ZeldarAgent::kWParam, request, SMTO_ABORTIFHUNG, zeldarTimeout(), &answer)) {
        // A window that is gone or never answers is looked for anew next
        // time, unless another thread has found a new one meanwhile.
        const std::lock_guard guard(m_agentLock);
        // Only the window this call used is forgotten. If this send went to window A and another
        // thread has stored B by now, B stays. The message number remains valid and is kept.
        if (m_window == to.window) m_window = nullptr;
        return 0;
    }
    return answer == 0 ? 1 : 0;
}

int GZeldarProvider::writeRequests()
{
    HKEY key = nullptr;
    // Opening with full access under HKLM normally needs administrator rights; without them
    // nothing is written and the answer is 0. An existing key is opened, not emptied, so values
    // written earlier remain.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRequestsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    int result = 1;
    std::unique_ptr<MIterator> it(m_requests.newIterator());
    while (it && ++*it) {
        // Entries of another class and descriptors without a value are passed over and don't spoil
        // the result; an empty list answers 1.
        const auto* descriptor = dynamic_cast<const GPMLDescriptor*>(it->key());
        if (descriptor == nullptr || descriptor->value().length() == 0) continue;
        const RWCString& value = descriptor->value();
        // The stored length is the value's own, without a terminating zero. A failed write makes
        // the result 0 but the remaining descriptors are still tried.
        if (RegSetValueExW(key, descriptor->name().data(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                static_cast<DWORD>(value.length())) != ERROR_SUCCESS)
            result = 0;
    }
    RegCloseKey(key);
    return result;
}

template <class Sink>
void GZeldarProvider::saveFields(Sink& sink) const
{
    // The order version, requests, spare is the stored format; restoreFields reads in the same
    // order, so a change here needs one there and a new version.
    sink << version();
    zeldarSaveList(sink, m_requests);
    zeldarSaveList(sink, m_spare);
}

// Another version keeps the defaults; the agent is looked for anew.
template <class Source>
void GZeldarProvider::restoreFields(Source& source)
{
    // Done before the version check, so the agent is forgotten even when nothing else is restored.
    setAgent({});
    if (!readVersion(source)) return;
    // Both lists are read into temporaries and taken over together once the stream is still good;
    // a stream that breaks off in the second list leaves both old ones in place.
    MPersistentComposite requests, spare;
    requests.restoreGuts(source);
    spare.restoreGuts(source);
    if (!source.good()) return;
    m_requests = requests;
    m_spare = spare;
}

// The field templates above are defined only in this source, so the class is instantiated here;
// the header's extern declaration makes other sources link to it.
template class MPersistentClass<GZeldarProvider, GProvider, ClassID::GZeldarProvider>;

void AddZeldarProviderToFactory()
{
    rwAddToFactory(GZeldarProvider::create, GZeldarProvider::kClassID, RWStringID("GZeldarProvider"));
}

void RemoveZeldarProviderFromFactory()
{
    // Registration made two entries, by class ID and by name, so both are taken out.
    rwRemoveFromFactory(GZeldarProvider::kClassID);
    rwRemoveFromFactory(RWStringID("GZeldarProvider"));
}

RWvistream& operator>>(RWvistream& stream, GZeldarProvider*& provider)
{
    // The explicit template argument selects the generic operator; without it this overload would
    // call itself.
    return operator>><GZeldarProvider>(stream, provider);
}

RWFile& operator>>(RWFile& file, GZeldarProvider*& provider) { return operator>><GZeldarProvider>(file, provider); }
