/*
 * Keeps one printer's bus ticket, connection and latest status records, and decides when to poll,
 * refresh or drop the connection. A ticket comes first, then the connection, then the trap
 * registration; Disconnect undoes them in reverse. Refresh chooses its query from the capability
 * record, so without a successful LoadCapabilities it has no feature to ask for. Query results are
 * gathered in local records and published under m_lock, which the readers take as well. The idle
 * check relies on the power mode in the pen record, whether a query or SetInfraredStatus put it
 * there.
 */
#include "toolbox/app/CPrinterStatus.h"

#include "platform/kvcommon/CSString.h"
#include "platform/spooler/Winspool.h"
#include "platform/threads/Thread.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kIdleDisconnectMs = 30000;
constexpr int kFailedPollsBeforeRefresh = 10;
constexpr int kRefreshTicks = 600;
constexpr size_t kJobNameLength = 39;

// Window handles carry only 32 significant bits even in 64-bit Windows, so the cast loses nothing.
uint32_t windowNumber(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

Bus* bus() { return Bus::Instance(); }

}  // namespace

// The port type is looked up only here and stays 0 without a bus or an entry. The idle time counts
// from construction until activity is first seen.
CPrinterStatus::CPrinterStatus(PrinterPortInfo* entry) : m_entry(entry), m_lastActivity(GetTickCount())
{
    if (Bus* b = bus(); b && entry) m_portType = b->GetPrinterPortType(entry->FriendlyName, entry->PortName);
}

CPrinterStatus::~CPrinterStatus() { Destroy(); }

int CPrinterStatus::LoadCapabilities()
{
    if (!m_entry || !IsValidPortInfo(m_entry)) return 0;
    m_capabilities = ReadCapabilityRecord(m_entry->RealName);
    m_trayIcons = ReadTrayIconTable(m_entry->RealName);
    return 1;
}

bool CPrinterStatus::Connected() const
{
    // A connection that found a different model counts too, so it is queried and later
    // disconnected like the other.
    return m_connectResult == CONNECT_OK || m_connectResult == CONNECT_OK_DIFFERENT_MODEL;
}

bool CPrinterStatus::EnsureTicket()
{
    if (m_ticket) return true;
    Bus* b = bus();
    if (!b || !m_entry) return false;
    uint32_t ticket = b->GetTicket(m_entry);
    uint32_t none = 0;
    // Another thread may have taken one meanwhile; the second is dropped.
    if (ticket && !m_ticket.compare_exchange_strong(none, ticket)) b->ClearTicket(ticket);
    // Tests the member, not the local ticket: a thread that lost the exchange still succeeds with
    // the winner's ticket.
    return m_ticket != 0;
}

int CPrinterStatus::Connect()
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (m_portType == ePort_FILE) {
        if (m_onDisplay) {
            HideFeatureControls();
            ShowNotAvailable(m_pageWindow);
        }
    } else {
        EnsureTicket();
        if (app && app->StatusSystemStarted() && m_ticket && m_entry) {
            DiscoverInfo info {};
            m_connectResult =
                bus()->Connect(m_ticket, &info, m_entry->FriendlyName, m_entry->PortName, m_entry->RealName);
            if (Connected()) {
                // The result is kept here for the idle check and in the application, where
                // Disconnect looks to see whether a trap must be unregistered.
                m_trapResult = bus()->EnableTrap(m_ticket, windowNumber(m_trapWindow), kTrapMessage, nullptr,
                    kTrapClassHeadEvent, nullptr, nullptr, nullptr);
                app->SetTrapRegistered(m_ticket, m_trapResult);
            }
        }
        // Runs after a failed connection too: Refresh then gets no answer and switches the page to
        // its not-available state.
        if (m_onDisplay) {
            Refresh();
            HasLocalJobs();
        }
    }
    RequestDisplay(false);
    return 1;
}

