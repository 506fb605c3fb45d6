#pragma once
#include "platform/ui/WinUser.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

// The one worker thread that runs a printer service of the services library
// (alignment, cleaning, self test, calibration) while the user-interface
// thread goes on. It works on its own copies of the printer and port names,
// so a rebuild of the printer list meanwhile frees nothing it reads.
class CServiceWorker {
public:
    static constexpr std::chrono::milliseconds kStopDeadline {10000};

    explicit CServiceWorker(std::chrono::milliseconds stopDeadline = kStopDeadline) : m_stopDeadline(stopDeadline) { }
    ~CServiceWorker();
    CServiceWorker(const CServiceWorker&) = delete;
    CServiceWorker& operator=(const CServiceWorker&) = delete;

    // Runs the service of the button (4009, 4010, 4011 or 4013) for the
    // printer, its dialogs owned by the window. 1 when the worker started; 0
    // while the previous service still runs.
    int Start(int buttonId, const std::string& printer, const std::string& port, HWND owner);
    bool Running() const { return m_state && !m_state->done.load(); }
    // Ends a running service by ending its dialogs (each sequence ends when
    // its dialog does) and joins the worker. No thread is terminated: a
    // worker still running at the deadline is let go and ends on its own,
    // owning everything it touches.
    void Stop();

private:
    // Shared by the worker and this object; the worker keeps it alive.
    struct State {
        std::atomic<bool> done {false};
        std::atomic<DWORD> threadId {0};
    };

    std::chrono::milliseconds m_stopDeadline;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The worker's body: loads the services library from the program's folder,
// calls the button's entry by name with (printer, port, 0, owner) and frees
// the library. Always 1.
int ServiceWorkerThread(int buttonId, const std::string& printer, const std::string& port, HWND owner);
