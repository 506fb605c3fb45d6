#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kv::test {

// A program run as a child process whose standard output is read line by
// line; it inherits the environment (and so the state root). The destructor
// ends a child still running.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& arguments);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Reads until a line holding the text arrives, at most `limit`; the
    // lines read so far stay in Lines().
    bool WaitForLine(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30));
    // Waits for the child to end, at most `limit`: its exit status, -1 when
    // it did not end (it is then killed).
    int Wait(std::chrono::seconds limit = std::chrono::seconds(30));
    // Asks the child to end (SIGTERM) and waits for it as Wait does.
    int Terminate(std::chrono::seconds limit = std::chrono::seconds(30));
    const std::vector<std::string>& Lines() const { return m_lines; }
    std::string Output() const;
    // The output with what the child has written so far, without waiting.
    std::string OutputNow();

private:
    bool ReadSome(int timeoutMs);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

}  // namespace kv::test
