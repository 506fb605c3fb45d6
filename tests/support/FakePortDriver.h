#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// A port driver of the test's own behind the device "\\.\NAME" of the current
// state root: it answers the port-device protocol (platform/ports/PortDevice.h)
// on every connection with what its handler says, on a thread of its own.
// Unlike the printer simulator it can pace a reply's bytes or hold a reply
// back, as a slow or stuck printer would. Stopped by the destructor; every
// wait of its thread ends within a few milliseconds of that.
class FakePortDriver {
public:
    struct Request {
        uint8_t op = 0;  // PortDeviceOp
        uint32_t code = 0;
        uint32_t capacity = 0;
        std::vector<uint8_t> input;
    };
    struct Reply {
        bool success = true;
        std::vector<uint8_t> output;          // cut to the request's capacity
        std::chrono::milliseconds delay {0};  // before the first byte goes out
        std::chrono::milliseconds gap {0};    // between one byte and the next
    };
    using Handler = std::function<Reply(const Request&)>;

    FakePortDriver(const std::string& device, Handler handler);
    ~FakePortDriver();
    FakePortDriver(const FakePortDriver&) = delete;
    FakePortDriver& operator=(const FakePortDriver&) = delete;

    // False when the device socket could not be made.
    bool Running() const { return m_listener >= 0; }
    // Connections accepted so far.
    int Connections() const { return m_connections; }
    // Replies that went out (or found their connection gone) so far.
    int Replies() const { return m_replies; }
    // Waits up to five seconds until count replies went out; false when they did not.
    bool AwaitReplies(int count) const;

private:
    void Serve();
    bool ServeOne(int fd);
    bool Pause(std::chrono::milliseconds time) const;

    std::filesystem::path m_path;
    Handler m_handler;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};  // a pipe whose write end stops the thread at once
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::atomic<int> m_replies {0};
    std::thread m_thread;
};

}  // namespace kv::test
