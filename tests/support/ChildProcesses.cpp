#include "tests/support/ChildProcesses.h"

#include <sys/wait.h>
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

}  // namespace kv::test
