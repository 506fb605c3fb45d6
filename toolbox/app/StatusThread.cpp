/*
 * Runs the background loop that keeps printer status current and closes the main window after an
 * idle period when the app is set to do so. Each pass of RunPasses sleeps, deals with a pending
 * list change, connects the printers if needed and then hands the current one to
 * WorkOnCurrentPrinter. Status objects are used there only under the printer-list semaphore. The
 * pending flag is asked again before many steps, because it can be set while a pass is running.
 */
#include "toolbox/app/StatusThread.h"

#include "platform/kvcommon/CSSystem.h"
#include "platform/resources/Resources.h"
#include "platform/threads/Thread.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace {

constexpr DWORD kListWaitMs = 5000;
constexpr DWORD kTickWaitMs = 200;

std::atomic<DWORD> g_tick {kStatusTickMs};
// Counts passes cut short by a pending list change as well as full ones.
std::atomic<uint64_t> g_passes {0};

// The current printer's share of a pass; the caller holds the printer-list
// semaphore.
void WorkOnCurrentPrinter(CToolboxApp& app, CStatusPage& page, CPrinterStatus& status)
{
    Bus* bus = Bus::Instance();
    // With a file port or without a ticket there is nothing to poll, so only the status text is
    // shown.
    if (status.PortType() == ePort_FILE || !status.Ticket()) {
        page.SetStatusLine(status.GetStatusText().c_str());
        return;
    }
    status.AdvanceDividers();
    if (!app.PrinterListChangePending() && app.RefreshRequested()) {
        HWND reconnect = GetDlgItem(page.GetWindow(), CStatusPage::kReconnect);
        EnableWindow(reconnect, FALSE);
        SetDlgItemTextA(
            status.PageWindow(), CStatusPage::kStatusLine, LoadToolboxString(toolbox_strings::kConnecting).c_str());
        status.Disconnect();
        status.Connect();
        EnableWindow(reconnect, TRUE);
        // Cleared last, so the request stays pending for as long as the reconnect runs.
        app.ClearRefreshRequest();
    }
    if (!app.PrinterListChangePending() && status.PollDue() && app.IsTrapRegistered(status.Ticket()))
        status.CountPoll(bus ? bus->PollForTraps(status.Ticket()) : 0);
    if (!app.PrinterListChangePending() && status.ActivityDue()) status.CheckJobActivity();
    if (!app.PrinterListChangePending() && status.RefreshDue() && !status.AlertPending() &&
        !status.DisconnectWhenIdle())
        status.Refresh();
    if (!app.PrinterListChangePending() && status.DisplayDue()) status.RequestDisplay(true);
    status.CheckIdleDisconnect();
    // A busy printer or a pending alert counts as activity, which holds off the idle exit.
    if (!app.PrinterListChangePending() && app.IdleExit() && (status.Busy() || status.AlertPending()))
        app.TouchActivity();
}

void RunPasses(CToolboxApp& app)
{
    while (!app.Quit()) {
        Sleep(g_tick);
        // Quit can be set during the sleep, so it is asked again before any work.
        if (app.Quit()) break;
        // On the 9x family this thread refreshes the list and clears the flag itself; elsewhere
        // the flag stays set and the pass ends at the check further down.
        if (app.PrinterListChangePending()) {
            if (app.SystemVersion() == kCSOs9x && app.TakePrinterList(kListWaitMs)) {
                app.RefreshPrinterList();
                app.ReleasePrinterList();
            }
            if (app.SystemVersion() == kCSOs9x) app.ClearPrinterListChange();
        }
        if (!app.PrinterListChangePending() && !app.PrintersConnected() && app.TakePrinterList(kListWaitMs)) {
            app.StartStatus();
            app.ReleasePrinterList();
        }
        if (app.PrinterListChangePending()) {
            ++g_passes;
            continue;
        }
        // What the idle exit needs is read while the semaphore keeps the
        // status object alive.
        bool current = false, alertPending = false, inkOrdering = false;
        // If the semaphore is not free within 200 ms the printer is left for the next pass;
        // current then stays false, which also rules out an idle exit in this one.
        if (app.Bidirectional() && app.TakePrinterList(kTickWaitMs)) {
            CStatusPage* page = app.StatusPage();
            if (CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr) {
                WorkOnCurrentPrinter(app, *page, *status);
                current = true;
                alertPending = status->AlertPending();
                inkOrdering = status->InkOrderingOpen();
            }
            app.ReleasePrinterList();
        }
        if (!app.PrinterListChangePending() && app.IdleExit() && current && !alertPending && !inkOrdering &&
            GetTickCount() - app.LastActivity() > app.IdleTimeout()) {
            app.SetQuit();
            // SendMessage waits for the window to handle the close. The semaphore was released
            // above, so a handler that needs it does not deadlock with this thread.
            SendMessageA(app.MainWindow(), WM_CLOSE, 0, 0);
        }
        ++g_passes;
    }
}

}  // namespace

void SetStatusTick(DWORD milliseconds) { g_tick = milliseconds; }

DWORD StatusTick() { return g_tick; }

uint64_t StatusPasses() { return g_passes; }

DWORD StatusThread(LPVOID)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (!app) return 1;
    // An exception leaving a thread procedure would end the whole process. Catching it here ends
    // only the status loop, which is not restarted.
    try {
        RunPasses(*app);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kvtbox: the status thread stopped: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "kvtbox: the status thread stopped\n");
    }
    return 1;
}

// The bus is started once: after a success the flag skips it, after a failure a later call tries
// again. The pages are disabled while the printers connect. The connected mark is set whatever the
// single connections achieve, so RunPasses does not come back here on the next pass.
void CToolboxApp::StartStatus()
{
    Bus* bus = Bus::Instance();
    if (m_bidirectional && !m_statusSystemStarted && bus)
        m_statusSystemStarted = WantFullStatusSystem() ? bus->StartStatusSystem() : bus->StartBusMan();
    EnablePages(FALSE);
    if (CStatusPage* page = StatusPage())
        for (const auto& status : page->StatusObjects())
            status->Connect();
    m_printersConnected = 1;
    EnablePages(TRUE);
}

// One shared printer, or one status object on an SNMP or LShared port, is enough for the full
// system. The first printer's bus-manager-only feature is tested before that and overrules it;
// without a first printer the answer is 0, and StartStatus starts only the bus manager.
int CToolboxApp::WantFullStatusSystem()
{
    PrinterPortInfo* first = Printer(0);
    if (!first) return 0;
    if (ReadCapabilityRecord(first->RealName).FeatureFlags() & CapabilityRecord::kFeatureBusManagerOnly) return 0;
    for (uint32_t index = 0; index < m_printerCount; ++index)
        if (PrinterPortInfo* entry = Printer(index); entry && entry->Shared) return 1;
    if (CStatusPage* page = StatusPage())
        for (const auto& status : page->StatusObjects())
            if (status->PortType() == ePort_SNMP || status->PortType() == ePort_LShared) return 1;
    return 0;
}
