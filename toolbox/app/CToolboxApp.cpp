/*
 * Runs the toolbox application: one hidden main window, whose messages ToolboxWndProc hands to the
 * single CToolboxApp object, a property sheet with the pages, a tray icon and a status thread. Run
 * builds the printer list and the trap table before it creates the window, because WM_CREATE leads
 * to OnCreate, which needs them to make the sheet and start the thread. The printer list is shared
 * with that thread and guarded by a semaphore, the trap table by a lock. OnClose only starts the
 * shutdown; ExitInstance saves the settings, and the destructor waits for the thread before it
 * releases what the thread uses.
 */
#include "toolbox/app/CToolboxApp.h"

#include "platform/dc/DeviceContext.h"
#include "platform/host/CommandLine.h"
#include "platform/ini/Profile.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSString.h"
#include "platform/kvcommon/CSSystem.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "platform/threads/Sync.h"
#include "platform/threads/Thread.h"
#include "platform/ui/Prsht.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CProductInfoDialog.h"
#include "toolbox/app/CRetailerDialog.h"
#include "toolbox/app/CStoreDialog.h"
#include "toolbox/app/CInfoPage.h"
#include "toolbox/app/CServiceWorker.h"
#include "toolbox/app/CServicesPage.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CTrayIcon.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/InkOrdering.h"
#include "toolbox/app/ResourceLookups.h"
#include "toolbox/app/StatusThread.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/services/CToolboxCap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Set once the constructor has returned, so Instance() without arguments gives null while the
// object is being built.
std::atomic<CToolboxApp*> g_app {nullptr};

constexpr UINT kAppIcon = 2646;
constexpr UINT kLogoBitmap = 2757;
constexpr UINT kSecondLogoBitmap = 2751;
constexpr UINT kCommandProductInfo = 1302;
constexpr UINT kCommandOpen = 1303;
constexpr UINT kCommandClose = 1305;
constexpr UINT kCommandShowAlert = 1307;
constexpr UINT kSystemProductInfo = 2900;
constexpr UINT kFirstRunHelpTopic = 701;
constexpr UINT kFamilyNameItem = 29;
constexpr DWORD kDefaultPosition = 100;
constexpr DWORD kWinIniWaitMs = 10000;
constexpr DWORD kPumpSliceMs = 20;
constexpr int kDebugMenuItems = 25;

// The program's folder with its separator, empty when the path is unknown.
std::string programFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    std::string folder(path, length);
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

