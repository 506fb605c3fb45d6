#include "tests/support/ChildProcesses.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv::test {

bool runInChildren(int count, const std::function<bool(int index)>& body)
{
    bool ok = true;
    std::vector<pid_t> children;
    for (int i = 0; i < count && ok; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // An exception must not carry the child back into the test runner.
            bool passed = false;
            try {
                passed = body(i);
            } catch (...) { }
            _exit(passed ? 0 : 1);
        }
        if (pid < 0)
            ok = false;
        else
            children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        const bool exitedCleanly = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ok = ok && exitedCleanly;
    }
    return ok;
}

bool runInChild(const std::function<bool()>& body)
{
    return runInChildren(1, [&body](int) { return body(); });
}

std::vector<uint64_t> runAndKill(const std::function<void(const ReportFunction& report)>& body, size_t reports,
    std::chrono::microseconds lifetime, bool* finished)
{
    std::vector<uint64_t> received;
    if (finished != nullptr) *finished = false;
    int channel[2];
    if (pipe(channel) != 0) return received;
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const ReportFunction report = [&channel](uint64_t value) {
            if (write(channel[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) _exit(2);
        };
        try {
            body(report);
        } catch (...) { }
        _exit(0);
    }
    close(channel[1]);
    if (pid < 0) {
        close(channel[0]);
        return received;
    }
    const auto readReport = [&channel, &received] {
        uint64_t value = 0;
        for (;;) {
            const ssize_t n = read(channel[0], &value, sizeof value);
            if (n < 0 && errno == EINTR) continue;
            if (n != static_cast<ssize_t>(sizeof value)) return false;
            received.push_back(value);
            return true;
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool reached = reports == 0;
    while (!reached) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd next {channel[0], POLLIN, 0};
        const int ready = poll(&next, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (!readReport()) break;
        reached = received.size() >= reports;
    }
    if (reached) std::this_thread::sleep_for(lifetime);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (finished != nullptr) *finished = WIFEXITED(status);
    while (readReport()) { }
    close(channel[0]);
    return received;
}

}  // namespace kv::test
