#pragma once
#include "platform/kvcommon/CSList.h"
#include "platform/ui/WinUser.h"
#include "toolbox/app/ToolboxCommandLine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CPrinterStatus;
class CServiceWorker;
class CProductInfoDialog;
class CRetailerDialog;
class CStatusPage;
class CToolboxResources;
class CTrayIcon;
struct PrinterPortInfo;

// The toolbox's single application object: the printer list and the current
// printer, the hidden main window that receives every message addressed to
// the toolbox (tray notifications, second starts, training cards, system
// notices), the tray icon and menu, the resources with the property sheet,
// and the status thread.
//
// Threads: everything runs on the user-interface thread but the status
// thread (StatusThread.h), which reads the flags below and, holding the
// printer-list semaphore, works on the current printer's status object.
class CToolboxApp {
public:
    static constexpr UINT kTrapMessage = WM_USER + 6;
    static constexpr UINT kTrayMessage = WM_USER + 29;
    static constexpr UINT kSecondStartMessage = WM_USER + 34;
    static constexpr UINT kInfraredMessage = WM_USER + 67;
    static constexpr UINT kShowHelpMessage = WM_USER + 800;
    static constexpr const char* kWindowClass = "KVTBOX_WndClass";
    static constexpr const char* kWindowTitle = "KVTBOX";

    // Makes the object on the first call; later calls answer the same one.
    static CToolboxApp* Instance(
        HINSTANCE instance, HINSTANCE previous, const ToolboxCommandLine& commandLine, int show);
    // The object, null when none exists.
    static CToolboxApp* Instance();
    // Deletes the object: the status thread is stopped and joined first.
    static void DeleteInstance();

    // 1 when the message loop is to run, 0 when the program ends at once.
    int Run();
    // 1 when the loop's message was consumed.
    int PreTranslateMessage(MSG* message);
    void ExitInstance();
    void SaveSettings();

    // The trap table: which tickets have a registered trap window.
    void SetTrapRegistered(uint32_t ticket, uint32_t value);
    uint32_t IsTrapRegistered(uint32_t ticket) const;
    void EnablePages(BOOL enable);
    // Rebuilds the printer list, the status objects and the list boxes; the
    // caller holds the printer-list semaphore. Without printers the toolbox
    // closes.
    int RefreshPrinterList();
    // Whether the bus lists other printers than the list holds.
    int PrinterListChanged();
    // Starts the status system once and connects every status object; the
    // caller holds the printer-list semaphore.
    void StartStatus();
    // 1 when shared or network printers need the inter-bus manager too.
    int WantFullStatusSystem();
    // The product information box, modal over the owner.
    void ShowProductInfo(HWND owner);
    void ShowHelpOnce();

    // The program's folder with the module names the system derives its files from.
    static bool GetResourceLibraryPath(char* buffer, size_t size);
    static bool GetServicesLibraryPath(char* buffer, size_t size);

    // The printer list.
    uint32_t PrinterCount() const { return m_printerCount; }
    PrinterPortInfo* Printer(uint32_t index);
    int CurrentPrinter() const { return m_currentPrinter; }
    void SetCurrentPrinter(int index) { m_currentPrinter = index; }
    // Whether the pages' printer lists show the printer: with the capability
    // record's status-on-network-only flag, printers on local ports are left
    // out of them.
    bool IsPrinterListed(uint32_t index);
    // The printer itself when it is listed, else the first listed printer
    // (the one a page's list shows selected); the printer itself when none
    // is listed.
    int ListedPrinter(int index);
    int AnyPrinterListed() const { return m_anyPrinterListed; }
    void SetAnyPrinterListed() { m_anyPrinterListed = 1; }

    // The printer-list semaphore, taken on the user-interface thread while
    // messages sent by the status thread are still handled.
    bool WaitForPrinterList(DWORD milliseconds);
    // The same for the status thread, which handles no messages.
    bool TakePrinterList(DWORD milliseconds);
    void ReleasePrinterList();

    // Flags the status thread reads.
    bool Quit() const { return m_quit; }
    void SetQuit() { m_quit = 1; }
    bool PrinterListChangePending() const { return m_printerListChanged; }
    void ClearPrinterListChange() { m_printerListChanged = 0; }
    bool RefreshRequested() const { return m_refreshRequested; }
    void RequestRefresh() { m_refreshRequested = 1; }
    void ClearRefreshRequest() { m_refreshRequested = 0; }
    bool PrintersConnected() const { return m_printersConnected; }
    bool StatusSystemStarted() const { return m_statusSystemStarted; }
    bool Bidirectional() const { return m_bidirectional != 0; }
    // "Enable Bi-di" as the alert settings saved it.
    void SetBidirectional(int on) { m_bidirectional = on; }
    DWORD IdleTimeout() const { return m_idleTimeout; }
    DWORD LastActivity() const { return m_lastActivity; }
    void TouchActivity();
    bool IdleExit() const { return m_idleExit; }
    int SystemVersion() const { return m_systemVersion; }