bool folderFile(const char* name, char* buffer, size_t size)
{
    std::string path = programFolder();
    // The sum leaves out the terminator, so equality is already too long: a folder of 20
    // characters plus the 11 of KVTBRES.DLL needs a buffer of 32 bytes, and 31 is refused.
    if (path.empty() || !buffer || path.size() + std::strlen(name) >= size) return false;
    path += name;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

bool commandLineHas(const char* text) { return std::strstr(GetCommandLineA(), text) != nullptr; }

std::string trailingColonRemoved(std::string text)
{
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
}

// The atom's text, when it names one; the atom is deleted once read.
std::string takeAtom(uintptr_t value, int size)
{
    auto atom = static_cast<ATOM>(value & 0xFFFF);
    std::string text(static_cast<size_t>(size), '\0');
    // Atom 0 and an atom that can't be read both give an empty text, and neither is deleted.
    if (!atom || GlobalGetAtomNameA(atom, text.data(), size) == 0) return {};
    GlobalDeleteAtom(atom);
    // The buffer was filled with nulls to its full size; this cuts the string to the text that was
    // read, so that comparisons with other strings work.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The debug menu of help IDs: the pop-ups, the sheet's old procedure and
// whether the pop-up is open, kept as window properties of the sheet.
LRESULT SystemMenuSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static bool helpIdMenuOpen = false;
    // Read before the switch, because WM_DESTROY removes the property and the old procedure must
    // still be called with that message at the end.
    auto old = reinterpret_cast<WNDPROC>(GetPropA(window, "OLDCALLBACK"));
    switch (message) {
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HANDLE>(wParam) == GetPropA(window, "POPUPMENU0")) helpIdMenuOpen = true;
        break;
    case WM_UNINITMENUPOPUP:
        helpIdMenuOpen = false;
        break;
    case WM_SYSCOMMAND:
        if (helpIdMenuOpen) {
            CToolboxApp* app = CToolboxApp::Instance();
            CStatusPage* page = app ? app->StatusPage() : nullptr;
            if (CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr)
                status->ShowAlert(static_cast<uint32_t>(wParam));
            helpIdMenuOpen = false;
        }
        break;
    case WM_DESTROY: {
        // The pop-ups are numbered from 0 without gaps, so the first missing property ends the
        // loop. AddDebugHelpMenu has to keep the numbering that way.
        for (int number = 0;; ++number) {
            std::string name = "POPUPMENU" + std::to_string(number);
            HANDLE menu = RemovePropA(window, name.c_str());
            if (!menu) break;
            DestroyMenu(static_cast<HMENU>(menu));
        }
        RemovePropA(window, "MENUVAL");
        RemovePropA(window, "OLDCALLBACK");
        if (old) SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        break;
    }
    default:
        break;
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam)
               : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int GetHelpFilePath(char* buffer, size_t size, bool secondaryWindow)
{
    // In WinHelp's syntax the part after the '>' names the help window to open the file in. The
    // result is the path's length, or 0 when it doesn't fit or the folder is unknown.
    if (!folderFile(secondaryWindow ? "KVTBOX.hlp>second" : "KVTBOX.hlp", buffer, size)) return 0;
    return static_cast<int>(std::strlen(buffer));
}

bool CToolboxApp::GetResourceLibraryPath(char* buffer, size_t size) { return folderFile("KVTBRES.DLL", buffer, size); }

bool CToolboxApp::GetServicesLibraryPath(char* buffer, size_t size) { return folderFile("KVSVC.DLL", buffer, size); }

CToolboxApp* CToolboxApp::Instance(HINSTANCE instance, HINSTANCE, const ToolboxCommandLine& commandLine, int)
{
    if (!g_app) g_app = new CToolboxApp(instance, commandLine);
    return g_app;
}

CToolboxApp* CToolboxApp::Instance() { return g_app; }

void CToolboxApp::DeleteInstance()
{
    CToolboxApp* app = g_app;
    // The pointer is cleared after the delete, so window messages that arrive while the destructor
    // runs still find the application through Instance().
    delete app;
    g_app = nullptr;
}

CToolboxApp::CToolboxApp(HINSTANCE instance, const ToolboxCommandLine& commandLine)
    : m_commandLine(commandLine),
      m_lastActivity(GetTickCount()),
      m_idleExit(commandLine.idleExit),
      m_instance(instance),
      m_serviceWorker(std::make_unique<CServiceWorker>()),
      m_systemVersion(CSGetOSVersion())
{
    m_commandLine.atoms = 0;
    m_buttonFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    // One count, free at the start, so a single holder at a time has the printer list. A semaphore
    // has no owning thread: taking it twice on the same thread would wait for itself, and each
    // successful take needs one ReleasePrinterList.
    m_printerListSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return;
    // Starts from the member's present value, and the member changes only when the store call
    // reports success. Without a store the constructor has already returned and the defaults stay.
    DWORD timeout = m_idleTimeout;
    if (store.RetrieveOrStoreDWord("Time Out", &timeout)) m_idleTimeout = timeout;
    WORD bidirectional = 1;
    if (store.RetrieveOrStoreWord("Enable Bi-di", &bidirectional)) m_bidirectional = bidirectional;
}

CToolboxApp::~CToolboxApp()
{
    // Set before the wait below, which would otherwise not end, as the status thread leaves on
    // this flag.
    m_quit = 1;
    if (HWND firstRun = FirstRunDialog()) DestroyWindow(firstRun);
    m_firstRunDialog.reset();
    // The status thread sees the quit flag within its bounded waits; messages
    // it sends meanwhile are handled here. It ends before the tray icon and
    // pictures it updates go.
    if (m_statusThread) {
        while (WaitForSingleObject(m_statusThread, kPumpSliceMs) == WAIT_TIMEOUT) {
            MSG ignored;
            // PeekMessage delivers messages sent from other threads even though it removes nothing
            // from the queue. Without it a SendMessage from the status thread would block on this
            // thread while this thread waits for it to end.
            PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE);
        }
        CloseHandle(m_statusThread);
    }
    for (HBITMAP* bitmap : {&m_printerPicture, &m_logo, &m_secondLogo})
        if (*bitmap) DeleteObject(*bitmap);
    if (m_trayIcon) m_trayIcon->Unbind();
    m_trayIcon.reset();
    if (m_trayMenu) DestroyMenu(m_trayMenu);
    if (m_printerListSemaphore) CloseHandle(m_printerListSemaphore);
    m_resources.reset();
    // The window goes before its class, since a class can't be unregistered while a window of it
    // exists.
    if (m_mainWindow && IsWindow(m_mainWindow)) DestroyWindow(m_mainWindow);
    UnregisterClassA(kWindowClass, m_instance);
    Bus* bus = Bus::Instance();
    // The status system stops before the printer list is freed, the same order as in
    // RefreshPrinterList.
    if (m_statusSystemStarted && bus) bus->StopStatusSystem();
    FreePrinterList();
    if (m_buttonFaceBrush) DeleteObject(m_buttonFaceBrush);
    if (HWND card = FindWindowA("MS_TCARDHELP", nullptr)) PostMessageA(card, WM_CLOSE, 0, 0);
}

