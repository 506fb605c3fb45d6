#pragma once
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GProvider.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/ui/WinUser.h"

#include <cstdint>
#include <mutex>

// The provider of device query contexts that learn a networked printer's
// installed options from the Zeldar agent: a program of its own that owns a
// hidden window of class "kvzeldar" and answers the registered message
// "KVZELDAR_CLIENT_REQUEST" by writing the answers into the printer's data.
// The agent is reached with a bounded wait (the host setting ZELDAR_TIMEOUT
// in milliseconds, default 30000): one that does not answer in time counts
// as absent. The window and the message are learnt on first use and kept.
// The provider the library registers is one for the whole process, asked
// from any thread: the window and the message are read and changed under
// the provider's own lock, never held across a message to the agent.
class GZeldarProvider final : public MPersistentClass<GZeldarProvider, GProvider, ClassID::GZeldarProvider> {
public:
    static constexpr uint32_t kDeviceQueries = 0x10000;
    // The name the library registers the provider under.
    static constexpr const char* kRegisteredName = "KVZELDAR 1.0";

    GZeldarProvider() = default;
    // Both descriptor lists; the agent's window and message too.
    GZeldarProvider(const GZeldarProvider& other);
    GZeldarProvider& operator=(const GZeldarProvider&) = delete;
    // Same class, window and message, and equivalent lists.
    bool isEquivalent(const MPersistentObject* other) const override;
    // A new GZeldarQuery for the driver (the context), the caller's.
    [[nodiscard]] GDeviceQuery* createContext(
        GHostContext* context, const RWCString& registeredName, uint32_t flags, void* argument) override;
    uint32_t capabilities() const override { return kDeviceQueries; }

    // 0 unless the flags are exactly the device queries; then 1 when the
    // agent is known or can be found.
    int connect(uint32_t flags);
    int isConnected() const { return agent().known() ? 1 : 0; }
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

    // The agent's window and message as last learnt.
    struct Agent {
        HWND window = nullptr;
        UINT message = 0;
        bool known() const { return window != nullptr && message != 0; }
    };
    Agent agent() const;
    void setAgent(const Agent& agent);
    int ask(LPARAM request);

    mutable std::mutex m_agentLock;
    HWND m_window = nullptr;
    UINT m_message = 0;
    MPersistentComposite m_requests;
    MPersistentComposite m_spare;
};

extern template class MPersistentClass<GZeldarProvider, GProvider, ClassID::GZeldarProvider>;

// The provider's class registration with the collectable factory (class ID
// and the name "GZeldarProvider"), which library start-up makes and unload
// removes, made and removed on demand. Adding a registered class changes
// nothing; removing an absent one neither.
void AddZeldarProviderToFactory();
void RemoveZeldarProviderFromFactory();

// One provider restored from a stored object, the caller's: null for a stored
// nil, or when the stream holds another class (the stream then fails).
RWvistream& operator>>(RWvistream& stream, GZeldarProvider*& provider);
RWFile& operator>>(RWFile& file, GZeldarProvider*& provider);
