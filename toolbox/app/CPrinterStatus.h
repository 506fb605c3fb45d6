#pragma once
#include "platform/ui/WinUser.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/StatusRecords.h"
#include "toolbox/bus/BusRecords.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CStatusPage;

// The toolbox's view of one listed printer: it owns the printer's ticket on
// the status bus, connects it and registers its hidden trap window, runs the
// status queries the display needs and keeps their records, holds the
// printer's current event, and turns events into the status line, the tray
// icon and tip, the alert card and the beep. The status thread paces it
// through the dividers.
//
// Threads: connecting, refreshing and the dividers belong to the status
// thread while it holds the printer-list semaphore; traps, the event record
// and the drawing belong to the user-interface thread. Flags both read are
// atomic; the records and the alert text are copied under a lock.
class CPrinterStatus {
public:
    static constexpr UINT kTrapMessage = WM_USER + 6;
    // Posted to the trap window: show the state (wParam 1: the tray icon too).
    static constexpr UINT kDisplayMessage = WM_USER + 7;
    static constexpr uint32_t kTrapClassHeadEvent = 1;

    // entry: the application's list entry, borrowed for the object's life.
    explicit CPrinterStatus(PrinterPortInfo* entry);
    ~CPrinterStatus();
    CPrinterStatus(const CPrinterStatus&) = delete;
    CPrinterStatus& operator=(const CPrinterStatus&) = delete;

    // Capability record and tray icons of the entry's real name; 0 when the
    // entry is not a whole, tagged port-list entry.
    int LoadCapabilities();
    // Connects through the bus (once the status system runs) and registers
    // the trap window, refreshes when on display, and puts the status text on
    // the status line. 1.
    int Connect();
    // Unregisters the trap window, disconnects and drops the ticket.
    void Disconnect();
    // Disconnects and frees the pictures and the trap window.
    void Destroy();

    // The bus's answer for a connected printer; 0 without a call otherwise.
    // size must be the query's result size.
    int QueryPrinter(uint16_t queryId, void* buffer, uint32_t size);
    // Takes a ticket first when there is none; no connection needed.
    int SetValue(uint16_t writeId, const void* value, uint32_t size);
    // Hands the current event back to the bus when it waits for the user's
    // answer (disposition 3); sends nothing otherwise.
    void RespondToEvent();
    // Reads the model and the printer's feature query; answers the new status
    // valid flag. Printers on FILE and infrared ports answer 1 unchanged.
    int Refresh();
    // Whether the printer's spooler queue holds a job.
    int HasLocalJobs();
    // Sets and answers the busy flag: queued jobs on local ports, query 133
    // on network and shared ports.
    int CheckJobActivity();
    // A printer that asks for it (power mode bit 0x2) is disconnected after
    // 30000 ms idle.
    void CheckIdleDisconnect();
    // Whether the printer's current job is the user's (query 120).
    void CheckOwnJob();

    int HasCartridges() const { return FeatureBit() == CapabilityRecord::kStatusCartridges; }
    int PowerModeBit1() const;
    int DisconnectWhenIdle() const;

    // Traps and alerts, on the user-interface thread.
    static INT_PTR StatusDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static CPrinterStatus* FromTrapWindow(HWND window);
    int OnTrap(uint32_t trapClass);
    void ReadCurrentEvent();
    // The alert filter; a shown alert opens its card and beeps with "AudioAlert".
    void ShowAlert(uint32_t code);
    void OpenAlertCard(bool alreadyOpen);
    void ReshowAlertCard();

    // Texts, icon and pictures, for the status thread and the status page.
    std::string GetStatusText() const;
    // alertAnimation: the next alert frame; else steady: the steady icon;
    // else the next busy frame.
    void UpdateTrayIcon(bool alertAnimation, bool steady);
    int ShowNotAvailable(HWND window);
    void ShowFeatureControls();
    void HideFeatureControls();
    int DrawCartridge(const DRAWITEMSTRUCT* item, int cartridge);
    int DrawSupplyLevel(const DRAWITEMSTRUCT* item, int which);
    int DrawPenType(const DRAWITEMSTRUCT* item);
    int DrawBatteryLevel(const DRAWITEMSTRUCT* item);
    void UpdatePowerText();
    // An infrared printer's position and power as its port reports them,
    // written into the pen record as query 143 would; bits are only added.
    void SetInfraredStatus(uint32_t position, uint32_t power);
    // The real name with its last seven characters overwritten by "Toolbox".
    std::string NameTip() const;
    // A name shorter than seven characters keeps its first (length - 7, at
    // least 0) characters: only "Toolbox" is left.
    static std::string NameTipOf(const std::string& realName);
    // Whether the job name the printer reports (quoted or not) is the
    // user's, given the user's job tag: never an empty, "NO JOB" or
    // "unnamed" job or one without a ninth character; always with an empty
    // tag or a remainder of one character; else when the remainder without
    // its last character begins the tag.
    static bool JobBelongsToUser(const std::string& jobName, const std::string& tag);