int CToolboxApp::Run()
{
    WNDCLASSA windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = ToolboxWndProc;
    windowClass.hInstance = m_instance;
    windowClass.hIcon = LoadIconA(m_instance, MAKEINTRESOURCEA(kAppIcon));
    windowClass.lpszMenuName = "";
    windowClass.lpszClassName = kWindowClass;
    // Clears any older error code, so that a nonzero code after a failed registration belongs to
    // that call. A failure that leaves the code at 0 is tolerated.
    SetLastError(0);
    if (!RegisterClassA(&windowClass) && GetLastError() != 0) return 0;

    BuildPrinterList();
    if (m_printerCount == 0) {
        char path[MAX_PATH];
        // m_resources is made in OnCreate and doesn't exist yet, so the resource library is loaded
        // here as plain data, just long enough to show the message.
        HMODULE resources = GetResourceLibraryPath(path, sizeof path)
            ? LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)
            : nullptr;
        if (resources) {
            std::string text = LoadModuleString(resources, toolbox_strings::kNoPrinter, 512);
            std::string caption = LoadModuleString(resources, toolbox_strings::kNoPrinterCaption, 256);
            MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
            FreeLibrary(resources);
        }
        return 0;
    }
    {
        std::lock_guard guard(m_trapTableLock);
        // One slot per printer; a ticket of 0 marks a free slot.
        m_trapTable.assign(m_printerCount, {0, 0});
    }
    int x = kDefaultPosition, y = kDefaultPosition;
    LoadStartSettings(x, y);
    // CreateWindowExA sends WM_CREATE before it returns, so OnCreate has run by the next line:
    // m_mainWindow, m_resources and the sheet are set, and the tray icon code below relies on
    // them. A failed OnCreate shows up here as a null window.
    HWND window = CreateWindowExA(0, kWindowClass, kWindowTitle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
        nullptr, nullptr, m_instance, nullptr);
    if (!window) return 0;
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);

    PrinterPortInfo* first = Printer(0);
    CapabilityRecord record = ReadCapabilityRecord(first ? first->RealName : nullptr);
    m_trayIcon = std::make_unique<CTrayIcon>();
    m_trayIcon->Bind(m_instance);
    std::string tip = FamilyCaption();
    m_trayIcon->SetCallback(m_mainWindow, kTrayMessage);
    m_trayIcon->SetTip(tip.c_str());
    HMODULE toolbox = m_resources ? m_resources->ToolboxModule() : nullptr;
    m_trayIcon->SetIcon(LoadIconA(toolbox, MAKEINTRESOURCEA(static_cast<WORD>(record.SheetIcon()))));
    return 1;
}

void CToolboxApp::BuildPrinterList()
{
    Bus* bus = Bus::Instance();
    CSListIterator iterator(m_printers);
    m_printerCount = bus ? bus->EnumPrinterPortList(m_printers, iterator) : 0;
}

void CToolboxApp::FreePrinterList()
{
    Bus* bus = Bus::Instance();
    CSListIterator iterator(m_printers);
    if (bus) bus->DestroyPrinterPortList(m_printers, iterator);
    m_printerCount = 0;
}

PrinterPortInfo* CToolboxApp::Printer(uint32_t index)
{
    // Index is zero-based. The pointer belongs to m_printers and is good only until
    // FreePrinterList, so it must not be kept across a refresh of the list.
    if (index >= m_printerCount) return nullptr;
    CSListIterator iterator(m_printers);
    return static_cast<PrinterPortInfo*>(iterator[index]);
}

void CToolboxApp::LoadStartSettings(int& x, int& y)
{
    std::string name = m_commandLine.printerName;
    LONG error = 0;
    PerToolbox store(&error);
    if (!error) {
        DWORD left = kDefaultPosition, top = kDefaultPosition;
        store.RetrieveOrStoreDWord("x", &left);
        store.RetrieveOrStoreDWord("y", &top);
        x = static_cast<int>(left);
        y = static_cast<int>(top);
        // A printer named on the command line wins over the stored one. A name that matches no
        // entry leaves the index at 0, the first printer.
        if (m_commandLine.noPrinterGiven) {
            char stored[256] = {};
            store.RetrieveStr("Current Printer", stored, sizeof stored);
            name = stored;
        }
    }
    m_currentPrinter = 0;
    for (uint32_t index = 0; !name.empty() && index < m_printerCount; ++index) {
        PrinterPortInfo* entry = Printer(index);
        if (entry && name == entry->FriendlyName) {
            m_currentPrinter = static_cast<int>(index);
            break;
        }
    }
    // The current printer is the one the pages show selected.
    m_currentPrinter = ListedPrinter(m_currentPrinter);
}

// Tells whether the pages offer this printer. The first printer's capability record decides for
// the whole list: without the network-only flag each existing entry is listed, and with it only
// entries whose port is not local parallel, serial, USB or Dot4. Without a bus the port type can't
// be asked, and the entry counts as listed.
bool CToolboxApp::IsPrinterListed(uint32_t index)
{
    PrinterPortInfo* entry = Printer(index);
    if (!entry) return false;
    PrinterPortInfo* first = Printer(0);
    CapabilityRecord record = ReadCapabilityRecord(first ? first->RealName : nullptr);
    if (!(record.FeatureFlags() & CapabilityRecord::kFeatureStatusOnNetworkOnly)) return true;
    Bus* bus = Bus::Instance();
    if (!bus) return true;
    uint32_t portType = bus->GetPrinterPortType(entry->FriendlyName, entry->PortName);
    return portType != ePort_LocalLPT && portType != ePort_LocalCOM && portType != ePort_LocalUSB &&
        portType != ePort_Dot4;
}

// Keeps an index that is listed and otherwise takes the lowest listed one: if 0 and 2 are hidden
// and 1 is listed, 2 becomes 1. When no printer is listed the index comes back unchanged, so a
// caller can't take the result as proof that the printer is listed.
int CToolboxApp::ListedPrinter(int index)
{
    if (index >= 0 && IsPrinterListed(static_cast<uint32_t>(index))) return index;
    for (uint32_t other = 0; other < m_printerCount; ++other)
        if (IsPrinterListed(other)) return static_cast<int>(other);
    return index;
}

