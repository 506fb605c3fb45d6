#pragma once
#include "platform/rpc/Rpc.h"
#include "toolbox/bus/BusApi.h"
#include "toolbox/bus/queue/CBusMan.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CBusRequest;

// The inter-bus manager: the RPC server through which the buses of other
// machines reach this one, and the queue of this bus's own calls to them. The
// queue has one worker per machine called, so the calls to one machine leave
// one at a time and in the order they were queued, and a machine that does
// not answer holds up no other; its requests are shared with the remote
// mechanisms that perform them, as the bus manager's are.
//
// It also keeps which machines stopped answering. After a call that a machine
// did not answer, the calls to it are skipped (they fail at once) but for one
// every kRetryInterval, until one is answered; a machine silent for
// kExpiryTime loses the trap registrations it holds here.
class KVBUS_LOCAL CInterBusMan {
public:
    static constexpr unsigned kMaxCalls = 20;                     // calls of other machines served at once
    static constexpr CBusClock::Duration kRetryInterval {30000};  // between the tries of a silent machine
    static constexpr CBusClock::Duration kExpiryTime {120000};    // silence that ends a machine's registrations

    struct StartParameters {
        uint32_t protocols = 0;             // ItbProtocol bits to register
        uint32_t preferred = 1;             // the preferred protocol bit; kept, nothing reads it
        uint32_t timeout = 0;               // the time-out setting; kept, nothing reads it
        std::string address;                // where the server listens, a name or dotted address
        uint16_t port = 0;                  // and on which port, also that of the buses called; 0 takes a free one
        RPC_PROCEDURE procedure = nullptr;  // serves the inter-bus interface
    };

    explicit CInterBusMan(CBusClock& clock = CBusClock::Steady());
    ~CInterBusMan();  // stops
    CInterBusMan(const CInterBusMan&) = delete;
    CInterBusMan& operator=(const CInterBusMan&) = delete;

    // The process's manager, made (not started) on first use with the clock.
    static CInterBusMan& Instance(CBusClock& clock = CBusClock::Steady());
    static void DeleteInstance();

    // Starts the queue; registers the protocol sequences of the mask, then
    // the interface, and serves calls on a server thread. 1 when the server
    // listens on at least one protocol sequence (also when it did already);
    // else 0, with the queue running all the same, so that this bus can call
    // others while it cannot be called, on the port of the parameters.
    [[nodiscard]] int Start(const StartParameters& parameters);
    // Stops listening and waits for the calls being served, which end within
    // their deadlines; then stops the queue, cancelling what it holds. 1.
    int Stop();

    // As CBusMan::Submit: queues a copy and waits for it.
    [[nodiscard]] int Submit(CBusRequest& request);
    // Queues a copy behind the others and returns; 1 when it was queued.
    [[nodiscard]] int Post(CBusRequest& request);
    size_t QueueCount() const;

    bool IsRunning() const;
    // The protocol bits that registered; 0 when not running.
    uint32_t RegisteredProtocols() const;
    StartParameters Parameters() const;
    // The port the buses of other machines are called on, as the settings
    // give it; empty when they leave it to the system (0), and then the port
    // this process's server listens on, as in a test on one host.
    std::string CallPort() const;

    // Whether a call to the host may go out now: it is not known silent, or
    // its next try is due (which this answer takes).
    bool MayCall(const std::string& host);
    // The outcome of a call that went out: answered or not.
    void Answered(const std::string& host);
    void Unanswered(const std::string& host);
    // Whether the host has answered nothing for kExpiryTime.
    bool Expired(const std::string& host) const;

private:
    static uint32_t Register(const StartParameters& parameters);

    // A machine that did not answer: since when, and when it is tried again.
    struct Silence {
        CBusClock::Duration since;
        CBusClock::Duration nextTry;
    };

    CBusClock& m_clock;
    CBusMan m_queue;
    mutable std::mutex m_lock;  // guards the fields below
    std::thread m_server;
    StartParameters m_parameters;
    uint32_t m_registered = 0;
    std::map<std::string, Silence> m_silent;  // by host, upper case
    std::atomic<bool> m_stopping {false};
};

// The protocol mask of the inter-bus settings: "itb_ip_tcp" non-zero sets the
// TCP bit, "itb_nb_nb" non-zero the NetBIOS bit unless the system's RPC
// runtime is version 4.71 with a build above 2900. A runtime whose version
// cannot be read excludes nothing.
uint32_t ItbProtocolMask(uint16_t ipTcp, uint16_t nbNb);
