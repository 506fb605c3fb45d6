#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv::test {

// Forks `count` children at once; child i runs body(i) and exits 0 when it
// answers true. Answers true when every child was started and exited 0.
bool runInChildren(int count, const std::function<bool(int index)>& body);

// Runs body in one forked child and waits for it; true when it exited 0.
bool runInChild(const std::function<bool()>& body);

// Reports a number from a child to its parent.
using ReportFunction = std::function<void(uint64_t)>;

// Runs body in a forked child and kills it with SIGKILL `lifetime` after its
// first report (unless it ended before; a child that reports nothing within
// ten seconds is killed then), so that a slow start does not eat the time.
// The child hands numbers to the parent through the function it is given;
// each is sent at once, so the answer holds every number reported before the
// child died, in order. `finished` tells whether the child ended on its own.
std::vector<uint64_t> runAndKill(const std::function<void(const ReportFunction& report)>& body,
    std::chrono::microseconds lifetime, bool* finished = nullptr);

}  // namespace kv::test