void CPrinterStatus::Disconnect()
{
    CToolboxApp* app = CToolboxApp::Instance();
    Bus* b = bus();
    uint32_t ticket = m_ticket;
    if (!ticket || !b || !app) return;
    if (app->IsTrapRegistered(ticket)) {
        b->DisableTrap(
            ticket, windowNumber(m_trapWindow), kTrapMessage, nullptr, kTrapClassHeadEvent, nullptr, nullptr, nullptr);
        app->SetTrapRegistered(ticket, 0);
    }
    m_trapResult = 0;
    // Connected reads m_connectResult, so this test must come before the reset below, or the bus
    // would never be told to disconnect.
    if (Connected()) b->Disconnect(ticket);
    m_connectResult = 0;
    b->ClearTicket(ticket);
    m_ticket = 0;
}

void CPrinterStatus::Destroy()
{
    // Must come first: unregistering the trap names the trap window, which is destroyed further
    // down.
    Disconnect();
    for (HBITMAP* bitmap : {&m_cartridgeBitmaps[0], &m_cartridgeBitmaps[1], &m_cartridgeBitmaps[2],
             &m_cartridgeBitmaps[3], &m_levelBitmaps[0], &m_levelBitmaps[1], &m_penBitmap, &m_batteryBitmap}) {
        if (*bitmap) DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    m_entry = nullptr;
    // Windows lets only the thread that created a window destroy it.
    if (m_trapWindow && IsWindow(m_trapWindow)) DestroyWindow(m_trapWindow);
    m_trapWindow = nullptr;
}

int CPrinterStatus::QueryPrinter(uint16_t queryId, void* buffer, uint32_t size)
{
    Bus* b = bus();
    if (!b || !Connected()) return 0;
    return b->QueryPrinter(m_ticket, queryId, 0, buffer, size);
}

int CPrinterStatus::SetValue(uint16_t writeId, const void* value, uint32_t size)
{
    if (!EnsureTicket()) return 0;
    return bus()->SetValue(m_ticket, writeId, value, size);
}

void CPrinterStatus::RespondToEvent()
{
    if (m_event.Disposition != kDispositionAskUser || !bus() || !EnsureTicket()) return;
    // The bus is handed a copy, so nothing done to that buffer changes m_event.
    EventRecord answer = m_event;
    bus()->RespondToEvent(m_ticket, &answer, sizeof answer);
}

int CPrinterStatus::Refresh()
{
    // Infrared ports leave before the records are replaced, so the pen data written by
    // SetInfraredStatus is not zeroed.
    if (m_portType == ePort_FILE || m_portType == ePort_LocalIR) return 1;
    status_records::HardwareInfo hardware {};
    status_records::SupplyInfo2 supply {};
    status_records::SupplyLevels levels {};
    status_records::OnePenPrinterInfo pen {};
    // Becomes nonzero only through a feature query. A printer that answers the model query but has
    // no feature bit is therefore shown as not available.
    int result = 0;
    bool penPictures = false;
    if (bus() && Connected() && QueryPrinter(status_records::kQueryPrintModel, hardware.data(), hardware.size())) {
        switch (FeatureBit()) {
        case CapabilityRecord::kStatusCartridges:
            result = QueryPrinter(status_records::kQuerySupplies, supply.data(), supply.size());
            if (result) m_supplyValid = true;
            break;
        case CapabilityRecord::kStatusSupplyLevels:
            result = QueryPrinter(status_records::kQuerySupplyLevels, levels.data(), levels.size());
            if (result) m_supplyLevelsValid = true;
            break;
        case CapabilityRecord::kStatusOnePen:
            result = QueryPrinter(status_records::kQueryOnePen, pen.data(), pen.size());
            // Set whatever the query answered, so the pen and battery pictures are redrawn after a
            // failure as well.
            penPictures = true;
            break;
        default:
            break;
        }
    }
    {
        // The lock covers only the copying, so readers never wait for a bus call. Records not
        // queried this time, or whose query was not made, are replaced by zeros.
        std::lock_guard guard(m_lock);
        m_hardware = hardware;
        m_supply = supply;
        m_supplyLevels = levels;
        m_pen = pen;
    }
    m_statusValid = result != 0;
    if (result) {
        if (FeatureBit() == CapabilityRecord::kStatusCartridges && m_repaint)
            for (int id = 975; id <= 978; ++id)
                InvalidateControl(id);
        if (FeatureBit() == CapabilityRecord::kStatusSupplyLevels) {
            InvalidateControl(1606);
            InvalidateControl(1607);
        }
        ShowFeatureControls();
    }
    if (penPictures) {
        InvalidateControl(1620);
        InvalidateControl(1625);
    }
    if (!result) {
        HideFeatureControls();
        ShowNotAvailable(m_pageWindow);
    }
    return result;
}

int CPrinterStatus::HasLocalJobs()
{
    // Cleared first, so every early return and a failed GetPrinterA leave no jobs reported.
    m_localJobs = false;
    if (!m_entry) return 0;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(m_entry->FriendlyName, &printer, nullptr)) return 0;
    DWORD needed = 0;
    // This call is expected to fail; it only yields the size needed for the second one.
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    // At least one whole structure, so the memcpy below stays inside the buffer even if a smaller
    // size was reported.
    std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(PRINTER_INFO_2A)));
    if (needed && GetPrinterA(printer, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
        PRINTER_INFO_2A info;
        std::memcpy(&info, buffer.data(), sizeof info);
        m_localJobs = info.cJobs != 0;
    }
    ClosePrinter(printer);
    return m_localJobs;
}

