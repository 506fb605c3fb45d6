/*
 * Runs test code in forked children, so that a crash or a kill strikes a copy of the process and
 * not the test runner. Results come back in two ways: as an exit status, or as numbers sent
 * through a pipe while the child works. The kill tests build on the pipe, because what was written
 * to it stays readable after the child has died. The functions that fork also reap their children
 * before they return.
 */
#include "tests/support/ChildProcesses.h"

#include <csignal>
#include <filesystem>
#include <random>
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
            // _exit skips the exit handlers and the flushing of buffers that the child inherited
            // from the test runner.
            _exit(passed ? 0 : 1);
        }
        if (pid < 0)
            ok = false;
        else
            children.push_back(pid);
    }
    // Children already started are waited for even after a failed fork or a failed sibling, so
    // none is left as a zombie.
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

std::vector<uint32_t> runUntilKilled(
    const std::function<void(const Reporter& report)>& body, std::chrono::microseconds delay, size_t reports)
{
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        try {
            body([&](uint32_t number) {
                // Four bytes go through a pipe at once, so a kill never splits a number.
                [[maybe_unused]] ssize_t n = write(channel[1], &number, sizeof number);
            });
        } catch (...) { }
        _exit(0);
    }
    // The parent has to give up its own write end, or the reads below would never see the end of
    // the pipe once the child is gone.
    close(channel[1]);
    std::vector<uint32_t> reported;
    if (pid < 0) {
        close(channel[0]);
        return reported;
    }
    // The delay counts from the first report, so that a slow start on a busy
    // machine does not end the child before it did anything.
    uint32_t number = 0;
    // Each read blocks until a report arrives. It comes up short when the child ends early, and
    // then the delay is skipped.
    while (reported.size() < reports && read(channel[0], &number, sizeof number) == sizeof number)
        reported.push_back(number);
    if (reported.size() >= reports) std::this_thread::sleep_for(delay);
    // The child has not been reaped yet, so its ID cannot have passed to another process, even if
    // it has already ended.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Collects the reports made during the delay, up to the end of the pipe.
    while (read(channel[0], &number, sizeof number) == sizeof number)
        reported.push_back(number);
    close(channel[0]);
    return reported;
}

std::vector<uint32_t> killAtRandom(uint32_t rounds, const std::function<void(uint32_t, const Reporter&)>& step,
    const std::function<void(const std::vector<uint32_t>& stored)>& check)
{
    constexpr uint32_t kNumbersPerRound = 1000;
    std::vector<uint32_t> stored;
    for (uint32_t round = 0; round < rounds; ++round) {
        // Seeding with the round number makes the delay, 0 to 19999 microseconds, the same in
        // every run.
        std::mt19937 random(round);
        const std::chrono::microseconds delay(random() % 20000);
        const std::vector<uint32_t> reported = runUntilKilled(
            [&](const Reporter& report) {
                // Round 2 covers 2000 to 2999. Numbers lost to a kill are not tried again, so the
                // stored list may have gaps between rounds.
                for (uint32_t i = round * kNumbersPerRound; i < (round + 1) * kNumbersPerRound; ++i)
                    step(i, report);
            },
            delay);
        stored.insert(stored.end(), reported.begin(), reported.end());
        check(stored);
    }
    return stored;
}

int endedProcessId()
{
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

std::vector<std::string> filesNamed(const std::string& directory, const std::string& part)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a directory that cannot be opened gives an empty list instead of an
    // exception. The order of the names is not defined.
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        std::string name = entry.path().filename().string();
        if (name.find(part) != std::string::npos) names.push_back(name);
    }
    return names;
}

}  // namespace kv::test
