#pragma once
#include <functional>

namespace kv::test {

// Forks `count` children at once; child i runs body(i) and exits 0 when it
// answers true. Answers true when every child was started and exited 0.
bool runInChildren(int count, const std::function<bool(int index)>& body);

// Runs body in one forked child and waits for it; true when it exited 0.
bool runInChild(const std::function<bool()>& body);

}  // namespace kv::test