int CToolboxApp::OnCreate(HWND window)
{
    // Stored here and not after CreateWindowExA, because the first-run dialog and the help opened
    // further down already use it.
    m_mainWindow = window;
    m_resources = std::make_unique<CToolboxResources>();
    PrinterPortInfo* first = Printer(0);
    CapabilityRecord record = ReadCapabilityRecord(first ? first->RealName : nullptr);
    HMODULE toolbox = m_resources->ToolboxModule();
    if (!m_printerPicture)
        m_printerPicture =
            LoadBitmapA(m_resources->ServicesModule(), MAKEINTRESOURCEA(static_cast<WORD>(record.PrinterPicture())));
    if (!m_logo) m_logo = LoadBitmapA(toolbox, MAKEINTRESOURCEA(kLogoBitmap));
    if (!m_secondLogo) m_secondLogo = LoadBitmapA(toolbox, MAKEINTRESOURCEA(kSecondLogoBitmap));
    m_resources->ShowSheet(record);
    HWND sheet = m_resources->Sheet();
    if (!sheet) {
        // The 0 returned here becomes -1 in ToolboxWndProc, which makes the window creation fail
        // and Run return 0.
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    SetClassLongA(sheet, GCL_HICON,
        static_cast<LONG>(reinterpret_cast<uintptr_t>(LoadIconA(m_instance, MAKEINTRESOURCEA(kAppIcon)))));
    if (HMENU system = GetSystemMenu(sheet, FALSE)) {
        InsertMenuA(system, 0, MF_BYPOSITION | MF_STRING, SC_RESTORE,
            LoadModuleString(toolbox, toolbox_strings::kRestore, 80).c_str());
        // Position 2 counts the item just inserted at 0, so Minimize lands below Restore and the
        // item that used to be first.
        InsertMenuA(system, 2, MF_BYPOSITION | MF_STRING, SC_MINIMIZE,
            LoadModuleString(toolbox, toolbox_strings::kMinimize, 80).c_str());
        AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(system, MF_STRING, kSystemProductInfo,
            LoadModuleString(toolbox, toolbox_strings::kProductInfo, 80).c_str());
    }
    if (commandLineHas("-dh")) AddDebugHelpMenu();
    if (m_commandLine.startHidden) ShowWindow(sheet, SW_HIDE);
    if (!(record.FeatureFlags() & CapabilityRecord::kFeatureStatusOnNetworkOnly) || m_anyPrinterListed)
        ShowFirstRunDialog();
    // The thread starts as the last step, when the sheet and the resources exist. With -ns the
    // handle stays null, and the destructor then skips its wait.
    if (!commandLineHas("-ns")) m_statusThread = CreateThread(nullptr, 0, StatusThread, nullptr, 0, nullptr);
    return 1;
}

void CToolboxApp::AddDebugHelpMenu()
{
    HWND sheet = Sheet();
    char resources[MAX_PATH];
    if (!sheet || !GetResourceLibraryPath(resources, sizeof resources)) return;
    // "...KVTBRES.DLL" names "...KVTBErr.ini": the three characters before
    // the extension and the extension replaced.
    std::string ini = resources;
    size_t dot = ini.rfind('.');
    if (dot == std::string::npos || dot < 3) return;
    ini = ini.substr(0, dot - 3) + "Err.ini";
    LONG_PTR old = SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SystemMenuSubclassProc));
    // SystemMenuSubclassProc finds the old procedure through this property; without it messages
    // would go to DefWindowProcA and the sheet would lose its own handling.
    SetPropA(sheet, "OLDCALLBACK", reinterpret_cast<HANDLE>(old));
    HMENU popup = CreatePopupMenu();
    SetPropA(sheet, "POPUPMENU0", popup);
    AppendMenuA(GetSystemMenu(sheet, FALSE), MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&Debug Help IDs");
    std::vector<char> section(1024);
    DWORD read = 0;
    // The call returns the buffer size less 2 when the section was cut short, so 1022 for 1024
    // bytes means another try with 2048, and so on until it fits.
    while ((read = GetPrivateProfileSectionA(
                "HELPIDS", section.data(), static_cast<DWORD>(section.size()), ini.c_str())) == section.size() - 2)
        section.resize(section.size() + 1024);
    int items = 0, extra = 0;
    // The section is a run of null-terminated lines closed by an empty one. Each step moves past a
    // line and its terminator.
    for (size_t at = 0; at < read && section[at];) {
        std::string line = section.data() + at;
        at += line.size() + 1;
        size_t equals = line.find('=');
        // Lines without an equals sign, without a name or without a value make no menu item.
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size()) continue;
        // Each pop-up takes 25 entries; the next entry opens a further pop-up inside the full one.
        // With 60 entries there are 25, 25 and 10, and the last two pop-ups are kept as POPUPMENU1
        // and POPUPMENU2.
        if (items == kDebugMenuItems) {
            HMENU more = CreatePopupMenu();
            SetPropA(sheet, ("POPUPMENU" + std::to_string(++extra)).c_str(), more);
            AppendMenuA(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "More ....");
            popup = more;
            items = 0;
        }
        UINT command = static_cast<UINT>(std::strtoul(line.c_str() + equals + 1, nullptr, 10));
        AppendMenuA(popup, MF_STRING, command, line.substr(0, equals).c_str());
        ++items;
    }
    SetPropA(sheet, "MENUVAL", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(extra)));
}

