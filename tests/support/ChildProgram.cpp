/*
 * Starts a program with its standard output and standard error joined in one pipe, and cuts what
 * arrives into lines. ReadSome is the one place that takes data from the pipe; the waiting methods
 * call it in short slices and check their deadline in between. Nothing is read in the background,
 * so the output grows only while one of these methods runs. A process ID or descriptor of -1 means
 * that there is nothing left to wait for or to read.
 */
#include "tests/support/ChildProgram.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

ChildProgram::ChildProgram(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    // Close-on-exec removes both original ends from the new program, while the copies made by dup2
    // stay open as its output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; 127 is also what a shell answers for a command it cannot
        // find.
        _exit(127);
    }
    close(pipeEnds[1]);
    m_out = pipeEnds[0];
}

ChildProgram::~ChildProgram()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
}

bool ChildProgram::ReadSome(int timeoutMs)
{
    if (m_out < 0) return false;
    pollfd p {m_out, POLLIN, 0};
    // True means that the pipe is still open, not that data came: a timeout also ends here.
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[4096];
    ssize_t n = read(m_out, buffer, sizeof buffer);
    if (n <= 0) {
        close(m_out);
        m_out = -1;
        return false;
    }
    m_pending.append(buffer, static_cast<size_t>(n));
    // After "ab\ncd" the line "ab" is stored and "cd" waits for the rest of its line.
    for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        m_lines.push_back(m_pending.substr(0, end));
        m_pending.erase(0, end + 1);
    }
    return true;
}

bool ChildProgram::WaitForLine(const std::string& text, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Starts at zero in each call, so a line read by an earlier call is found at once.
    size_t checked = 0;
    for (;;) {
        for (; checked < m_lines.size(); ++checked)
            if (m_lines[checked].find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() > deadline || !ReadSome(50)) break;
    }
    for (; checked < m_lines.size(); ++checked)
        if (m_lines[checked].find(text) != std::string::npos) return true;
    return false;
}

int ChildProgram::Wait(std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0) {
        // Reading while waiting keeps the pipe from filling up, which would block the child in a
        // write and stop it from ending.
        ReadSome(50);
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // A reaped ID may be reused by the system, so the destructor must not signal it.
            m_pid = -1;
            while (ReadSome(0)) {
                if (m_out < 0) break;
                pollfd p {m_out, POLLIN, 0};
                if (poll(&p, 1, 0) <= 0) break;
            }
            // A child ended by a signal gives 128 plus its number, so SIGTERM (15) gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return -1;
        }
    }
    return -1;
}

int ChildProgram::Terminate(std::chrono::seconds limit)
{
    if (m_pid > 0) kill(m_pid, SIGTERM);
    return Wait(limit);
}

std::string ChildProgram::OutputNow()
{
    while (m_out >= 0) {
        pollfd p {m_out, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !ReadSome(0)) break;
    }
    return Output();
}

std::string ChildProgram::Output() const
{
    std::string all;
    for (const auto& line : m_lines)
        all += line + "\n";
    return all + m_pending;
}

}  // namespace kv::test
