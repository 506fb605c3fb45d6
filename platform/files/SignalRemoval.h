#pragma once
#include <csignal>
#include <filesystem>

namespace kv::platform {

// Files and folders that SIGINT, SIGTERM or SIGHUP remove before they end the
// process: an unfinished output's temporary, a job's spool folder. The
// handler is installed while anything is guarded (a signal that was ignored
// stays ignored) and then lets the signal do what it did before. A folder
// goes with the files in it (a spool folder holds no folders); the handler
// uses only calls that are safe in a signal handler.
enum class SignalRemoval {
    eFile,
    eFolder
};

// The slot now guarding `path`, or -1 when the name is too long or every
// slot is taken (what it names is then left to the next run's sweep).
int guardOnSignal(const std::filesystem::path& path, SignalRemoval kind);
// Stops guarding the slot (-1: nothing).
void releaseSignalGuard(int slot);

// Blocks the guarded signals in this thread for the object's life, so that
// a signal between the making of a file and its guard cannot leave it.
class GuardedSignalsBlocked {
public:
    GuardedSignalsBlocked();
    ~GuardedSignalsBlocked();
    GuardedSignalsBlocked(const GuardedSignalsBlocked&) = delete;
    GuardedSignalsBlocked& operator=(const GuardedSignalsBlocked&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace kv::platform
