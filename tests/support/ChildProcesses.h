#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {

// Forks `count` children at once; child i runs body(i) and exits 0 when it
// answers true. Answers true when every child was started and exited 0.
bool runInChildren(int count, const std::function<bool(int index)>& body);

// Runs body in one forked child and waits for it; true when it exited 0.
bool runInChild(const std::function<bool()>& body);

// Runs body in a forked child and kills it with SIGKILL `delay` after its
// `reports`-th report (its first by default), unless it ended first; the
// child is reaped before this returns. The child tells what it has done
// through `report(number)`, called for example after each committed write:
// the numbers it reported before it died are answered, in order. Counting
// several reports puts the kill a few writes into the child's work even
// where each write is slow.
using Reporter = std::function<void(uint32_t)>;
std::vector<uint32_t> runUntilKilled(
    const std::function<void(const Reporter& report)>& body, std::chrono::microseconds delay, size_t reports = 1);

// A kill test: in each of `rounds` rounds a forked child calls
// step(number, report) for 1000 numbers of its own (round * 1000 on), and is
// killed at a random point (0 to 20 ms after its first report, drawn from
// the round, so every run kills at the same points); then check(stored)
// runs here with everything reported in all rounds so far. Answers that.
std::vector<uint32_t> killAtRandom(uint32_t rounds, const std::function<void(uint32_t, const Reporter&)>& step,
    const std::function<void(const std::vector<uint32_t>& stored)>& check);

// The ID of a process that has ended and been reaped, as a killed writer's.
int endedProcessId();

// The names of the files in `directory` whose name holds `part`.
std::vector<std::string> filesNamed(const std::string& directory, const std::string& part);

}  // namespace kv::test