// FILE and infrared ports do not count as local, so AdvanceDividers gives them the slower pace of
// network ports.
bool CPrinterStatus::IsLocalPort() const
{
    return m_portType == ePort_LocalLPT || m_portType == ePort_LocalCOM || m_portType == ePort_LocalUSB ||
        m_portType == ePort_Dot4;
}

int CPrinterStatus::CheckJobActivity()
{
    bool busy = false;
    if (IsLocalPort()) {
        busy = HasLocalJobs();
    } else if (m_portType == ePort_SNMP || m_portType == ePort_LShared) {
        status_records::PrintEngineInfo engine {};
        // A failed query counts as not busy, as does a port type that neither branch covers.
        busy = QueryPrinter(status_records::kQueryBusy, engine.data(), engine.size()) && status_records::IsBusy(engine);
    }
    m_busy = busy;
    return busy;
}

void CPrinterStatus::CheckIdleDisconnect()
{
    if (!DisconnectWhenIdle()) return;
    if (CheckJobActivity()) {
        m_lastActivity = GetTickCount();
        return;
    }
    // Unsigned subtraction survives the wrap of GetTickCount: from 0xFFFFFF00 to 0x7600 gives
    // 0x7700, or 30464 ms, which is over the limit.
    if (m_trapResult && GetTickCount() - m_lastActivity > kIdleDisconnectMs) Disconnect();
}

void CPrinterStatus::CheckOwnJob()
{
    // Stays true when the query fails, so an unknown job is treated as the user's.
    m_ownJob = true;
    status_records::PrintEngineInfo engine {};
    if (!QueryPrinter(status_records::kQueryCurrentJob, engine.data(), engine.size())) return;
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    m_ownJob = JobBelongsToUser(status_records::CurrentJob(engine), page ? page->JobOwnerTag() : std::string());
}

bool CPrinterStatus::JobBelongsToUser(const std::string& jobName, const std::string& tag)
{
    std::string job = jobName;
    // Drops the opening quote and the last character: a five-character "ABC" with its quotes gives
    // ABC, and a lone quote gives an empty name.
    if (!job.empty() && job.front() == '"') job = job.substr(1, job.size() >= 2 ? job.size() - 2 : 0);
    // Cut after unquoting, so the quotes do not use up any of the 39 characters.
    job = job.substr(0, kJobNameLength);
    if (job.empty() || CSiStrcmpi(job.c_str(), "NO JOB") == 0 || CSiStrcmpi(job.c_str(), "unnamed") == 0) return false;
    if (job.size() <= CStatusPage::kJobTagStart) return false;
    std::string rest = job.substr(CStatusPage::kJobTagStart);
    if (tag.empty() || rest.size() <= 1) return true;
    // The remainder's last character is not compared; a longer tag that
    // begins with the rest still matches.
    size_t compared = rest.size() - 1;
    // With a rest of abcd three characters count: the tag abcx matches, while ab is too short.
    return tag.size() >= compared && tag.compare(0, compared, rest, 0, compared) == 0;
}