void CToolboxApp::ShowFirstRunDialog()
{
    if (HasRetailerChoice()) {
        ShowHelpOnce();
        return;
    }
    m_firstRunDialog = std::make_unique<CRetailerDialog>(m_mainWindow, RetailerListPath());
    // When the dialog is shown its object stays in m_firstRunDialog, and the help comes later,
    // through kShowHelpMessage in ToolboxWndProc.
    if (m_firstRunDialog->ShowModeless()) return;
    m_firstRunDialog.reset();
    // A dialog that refuses posts kShowHelpMessage when the help is to follow;
    // it is taken here, so that the help opens during the start.
    MSG posted;
    if (PeekMessageA(&posted, m_mainWindow, kShowHelpMessage, kShowHelpMessage, PM_REMOVE)) ShowHelpOnce();
}

HWND CToolboxApp::FirstRunDialog() const
{
    HWND window = m_firstRunDialog ? m_firstRunDialog->Window() : nullptr;
    // The window can be gone while the dialog object still exists, so the handle is checked before
    // it is given out.
    return window && IsWindow(window) ? window : nullptr;
}

void CToolboxApp::ShowHelpOnce()
{
    LONG error = 0;
    PerToolbox store(&error);
    // With -nr the help is marked as shown without being opened, so later starts without the
    // switch don't open it either.
    if (commandLineHas("-nr")) {
        if (!error) store.StoreWord("ShowHelp", 0);
        return;
    }
    if (error) return;
    // The help is shown unless the store holds 0. The value is set to 0 below even when the help
    // path could not be built, so there is one attempt.
    WORD show = 1;
    store.RetrieveOrStoreWord("ShowHelp", &show);
    char helpFile[MAX_PATH];
    if (show && GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
        WinHelpA(m_mainWindow, helpFile, HELP_CONTEXT, kFirstRunHelpTopic);
    store.StoreWord("ShowHelp", 0);
}

void CToolboxApp::OnClose()
{
    // Tells the status thread to finish before the windows are taken down.
    m_quit = 1;
    char helpFile[MAX_PATH];
    if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0) WinHelpA(m_mainWindow, helpFile, HELP_QUIT, 0);
    if (HWND sheet = Sheet()) ShowWindow(sheet, SW_HIDE);
    HWND& marker = RunningMarker();
    if (marker && IsWindow(marker)) DestroyWindow(marker);
    marker = nullptr;
    // Ends the message loop and nothing more. The main window and the sheet still exist
    // afterwards, which lets SaveSettings read the sheet's position; the destructor destroys the
    // window.
    PostQuitMessage(0);
}

void CToolboxApp::ExitInstance()
{
    // A running service ends with its dialogs; its worker is joined.
    m_serviceWorker->Stop();
    SaveSettings();
}

void CToolboxApp::SaveSettings()
{
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return;
    // A negative index counts as the first printer; with an empty list Printer gives null and the
    // stored name stays as it was.
    if (PrinterPortInfo* current = Printer(static_cast<uint32_t>(std::max(m_currentPrinter.load(), 0))))
        store.StoreStr("Current Printer", current->FriendlyName);
    HWND sheet = Sheet();
    RECT area {};
    // A minimised window reports a position off the screen, which would put the sheet out of sight
    // at the next start.
    if (sheet && !IsIconic(sheet) && GetWindowRect(sheet, &area)) {
        store.StoreDWord("x", static_cast<DWORD>(area.left));
        store.StoreDWord("y", static_cast<DWORD>(area.top));
    }
}

// Sets the value for a ticket, or adds the ticket in the first free slot. Used slots come first,
// so the scan ends at the first ticket of 0. With three printers and tickets 5 and 9 stored,
// ticket 12 takes the third slot; a fourth ticket finds no room and is dropped without notice.
void CToolboxApp::SetTrapRegistered(uint32_t ticket, uint32_t value)
{
    std::lock_guard guard(m_trapTableLock);
    size_t at = 0;
    bool matched = false;
    for (; at < m_trapTable.size() && m_trapTable[at].first != 0; ++at) {
        if (m_trapTable[at].first == ticket) {
            m_trapTable[at].second = value;
            matched = true;
        }
    }
    if (!matched && at < m_trapTable.size()) m_trapTable[at] = {ticket, value};
}

// Gives the value stored for the ticket, and 0 for one that isn't in the table, so a caller can't
// tell an unknown ticket from one whose value is 0.
uint32_t CToolboxApp::IsTrapRegistered(uint32_t ticket) const
{
    std::lock_guard guard(m_trapTableLock);
    uint32_t value = 0;
    for (const auto& [entryTicket, registered] : m_trapTable)
        if (entryTicket == ticket) value = registered;
    return value;
}

void CToolboxApp::EnablePages(BOOL enable)
{
    if (!m_resources) return;
    // Affects the printer list box of each page and no other control. A page without a window is
    // passed over.
    for (int index = 0; index < 3; ++index)
        if (CToolboxPage* page = m_resources->Page(index); page && page->GetWindow())
            EnableWindow(GetDlgItem(page->GetWindow(), CToolboxPage::kPrinterList), enable);
}