    HWND MainWindow() const { return m_mainWindow; }
    HWND Sheet() const;
    CToolboxResources* Resources() const { return m_resources.get(); }
    CStatusPage* StatusPage() const;
    CTrayIcon* TrayIcon() const { return m_trayIcon.get(); }
    // The one worker that runs a printer service (services page).
    CServiceWorker& ServiceWorker() { return *m_serviceWorker; }
    HBITMAP PrinterPicture() const { return m_printerPicture; }
    HBITMAP Logo() const { return m_logo; }
    // The printer family's name in the caption format.
    std::string FamilyCaption() const;
    const ToolboxCommandLine& CommandLine() const { return m_commandLine; }
    // The retailer dialog of the first start while it is open; null otherwise.
    HWND FirstRunDialog() const;

    static LRESULT ToolboxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    CToolboxApp(HINSTANCE instance, const ToolboxCommandLine& commandLine);
    ~CToolboxApp();
    CToolboxApp(const CToolboxApp&) = delete;
    CToolboxApp& operator=(const CToolboxApp&) = delete;

    int OnCreate(HWND window);
    void OnClose();
    void OnWinIniChange(const char* section);
    void OnTrainingCard(WPARAM action);
    void OnCommand(int command);
    void OnTrayNotify(LPARAM mouseMessage);
    void OnSecondStart(WPARAM portAtom, LPARAM printerAtom);
    void OnInfraredStatus(WPARAM wParam, LPARAM lParam);
    void LoadStartSettings(int& x, int& y);
    void BuildPrinterList();
    void FreePrinterList();
    void OpenSheet();
    void ShowTrayMenu();
    void AddDebugHelpMenu();
    // Offers the retailer choice of ink ordering, modeless, unless one is
    // stored; the welcome help follows when the dialog goes (or at once).
    void ShowFirstRunDialog();
    int FilterSheetMessage(MSG* message);
    int OfferToTrapWindows(MSG* message);

    int m_anyPrinterListed = 0;
    std::unique_ptr<CToolboxResources> m_resources;
    HBRUSH m_buttonFaceBrush = nullptr;
    CSList m_printers;
    std::vector<std::pair<uint32_t, uint32_t>> m_trapTable;  // {ticket, registered}, a pair per printer
    ToolboxCommandLine m_commandLine;
    std::atomic<int> m_quit {0};
    std::atomic<int> m_printerListChanged {0};
    std::atomic<int> m_refreshRequested {0};
    DWORD m_idleTimeout = 60000;           // "Time Out", ms
    std::atomic<int> m_bidirectional {1};  // "Enable Bi-di"
    std::atomic<DWORD> m_lastActivity;
    std::atomic<int> m_idleExit;
    HINSTANCE m_instance;
    HBITMAP m_printerPicture = nullptr;
    HBITMAP m_logo = nullptr;        // 2757
    HBITMAP m_secondLogo = nullptr;  // 2751
    HWND m_mainWindow = nullptr;
    std::unique_ptr<CTrayIcon> m_trayIcon;
    std::unique_ptr<CServiceWorker> m_serviceWorker;
    HMENU m_trayMenu = nullptr;
    std::unique_ptr<CProductInfoDialog> m_productInfo;  // made on first use
    std::unique_ptr<CRetailerDialog> m_firstRunDialog;
    std::atomic<int> m_currentPrinter {0};
    std::atomic<int> m_statusSystemStarted {0};
    HANDLE m_statusThread = nullptr;
    HANDLE m_printerListSemaphore = nullptr;
    std::atomic<uint32_t> m_printerCount {0};
    std::atomic<int> m_printersConnected {0};
    int m_systemVersion;
    mutable std::mutex m_trapTableLock;  // the status thread registers, the user-interface thread asks
};

// The help file in the program's folder, "KVTBOX.hlp", with ">second" (the
// help system's secondary window) when asked; answers the length, 0 when the
// program's path cannot be read.
int GetHelpFilePath(char* buffer, size_t size, bool secondaryWindow);

// The running marker's handle of this process (WinMain.cpp); null when none.
HWND& RunningMarker();
