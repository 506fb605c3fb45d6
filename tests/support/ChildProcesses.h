#pragma once
#include <chrono>
#include <cstddef>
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
// `reports`-th report (or when it has not got that far in ten seconds),
// unless it ended before; counting from the child's progress rather than
// from its start keeps a slow start or a loaded machine from eating the
// time. The child hands numbers to the parent through the function it is
// given; each is sent at once, so the answer holds every number reported
// before the child died, in order. `finished` tells whether the child ended
// on its own.
std::vector<uint64_t> runAndKill(const std::function<void(const ReportFunction& report)>& body, size_t reports,
    std::chrono::microseconds lifetime, bool* finished = nullptr);

}  // namespace kv::test