int CPrinterStatus::PowerModeBit1() const
{
    std::lock_guard guard(m_lock);
    return (status_records::PowerMode(m_pen) & 0x1) != 0;
}

int CPrinterStatus::DisconnectWhenIdle() const
{
    std::lock_guard guard(m_lock);
    return (status_records::PowerMode(m_pen) & 0x2) != 0;
}

// Answers a single bit even if the record has several; the order of the list decides, cartridges
// first. 0 means there is no feature to query.
uint32_t CPrinterStatus::FeatureBit() const
{
    uint32_t features = m_capabilities.StatusFeatures();
    for (uint32_t bit :
        {CapabilityRecord::kStatusCartridges, CapabilityRecord::kStatusSupplyLevels, CapabilityRecord::kStatusOnePen})
        if (features & bit) return bit;
    return 0;
}

void CPrinterStatus::AdvanceDividers()
{
    bool local = IsLocalPort();
    auto advance = [](int& divider, int limit) {
        if (++divider >= limit) divider = 0;
    };
    // With a limit of 1 the divider returns to 0 on every tick, so local ports are polled each
    // time and others once in 20 ticks.
    advance(m_pollDivider, local ? 1 : 20);
    advance(m_activityDivider, local ? 2 : 20);
    advance(m_displayDivider, 2);
    advance(m_refreshDivider, kRefreshTicks);
}

void CPrinterStatus::CountPoll(int result)
{
    if (result == 1) {
        m_failedPolls = 0;
        return;
    }
    // The count is not reset here, so from the tenth failure on each further one makes the refresh
    // due again, until a poll answers exactly 1.
    if (++m_failedPolls >= kFailedPollsBeforeRefresh) m_refreshDivider = 0;
}

std::string CPrinterStatus::AlertText() const
{
    std::lock_guard guard(m_lock);
    return m_alertText;
}

std::string CPrinterStatus::PrintModel() const
{
    std::lock_guard guard(m_lock);
    return status_records::PrintModel(m_hardware);
}

void CPrinterStatus::SetAlertText(const std::string& text)
{
    std::lock_guard guard(m_lock);
    m_alertText = text;
}

void CPrinterStatus::SetInfraredStatus(uint32_t position, uint32_t power)
{
    // The first match wins: 0xFF gives C, 0xF1 gives R, 0x01 gives U and 0x02 gives 0.
    char letter = (position & 0x0F) == 0x0F ? 'C' : (position & 0xF0) == 0xF0 ? 'R' : (position & 0x1) ? 'U' : 0;
    uint32_t flags = 0;
    // In each pair the first bit takes precedence, so 0x300 sets only 0x2, the flag
    // DisconnectWhenIdle tests.
    if (power & 0x100)
        flags |= 0x2;
    else if (power & 0x200)
        flags |= 0x1;
    if (power & 0x400)
        flags |= 0x4;
    else if (power & 0x800)
        flags |= 0x8;
    // Held to the end, because the power mode is read, extended and written back; a Refresh or
    // reader in between would see or lose half the change.
    std::lock_guard guard(m_lock);
    status_records::SetPenLetter(m_pen, letter);
    // The low byte counts as a level only with this bit: 0x4164 stores level 100 and adds flags
    // 0x12.
    if (power & 0x4000) {
        flags |= 0x10;
        status_records::SetBatteryLevel(m_pen, static_cast<int32_t>(power & 0xFF));
    }
    status_records::SetPowerMode(m_pen, status_records::PowerMode(m_pen) | flags);
}
