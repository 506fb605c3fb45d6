#include "toolbox/app/CServiceWorker.h"

#include "platform/modules/Modules.h"
#include "platform/threads/Thread.h"
#include "toolbox/app/CToolboxApp.h"

#include <chrono>

namespace {

using ServiceEntry = int (*)(const char*, const char*, int, HWND);

const char* entryName(int buttonId)
{
    switch (buttonId) {
    case 4009:
        return "AlignPenService";
    case 4010:
        return "CleanPenService";
    case 4013:
        return "CalibrateColor";
    case 4011:
        return "PrintSelfTest";
    default:
        return nullptr;
    }
}

constexpr DWORD kStopStepMs = 20;

}  // namespace

CServiceWorker::~CServiceWorker() { Stop(); }

int CServiceWorker::Start(int buttonId, const std::string& printer, const std::string& port, HWND owner)
{
    if (Running()) return 0;
    if (m_thread.joinable()) m_thread.join();
    auto state = std::make_shared<State>();
    m_state = state;
    m_thread = std::thread([state, buttonId, printer, port, owner] {
        state->threadId = GetCurrentThreadId();
        ServiceWorkerThread(buttonId, printer, port, owner);
        state->done = true;
    });
    return 1;
}

void CServiceWorker::Stop()
{
    // A quit message ends the modal loop of the open dialog and of every one
    // after it on that thread, so the sequence ends at its next step.
    auto deadline = std::chrono::steady_clock::now() + m_stopDeadline;
    while (Running() && std::chrono::steady_clock::now() < deadline) {
        if (DWORD id = m_state->threadId.load()) PostThreadMessageA(id, WM_QUIT, 1, 0);
        // An ending dialog still sends to its owner on this thread: those
        // messages are handled here, the posted ones stay queued.
        MSG pending;
        PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(kStopStepMs);
    }
    if (!m_thread.joinable()) return;
    // A dialog that never closed keeps its worker: it holds its own state
    // and names, and Running() goes on answering from that state.
    if (Running())
        m_thread.detach();
    else
        m_thread.join();
}

int ServiceWorkerThread(int buttonId, const std::string& printer, const std::string& port, HWND owner)
{
    char path[MAX_PATH];
    if (!CToolboxApp::GetServicesLibraryPath(path, sizeof path)) return 1;
    HMODULE services = LoadLibraryA(path);
    if (!services) return 1;
    const char* name = entryName(buttonId);
    auto entry = name ? reinterpret_cast<ServiceEntry>(GetProcAddress(services, name)) : nullptr;
    if (entry) entry(printer.c_str(), port.c_str(), 0, owner);
    FreeLibrary(services);
    return 1;
}