int CToolboxApp::PrinterListChanged()
{
    Bus* bus = Bus::Instance();
    if (!bus) return 0;
    CSList fresh;
    CSListIterator freshIterator(fresh);
    uint32_t count = bus->EnumPrinterPortList(fresh, freshIterator);
    // Entries are compared by position, so the same printers in another order count as a change.
    // The loop stops at the first difference.
    bool changed = count != m_printerCount;
    for (uint32_t index = 0; !changed && index < count; ++index) {
        auto* entry = static_cast<PrinterPortInfo*>(freshIterator[index]);
        PrinterPortInfo* own = Printer(index);
        changed = !entry || !own || std::strcmp(entry->FriendlyName, own->FriendlyName) != 0 ||
            std::strcmp(entry->PortName, own->PortName) != 0 || std::strcmp(entry->RealName, own->RealName) != 0 ||
            entry->Shared != own->Shared;
    }
    // Has to follow the comparison, which reads entries of the fresh list, and runs whether or not
    // a change was found.
    bus->DestroyPrinterPortList(fresh, freshIterator);
    return changed;
}

// Rebuilds the printer list and what hangs on it, on the thread that owns the windows. The status
// objects go first and the status system stops next, so neither works on entries that
// FreePrinterList is about to destroy; the new objects are made once the new list and trap table
// stand. OnWinIniChange holds the printer list semaphore around the call, since the status thread
// must not read the list meanwhile. The result is 1 on each path, also when nothing was done.
int CToolboxApp::RefreshPrinterList()
{
    Bus* bus = Bus::Instance();
    CStatusPage* page = StatusPage();
    if (!bus || !page) return 1;
    EnablePages(FALSE);
    page->DeletePrinterStatus();
    if (m_statusSystemStarted) {
        bus->StopStatusSystem();
        m_statusSystemStarted = 0;
    }
    FreePrinterList();
    BuildPrinterList();
    // With no printer left the program closes, and the list boxes stay disabled until it has.
    if (m_printerCount == 0) {
        m_quit = 1;
        PostMessageA(m_mainWindow, WM_CLOSE, 0, 0);
        return 1;
    }
    // The position is kept, not the name: index 2 stays 2 while three printers remain and becomes
    // 0 when two do. ListedPrinter may then move it again.
    if (m_currentPrinter >= static_cast<int>(m_printerCount.load())) m_currentPrinter = 0;
    m_currentPrinter = ListedPrinter(m_currentPrinter);
    {
        std::lock_guard guard(m_trapTableLock);
        m_trapTable.assign(m_printerCount, {0, 0});
    }
    page->MakePrinterStatus(page->GetWindow());
    for (CToolboxPage* listed :
        {static_cast<CToolboxPage*>(page), static_cast<CToolboxPage*>(m_resources->InformationPage())}) {
        if (!listed || !listed->GetWindow()) continue;
        SendDlgItemMessageA(listed->GetWindow(), CToolboxPage::kPrinterList, CB_RESETCONTENT, 0, 0);
        listed->FillPrinterList(m_currentPrinter);
    }
    EnablePages(TRUE);
    // The new entries have not been connected yet, whatever was true of the old ones.
    m_printersConnected = 0;
    return 1;
}

// Takes the printer list on a thread that owns windows, in slices of at most 20 ms with sent
// messages delivered in between. A limit of 50 ms is waited as 20, 20 and about 10. A limit of 0
// returns false without trying the semaphore. After true, the caller must call ReleasePrinterList.
bool CToolboxApp::WaitForPrinterList(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        // The unsigned difference stays right when the tick count wraps round to 0.
        DWORD waited = GetTickCount() - start;
        if (milliseconds != INFINITE && waited >= milliseconds) return false;
        DWORD slice = milliseconds == INFINITE ? kPumpSliceMs : std::min(kPumpSliceMs, milliseconds - waited);
        if (WaitForSingleObject(m_printerListSemaphore, slice) == WAIT_OBJECT_0) return true;
        // The status thread may be waiting for this thread to take a message it sent.
        MSG ignored;
        PeekMessageA(&ignored, nullptr, 0, 0, PM_NOREMOVE);
    }
}

// Waits without delivering sent messages, unlike WaitForPrinterList. On the window thread it could
// block against a status thread that holds the list and is sending a message.
bool CToolboxApp::TakePrinterList(DWORD milliseconds)
{
    return WaitForSingleObject(m_printerListSemaphore, milliseconds) == WAIT_OBJECT_0;
}

void CToolboxApp::ReleasePrinterList() { ReleaseSemaphore(m_printerListSemaphore, 1, nullptr); }

void CToolboxApp::TouchActivity() { m_lastActivity = GetTickCount(); }

HWND CToolboxApp::Sheet() const { return m_resources ? m_resources->Sheet() : nullptr; }

CStatusPage* CToolboxApp::StatusPage() const { return m_resources ? m_resources->StatusPage() : nullptr; }

std::string CToolboxApp::FamilyCaption() const
{
    HMODULE toolbox = m_resources ? m_resources->ToolboxModule() : nullptr;
    HMODULE services = m_resources ? m_resources->ServicesModule() : nullptr;
    std::string family;
    CToolboxCap* capabilities = CToolboxCap::Instance();
    CISStringList names;
    // The family name is a string at a fixed offset from the printer's base ID: a base of 3000
    // gives string 3029. Without capabilities or names the family stays empty.
    if (capabilities && capabilities->GetAllSupportedRealnames(&names) > 0)
        family = LoadModuleString(services, capabilities->GetPrinterBaseID(names.Find(1)) + kFamilyNameItem, 256);
    std::string format = toolbox ? LoadModuleString(toolbox, toolbox_strings::kCaptionFormat, 256) : std::string();
    // Without a caption format the caption is the bare family name.
    if (format.empty()) format = "%s";
    return FormatOneText(format, family);
}

