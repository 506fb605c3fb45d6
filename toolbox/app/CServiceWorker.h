#pragma once
#include "platform/ui/WinUser.h"

#include <atomic>
#include <string>
#include <thread>

// The one worker thread that runs a printer service of the services library
// (alignment, cleaning, self test, calibration) while the user-interface
// thread goes on. It works on its own copies of the printer and port names,
// so a rebuild of the printer list meanwhile frees nothing it reads.
class CServiceWorker {
public:
    CServiceWorker() = default;
    ~CServiceWorker();
    CServiceWorker(const CServiceWorker&) = delete;
    CServiceWorker& operator=(const CServiceWorker&) = delete;

    // Runs the service of the button (4009, 4010, 4011 or 4013) for the
    // printer, its dialogs owned by the window. 1 when the worker started; 0
    // while the previous service still runs.
    int Start(int buttonId, const std::string& printer, const std::string& port, HWND owner);
    bool Running() const { return !m_done.load(); }
    // Ends a running service by ending its dialogs (each sequence ends when
    // its dialog does) and joins the worker. No thread is terminated.
    void Stop();

private:
    std::thread m_thread;
    std::atomic<bool> m_done {true};
    std::atomic<DWORD> m_threadId {0};
};

// The worker's body: loads the services library from the program's folder,
// calls the button's entry by name with (printer, port, 0, owner) and frees
// the library. Always 1.
int ServiceWorkerThread(int buttonId, const std::string& printer, const std::string& port, HWND owner);
