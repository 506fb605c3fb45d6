#include "driverui/GZeldarProvider.h"

#include "driverui/GZeldarQuery.h"
#include "driverui/ZeldarAgentProtocol.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/GPMLDescriptor.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

KV_REGISTER_CLASS(GZeldarProvider);

namespace {

constexpr const char16_t* kRequestsKey = u"Software\\Korvane\\KV Zeldar\\KvrdbObjects";
constexpr UINT kAgentLongestTimeoutMs = 600000;

// The host setting ZELDAR_TIMEOUT: decimal milliseconds up to ten minutes.
UINT zeldarTimeout()
{
    return std::min<UINT>(
        kv::platform::HostConfig::milliseconds("ZELDAR_TIMEOUT").value_or(ZeldarAgent::kDefaultTimeoutMs),
        kAgentLongestTimeoutMs);
}

template <class Sink>
void zeldarSaveList(Sink& sink, const MPersistentComposite& list)
{
    // The composite's own part, not framed as an object; counted by writing
    // it, so that the size cannot drift from what is written.
    if constexpr (std::is_same_v<Sink, RWSizeCounter>) {
        std::ostringstream bytes;
        {
            RWbostream out(bytes);
            list.saveGuts(out);
        }
        sink.Write(static_cast<const char*>(nullptr), bytes.str().size());
    } else {
        list.saveGuts(sink);
    }
}

}  // namespace

bool GZeldarProvider::isEquivalent(const MPersistentObject* other) const
{
    const auto* provider = dynamic_cast<const GZeldarProvider*>(other);
    return provider != nullptr && provider->isA() == isA() && provider->m_window == m_window &&
        provider->m_message == m_message && m_requests.isEquivalent(&provider->m_requests) &&
        m_spare.isEquivalent(&provider->m_spare);
}

GDeviceQuery* GZeldarProvider::createContext(GHostContext* context, const RWCString& registeredName, uint32_t, void*)
{
    auto* driver = dynamic_cast<GDriver*>(context);
    if (driver == nullptr) return nullptr;
    return new GZeldarQuery(this, registeredName, driver, driver->printerName());
}

int GZeldarProvider::connect(uint32_t flags)
{
    if (flags != kDeviceQueries) return 0;
    return isConnected() ? 1 : findAgent();
}

int GZeldarProvider::findAgent()
{
    m_message = RegisterWindowMessageW(ZeldarAgent::kMessage);
    m_window = FindWindowW(ZeldarAgent::kClass, nullptr);
    return isConnected();
}

int GZeldarProvider::askUpdate() { return ask(ZeldarAgent::kAskUpdate); }

int GZeldarProvider::askRead() { return ask(ZeldarAgent::kAskRead); }

int GZeldarProvider::ask(LPARAM request)
{
    if (!isConnected() && findAgent() == 0) return 0;
    ULONG_PTR answer = 1;
    if (!SendMessageTimeoutW(
            m_window, m_message, ZeldarAgent::kWParam, request, SMTO_ABORTIFHUNG, zeldarTimeout(), &answer)) {
        // A window that is gone or never answers is looked for anew next time.
        m_window = nullptr;
        return 0;
    }
    return answer == 0 ? 1 : 0;
}

int GZeldarProvider::writeRequests()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRequestsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    int result = 1;
    std::unique_ptr<MIterator> it(m_requests.newIterator());
    while (it && ++*it) {
        const auto* descriptor = dynamic_cast<const GPMLDescriptor*>(it->key());
        if (descriptor == nullptr || descriptor->value().length() == 0) continue;
        const RWCString& value = descriptor->value();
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
    sink << version();
    zeldarSaveList(sink, m_requests);
    zeldarSaveList(sink, m_spare);
}

// Another version keeps the defaults; the agent is looked for anew.
template <class Source>
void GZeldarProvider::restoreFields(Source& source)
{
    m_window = nullptr;
    m_message = 0;
    if (!readVersion(source)) return;
    MPersistentComposite requests, spare;
    requests.restoreGuts(source);
    spare.restoreGuts(source);
    if (!source.good()) return;
    m_requests = requests;
    m_spare = spare;
}

template class MPersistentClass<GZeldarProvider, GProvider, ClassID::GZeldarProvider>;
