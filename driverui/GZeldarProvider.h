#pragma once
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/ui/WinUser.h"

#include <cstdint>

// The provider of device query contexts that learn a networked printer's
// installed options from the Zeldar agent: a program of its own that owns a
// hidden window of class "kvzeldar" and answers the registered message
// "KVZELDAR_CLIENT_REQUEST" by writing the answers into the printer's data.
// The agent is reached with a bounded wait (the host setting ZELDAR_TIMEOUT
// in milliseconds, default 30000): one that does not answer in time counts
// as absent. The window and the message are learnt on first use and kept.
class GZeldarProvider final : public MPersistentClass<GZeldarProvider, GProvider, ClassID::GZeldarProvider> {
public:
    static constexpr uint32_t kDeviceQueries = 0x10000;
    // The name the library registers the provider under.
    static constexpr const char* kRegisteredName = "KVZELDAR 1.0";

    GZeldarProvider() = default;
    // Both descriptor lists; the agent's window and message too.
    GZeldarProvider(const GZeldarProvider& other) = default;
    // Same class, window and message, and equivalent lists.
    bool isEquivalent(const MPersistentObject* other) const override;
    // A new GZeldarQuery for the driver (the context), the caller's.
    [[nodiscard]] GDeviceQuery* createContext(
        GHostContext* context, const RWCString& registeredName, uint32_t flags, void* argument) override;
    uint32_t capabilities() const override { return kDeviceQueries; }

    // 0 unless the flags are exactly the device queries; then 1 when the
    // agent is known or can be found.
    int connect(uint32_t flags);
    int isConnected() const { return m_window != nullptr && m_message != 0 ? 1 : 0; }
    // Registers the message and finds the agent's window (of a process of
    // this user): 1 when both are had.
    int findAgent();
    // Ask the agent to update its data for the printer (lParam 6) or to
    // publish its answers (lParam 1): 1 when it answered 0 in time.
    int askUpdate();
    int askRead();
    // Writes each request descriptor with a value as a REG_BINARY value
    // under HKLM "Software\Korvane\KV Zeldar\KvrdbObjects": 1 when all were
    // written.
    int writeRequests();

    MPersistentComposite& requests() { return m_requests; }
    MPersistentComposite& spareRequests() { return m_spare; }
    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int ask(LPARAM request);

    HWND m_window = nullptr;
    UINT m_message = 0;
    MPersistentComposite m_requests;
    MPersistentComposite m_spare;
};

extern template class MPersistentClass<GZeldarProvider, GProvider, ClassID::GZeldarProvider>;