void CToolboxApp::ShowProductInfo(HWND owner)
{
    HMODULE toolbox = m_resources ? m_resources->ToolboxModule() : nullptr;
    const void* productTemplate = LoadDialogTemplate(toolbox, CProductInfoDialog::kTemplate);
    if (!productTemplate) return;
    if (!m_productInfo) m_productInfo = std::make_unique<CProductInfoDialog>(owner, toolbox);
    DialogBoxIndirectParamA(toolbox, productTemplate, owner, CToolboxDialog::ToolboxDialogProc,
        reinterpret_cast<LPARAM>(m_productInfo.get()));
}

void CToolboxApp::OpenSheet()
{
    HWND sheet = Sheet();
    if (!sheet) return;
    SendMessageA(sheet, WM_SYSCOMMAND, SC_RESTORE, 0);
    // Once the sheet has been opened on request, the program no longer ends by itself when idle.
    m_idleExit = 0;
    CToolboxPage* information = m_resources->InformationPage();
    CToolboxPage* services = m_resources->ServicesPage();
    // Page numbers in the sheet are 0 for status, 1 for information and 2 for services. The page
    // that was active is chosen again, and status if neither of the others was.
    WPARAM index = information && information->IsActive() ? 1 : services && services->IsActive() ? 2 : 0;
    SendMessageA(sheet, PSM_SETCURSEL, index, 0);
    SetForegroundWindow(sheet);
}

void CToolboxApp::OnCommand(int command)
{
    switch (command) {
    case kCommandProductInfo:
        ShowProductInfo(Sheet());
        break;
    case kCommandOpen:
        OpenSheet();
        break;
    case kCommandClose:
        OnClose();
        break;
    case kCommandShowAlert:
        if (CStatusPage* page = StatusPage())
            if (CPrinterStatus* status = page->CurrentPrinterStatus()) status->ReshowAlertCard();
        break;
    default:
        break;
    }
}

void CToolboxApp::OnTrayNotify(LPARAM mouseMessage)
{
    if (mouseMessage == WM_LBUTTONDOWN)
        OpenSheet();
    else if (mouseMessage == WM_RBUTTONDOWN)
        ShowTrayMenu();
}

