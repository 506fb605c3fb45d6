#pragma once
#include "toolbox/bus/pml/RemoteBusRecord.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// The bus of another machine, in this process: the process's RPC server on
// an address and a free port, serving the inter-bus interface. Every input it
// receives is kept as it came; a bus request is answered with what the
// test's answer makes of the record (by default result 1), anything else with
// no output. One at a time per process.
class FakeBus {
public:
    using Answer = std::function<void(RemoteBusRecord& record)>;

    // port: where it listens; "0" takes a free one.
    explicit FakeBus(const char* address, Answer answer = {}, const char* port = "0");
    ~FakeBus();
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    bool Running() const { return m_running; }
    // The inputs received, whole, in order, with the caller's address.
    struct Received {
        std::vector<uint8_t> input;
        std::string caller;
    };
    std::vector<Received> Inputs() const;
    // The bus requests received, in order.
    std::vector<RemoteBusRecord> Records() const;

private:
    static void Serve(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength);

    Answer m_answer;
    mutable std::mutex m_lock;
    std::vector<Received> m_inputs;
    bool m_running = false;
    std::thread m_listener;
};

}  // namespace kv::test