    // The status thread's pacing: every tick advances the dividers, and the
    // work of a divider runs on the ticks where it is 0.
    void AdvanceDividers();
    bool PollDue() const { return m_pollDivider == 0; }
    bool ActivityDue() const { return m_activityDivider == 0; }
    bool DisplayDue() const { return m_displayDivider == 0; }
    bool RefreshDue() const { return m_refreshDivider == 0; }
    // Has the user-interface thread put the state on the status line (and,
    // with `tray`, the tray icon): the alert text while an alert is pending,
    // else the status text. The text is chosen there, where traps change the
    // state, so that one chosen before a trap never lands after it. Without
    // a trap window the line is set at once.
    void RequestDisplay(bool tray);
    // Counts a poll's result; ten failures in a row make the refresh due now.
    void CountPoll(int result);
    int FailedPolls() const { return m_failedPolls; }

    PrinterPortInfo* PortEntry() const { return m_entry; }
    uint32_t PortType() const { return m_portType; }
    bool IsLocalPort() const;
    uint32_t Ticket() const { return m_ticket; }
    uint32_t ConnectResult() const { return m_connectResult; }
    uint32_t TrapResult() const { return m_trapResult; }
    HWND TrapWindow() const { return m_trapWindow; }
    void SetPageWindow(HWND window) { m_pageWindow = window; }
    HWND PageWindow() const { return m_pageWindow; }
    void SetOnDisplay(bool on) { m_onDisplay = on; }
    bool OnDisplay() const { return m_onDisplay; }
    bool AlertPending() const { return m_alertPending; }
    bool AlertCardOpen() const { return m_alertCard; }
    void ClearAlertCard() { m_alertCard = false; }
    std::string AlertText() const;
    bool StatusValid() const { return m_statusValid; }
    bool Busy() const { return m_busy; }
    bool OwnJob() const { return m_ownJob; }
    bool InkOrderingOpen() const { return m_inkOrderingOpen; }
    // Set while the retailer dialog of ink ordering is open: no idle exit then.
    void SetInkOrderingOpen(bool open) { m_inkOrderingOpen = open; }
    uint16_t AlertTopic() const { return m_alertTopic; }
    const EventRecord& CurrentEvent() const { return m_event; }
    // The model text of the last query 110.
    std::string PrintModel() const;
    const CapabilityRecord& Capabilities() const { return m_capabilities; }

private:
    uint32_t FeatureBit() const;
    bool Connected() const;
    bool EnsureTicket();
    void RaiseAlert(uint32_t code);
    void RaiseAlertText(int stringId, uint16_t topic);
    void NoEvent();
    void PauseReason();
    void MediaLoadAlert();
    void CartridgeChangeAlert();
    void SetAlertText(const std::string& text);
    void ShowState(bool tray);
    void SetStatusLine(const std::string& text);
    void SetTrayTip(const std::string& text);
    void InvalidateControl(int id);
    void ShowControls(bool show);  // the feature's controls
    int DrawPicture(HBITMAP& kept, HMODULE module, int bitmapId, const DRAWITEMSTRUCT* item);

    const bool m_repaint = true;  // a successful refresh invalidates the cartridge pictures
    mutable std::mutex m_lock;    // guards the alert text and the query records
    std::string m_alertText;
    std::atomic<uint32_t> m_ticket {0};
    HWND m_pageWindow = nullptr;
    HWND m_trapWindow = nullptr;
    status_records::SupplyInfo2 m_supply {};
    status_records::HardwareInfo m_hardware {};
    std::atomic<bool> m_onDisplay {false};
    std::atomic<uint32_t> m_connectResult {0};
    std::atomic<uint32_t> m_trapResult {0};
    std::atomic<bool> m_localJobs {false};
    std::atomic<bool> m_alertPending {false};
    std::atomic<bool> m_busy {false};
    std::atomic<bool> m_statusValid {true};
    status_records::SupplyLevels m_supplyLevels {};
    int m_failedPolls = 0;
    status_records::OnePenPrinterInfo m_pen {};
    std::atomic<bool> m_alertCard {false};
    int m_refreshDivider = 0, m_displayDivider = 0, m_pollDivider = 0, m_activityDivider = 0;
    std::atomic<bool> m_inkOrderingOpen {false};
    CapabilityRecord m_capabilities;
    TrayIconTable m_trayIcons;
    PrinterPortInfo* m_entry;
    std::atomic<bool> m_supplyValid {false};
    std::atomic<bool> m_supplyLevelsValid {false};
    HBITMAP m_cartridgeBitmaps[4] = {};
    HBITMAP m_levelBitmaps[2] = {};
    HBITMAP m_penBitmap = nullptr;
    HBITMAP m_batteryBitmap = nullptr;
    uint32_t m_portType = 0;
    EventRecord m_event {};
    status_records::PrintEngineInfo m_engine {};
    std::atomic<bool> m_ownJob {false};
    uint16_t m_alertTopic = 0;
    std::atomic<uint32_t> m_lastActivity;
};