void CToolboxApp::ShowTrayMenu()
{
    HMODULE toolbox = m_resources ? m_resources->ToolboxModule() : nullptr;
    // The menu is built at the first use and kept until the destructor; only the state of its
    // items is renewed each time.
    if (!m_trayMenu) {
        m_trayMenu = CreatePopupMenu();
        AppendMenuA(
            m_trayMenu, MF_STRING, kCommandOpen, LoadModuleString(toolbox, toolbox_strings::kOpenToolbox, 80).c_str());
        AppendMenuA(m_trayMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(
            m_trayMenu, MF_STRING, kCommandProductInfo, LoadModuleString(toolbox, toolbox_strings::kAbout, 80).c_str());
        AppendMenuA(m_trayMenu, MF_STRING, kCommandShowAlert,
            LoadModuleString(toolbox, toolbox_strings::kShowAlertAgain, 80).c_str());
        AppendMenuA(m_trayMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(
            m_trayMenu, MF_STRING, kCommandClose, LoadModuleString(toolbox, toolbox_strings::kClose, 80).c_str());
    }
    CStatusPage* page = StatusPage();
    CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr;
    EnableMenuItem(m_trayMenu, kCommandClose, MF_BYCOMMAND);
    EnableMenuItem(m_trayMenu, kCommandShowAlert, MF_BYCOMMAND | (status && status->AlertPending() ? 0 : MF_GRAYED));
    POINT cursor {};
    GetCursorPos(&cursor);
    // A tray menu closes on a click elsewhere only if its owner is the foreground window, and the
    // empty message posted after it makes the switch back take effect.
    SetForegroundWindow(m_mainWindow);
    TrackPopupMenu(m_trayMenu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_mainWindow, nullptr);
    PostMessageA(m_mainWindow, WM_NULL, 0, 0);
}

void CToolboxApp::OnSecondStart(WPARAM portAtom, LPARAM printerAtom)
{
    std::string port = trailingColonRemoved(takeAtom(portAtom, 257));
    std::string printer = takeAtom(static_cast<uintptr_t>(printerAtom), 65);
    CStatusPage* page = StatusPage();
    for (uint32_t index = 0; page && index < m_printerCount; ++index) {
        PrinterPortInfo* entry = Printer(index);
        if (!entry || printer != entry->FriendlyName) continue;
        HWND window = page->GetWindow();
        page->SelectPrinterItem(static_cast<int>(index));
        // Selecting an item by code sends no CBN_SELCHANGE, so it is sent here to make the page
        // react as if the user had chosen the printer.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(CToolboxPage::kPrinterList, CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(GetDlgItem(window, CToolboxPage::kPrinterList)));
        break;
    }
    if (CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr)
        if (!IsTrapRegistered(status->Ticket())) RequestRefresh();
}

void CToolboxApp::OnInfraredStatus(WPARAM wParam, LPARAM lParam)
{
    CStatusPage* page = StatusPage();
    CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr;
    // The message is of use only while the current printer is on the infrared port; otherwise it
    // is dropped.
    if (!status || status->PortType() != ePort_LocalIR) return;
    status->SetInfraredStatus(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    status->ShowFeatureControls();
    InvalidateRect(status->PageWindow(), nullptr, TRUE);
}

void CToolboxApp::OnTrainingCard(WPARAM action)
{
    if (action == 1) {
        // Ordering supplies: the store, then the card is answered as acknowledged.
        CStoreDialog(m_mainWindow).ShowModal();
        // The posted message comes back to this method as action 8, which closes the card and
        // responds to the event. Ordering therefore ends on the same path as an acknowledgement.
        PostMessageA(m_mainWindow, WM_TCARD, 8, 0);
    } else if (action == 8) {
        if (HWND card = FindWindowA("MS_TCARDHELP", nullptr)) PostMessageA(card, WM_CLOSE, 0, 0);
        CStatusPage* page = StatusPage();
        if (CPrinterStatus* status = page ? page->CurrentPrinterStatus() : nullptr) {
            status->ClearAlertCard();
            status->RespondToEvent();
        }
    }
}

void CToolboxApp::OnWinIniChange(const char* section)
{
    // Only the first seven characters of the section count, in any case. The flag keeps out a
    // second change message that arrives while WaitForPrinterList delivers sent messages, and the
    // costly comparison of the lists comes last.
    if (!section || CSiStrcmpi(std::string(section).substr(0, 7).c_str(), "devices") != 0 || m_printerListChanged ||
        !PrinterListChanged())
        return;
    m_printerListChanged = 1;
    if (m_systemVersion != kCSOsNT) return;  // the status thread rebuilds on the 9x family
    // If the list can't be had within ten seconds it stays as it is. The flag is cleared all the
    // same, so the next change message compares the lists again.
    if (WaitForPrinterList(kWinIniWaitMs)) {
        RefreshPrinterList();
        ReleasePrinterList();
    }
    m_printerListChanged = 0;
}

int CToolboxApp::FilterSheetMessage(MSG* message)
{
    HWND sheet = Sheet();
    if (!sheet || message->hwnd != sheet) return 0;
    if (message->message == WM_SYSCOMMAND) {
        if (message->wParam == kSystemProductInfo) {
            ShowProductInfo(sheet);
            return 1;
        }
        // Windows uses the low four bits of a system command itself, so they are masked off:
        // 0xF022 still counts as SC_MINIMIZE, 0xF020. The sheet is hidden instead of minimised and
        // comes back through the tray icon.
        if ((message->wParam & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(sheet, SW_HIDE);
            return 1;
        }
    }
    if (message->message == WM_INITDIALOG && !IsIconic(sheet)) {
        LONG error = 0;
        PerToolbox store(&error);
        DWORD x = kDefaultPosition, y = kDefaultPosition;
        if (!error) {
            store.RetrieveOrStoreDWord("x", &x);
            store.RetrieveOrStoreDWord("y", &y);
        }
        SetWindowPos(
            sheet, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    }
    return 0;
}

int CToolboxApp::OfferToTrapWindows(MSG* message)
{
    CStatusPage* page = StatusPage();
    if (!page) return 0;
    // The first trap window that takes the message ends the search, so no message is handled
    // twice.
    for (const auto& status : page->StatusObjects())
        if (status->TrapWindow() && IsDialogMessageA(status->TrapWindow(), message)) return 1;
    return 0;
}

// Returns 1 when the message has been dealt with and must not be dispatched again. The order
// matters: the sheet's system commands are caught before the sheet sees them, and trap messages go
// straight to the trap windows. Mouse moves are offered to the buttons of the active page before
// the sheet's own dialog handling, and the trap windows get whatever is left.
int CToolboxApp::PreTranslateMessage(MSG* message)
{
    if (!message) return 0;
    if (FilterSheetMessage(message)) return 1;
    if (message->message == kTrapMessage) return OfferToTrapWindows(message);
    if (message->message == WM_MOUSEMOVE && m_resources) {
        if (auto* info = m_resources->InformationPage(); info && info->IsActive() && info->HitButtons(message))
            return 1;
        if (auto* services = m_resources->ServicesPage();
            services && services->IsActive() && services->HitButtons(message))
            return 1;
    }
    HWND sheet = Sheet();
    if (sheet && SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(message))) return 1;
    return OfferToTrapWindows(message);
}

LRESULT CToolboxApp::ToolboxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CToolboxApp* app = Instance();
    if (!app) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // WM_CREATE reports failure with -1, while OnCreate does so with 0.
        return app->OnCreate(window) ? 0 : -1;
    case WM_CLOSE:
        app->OnClose();
        return 0;
    case WM_SYSCOLORCHANGE:
        if (app->m_buttonFaceBrush) DeleteObject(app->m_buttonFaceBrush);
        // A solid brush keeps the colour it was made with, so a change of the system colours needs
        // a new one.
        app->m_buttonFaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        return 0;
    case WM_WININICHANGE:
        app->OnWinIniChange(reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_TCARD:
        app->OnTrainingCard(wParam);
        return 0;
    case WM_COMMAND:
        app->OnCommand(LOWORD(wParam));
        return 0;
    case kTrayMessage:
        app->OnTrayNotify(lParam);
        return 0;
    case kSecondStartMessage:
        app->OnSecondStart(wParam, lParam);
        return 0;
    case kInfraredMessage:
        app->OnInfraredStatus(wParam, lParam);
        return 0;
    case kShowHelpMessage:
        // The first-run dialog, when it was shown, is gone by now.
        if (!app->FirstRunDialog()) app->m_firstRunDialog.reset();
        app->ShowHelpOnce();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
