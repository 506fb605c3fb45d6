/*
 * Puts up a window with a menu and a read-only text log, from which a person drives the printer
 * bus by hand and sees its answers and timings. DebugWindow creates the process's one CDebugWindow
 * and runs its message loop until the window closes; messages pass through WindowProc to
 * OnMessage, and menu picks go on to OnCommand. The work has an order: list the printers, get
 * tickets, connect, then run queries or enable traps. Each entry in m_printers keeps its ticket
 * and state flags, which the handlers test before they call the bus. Query records are decoded
 * through a table that names each field's kind and offset.
 */
#include "toolbox/bus/CDebugWindow.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/kvcommon/CSList.h"
#include "platform/kvcommon/CSString.h"
#include "platform/resources/Resources.h"
#include "platform/threads/Thread.h"
#include "toolbox/bus/Bus.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/QueryRecordLayout.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using kv::platform::LoadLittleEndian16;
using kv::platform::LoadLittleEndian32;

// These IDs must match the items of the loaded menu. Queries take the closed range 45 to 61, one
// ID per row of the dump table. Printer items are added at run time from 100 upwards, so the
// printer at index 2 has ID 102.
constexpr UINT kCmdEnumPrinters = 27;
constexpr UINT kCmdDestroyPrinters = 28;
constexpr UINT kCmdStartStatus = 29;
constexpr UINT kCmdStopStatus = 30;
constexpr UINT kCmdGetTickets = 31;
constexpr UINT kCmdClearTickets = 32;
constexpr UINT kCmdConnect = 40;
constexpr UINT kCmdDisconnect = 41;
constexpr UINT kCmdEnableTraps = 42;
constexpr UINT kCmdDisableTraps = 43;
constexpr UINT kCmdPollTraps = 44;
constexpr UINT kCmdFirstQuery = 45;
constexpr UINT kCmdLastQuery = 61;
constexpr UINT kCmdClear = 70;
constexpr UINT kCmdFirstPrinter = 100;
// The first command of each submenu tells which it is.
constexpr UINT kCmdGeneralMarker = 20;
constexpr UINT kCmdDataMarker = 23;

// Read by both PollTraps and OnTrap, into an EventRecord.
constexpr uint16_t kQueryDebugEvent = 204;
constexpr UINT kLogId = 1;
// A placeholder width and height for the log; FitLog stretches it over the client area once the
// window is visible.
constexpr int kLogFirstSize = 200;

// Guards the creation and deletion of g_window. It is not held while the window runs, so a second
// caller of DebugWindow returns at once instead of waiting for the window to close.
std::mutex g_windowLock;
CDebugWindow* g_window = nullptr;  // the process's one window object

// Looks a code up by its position in the list. A code past the end gives an empty string, so an
// unexpected value from the bus still logs as a line with only its label.
const char* nameOf(uint32_t value, std::initializer_list<const char*> names)
{
    return value < names.size() ? names.begin()[value] : "";
}

// The empty entry at index 6 holds the place of a value without a name; without it, type 7 would
// fall off the end and "ePort_Dot4 " would answer to 6.
const char* portTypeName(uint32_t type)
{
    return nameOf(type,
        {"ePort_LocalLPT ", "ePort_LocalCOM ", "ePort_LocalUSB ", "ePort_FILE ", "ePort_SNMP ", "ePort_LShared ", "",
            "ePort_Dot4 "});
}

// The order of the names is the mapping: result 1 gives "CONNECT_OK " and 7 or more gives an empty
// string. A name inserted in the middle shifts the ones after it.
const char* connectResultName(uint32_t result)
{
    return nameOf(result,
        {"CONNECT_FAIL ", "CONNECT_OK ", "CONNECT_OK_DIFFERENT_MODEL ", "CONNECT_FAIL_UNSUPPORTED_MODEL ",
            "CONNECT_FAIL_DISCOVER_PORT ", "CONNECT_FAIL_DISCOVER_MODEL ", "CONNECT_FAIL_DISCOVER_STATUS_MECHANISM "});
}

// The fields of a query's result record as the dumps show them.
enum FieldKind {
    eField_I16,
    eField_I32,
    eField_U8,
    eField_U16,
    eField_Text,
    // Logged as 1 or 0 by testing the mask 4 in a 32-bit little-endian value: 6 gives 1, 3 gives
    // 0.
    eField_Bit4
};
// One log line of a dump. The offset counts bytes from the start of the result record. The kind
// fixes how many bytes a number takes, so the size matters only for texts, where it limits how far
// the text is read.
struct Field {
    const char* label;
    FieldKind kind;
    size_t offset;
    size_t size = 0;  // texts
};
// Ties a menu command to the query it sends and to the way the answer is printed. A null heading
// also leaves out the duration, since the two share one line.
struct Dump {
    UINT command;
    uint16_t query;
    const char* heading;  // null: no heading
    std::vector<Field> fields;
};

Field dumpField(const char* label, FieldKind kind, const query_layout::Field& at)
{
    return {label, kind, at.offset, at.size};
}

// Makes one field per element of the run, all with the same label, so the lines in the log can be
// told apart only by their order.
std::vector<Field> repeated(const char* label, FieldKind kind, const query_layout::Field& run)
{
    std::vector<Field> fields;
    for (size_t i = 0; i < query_layout::kRunLength; ++i)
        fields.push_back({label, kind, run.At(i), run.size});
    return fields;
}

// Goes through the run index by index, so that the six lines of one supply stay together in the
// log. Chaining calls of repeated() would list all the NearExp values first, then all the sources,
// and so on.
std::vector<Field> supplyFields()
{
    using namespace query_layout::SupplyInfo;
    std::vector<Field> fields;
    for (size_t i = 0; i < query_layout::kRunLength; ++i) {
        fields.push_back({"NearExp: \t", eField_I16, NearExp.At(i)});
        fields.push_back({"Source:  \t", eField_U8, Source.At(i)});
        fields.push_back({"PartNum: \t", eField_Text, PartNum.At(i), PartNum.size});
        fields.push_back({"ExpDay:  \t", eField_U16, ExpDay.At(i)});
        fields.push_back({"ExpMonth:\t", eField_U16, ExpMonth.At(i)});
        fields.push_back({"ExpYear: \t", eField_U16, ExpYear.At(i)});
    }
    return fields;
}

// The first list is taken by value, so the appending changes a copy that is then returned.
std::vector<Field> joined(std::vector<Field> first, const std::vector<Field>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<Field> trayFields()
{
    using namespace query_layout::TrayMediaInfo;
    return {dumpField("MediaSize:  \t", eField_I16, MediaSize), dumpField("MediaType:  \t", eField_I16, MediaType),
        dumpField("IsTrayEmpty:\t", eField_Bit4, ValidFields)};
}

std::vector<Field> engineFields()
{
    using namespace query_layout::PrintEngineInfo;
    return {dumpField("PageCount:     \t", eField_I32, PageCount), dumpField("IsReady:       \t", eField_I16, IsReady),
        dumpField("IsBusy:        \t", eField_I16, IsBusy), dumpField("BlockMessage:  \t", eField_Text, BlockMessage),
        dumpField("CurrentJob:    \t", eField_Text, CurrentJob),
        dumpField("PreviousJob:   \t", eField_Text, PreviousJob), dumpField("LastJob:       \t", eField_Text, LastJob)};
}

// The record sizes are the query table's; query 300 has no row there, so
// its dump ends with "Query failed".
const std::vector<Dump>& dumps()
{
    namespace q = query_layout;
    // Built on the first call and constant afterwards, so QueryDump may keep a pointer to a row.
    // Query 125 has an empty field list because QueryDump prints its blocks as rows of hex
    // instead.
    static const std::vector<Dump> table = {
        {45, 123, "PSInfo info: ",
            {dumpField("PSMemory:   \t", eField_I32, q::PSInfo::PSMemory),
                dumpField("PSDateCode: \t", eField_Text, q::PSInfo::PSDateCode)}},
        {46, 130, "PrintJob info: ",
            {dumpField("PagePosition:\t", eField_I16, q::PrintJobInfo::PagePosition),
                dumpField("CurrentPDL:  \t", eField_I16, q::PrintJobInfo::CurrentPDL)}},
        {47, 129, "LCDPanelInfo info: ",
            {dumpField("Line1:\t", eField_Text, q::LCDPanelInfo::Line1),
                dumpField("Line2:\t", eField_Text, q::LCDPanelInfo::Line2)}},
        {48, 126, "RequiredMediaInfo info: ",
            {dumpField("MediaSize:\t", eField_I16, q::RequiredMediaInfo::MediaSize),
                dumpField("MediaType:\t", eField_I16, q::RequiredMediaInfo::MediaType)}},
        {49, 127, "Tray2MediaInfo info: ", trayFields()},
        {50, 128, "Tray3MediaInfo info: ", trayFields()},
        {51, 110, "HardwareInfo info: ", {dumpField("PrintModel:     \t", eField_Text, q::HardwareInfo::PrintModel)}},
        {52, 103,
            "PrintHeadInfo info: ", repeated("IsWarningOrFailed:\t", eField_I16, q::PrintHeadInfo::IsWarningOrFailed)},
        {53, 116, "PrintEngineInfo info: ", engineFields()},
        {54, 125, "NVRAMInfo info: ", {}},
        {55, 104, "DVCInfo info: ", repeated("PenDropVolumes: \t", eField_I32, q::DVCInfo::PenDropVolumes)},
        {56, 101, "Supply info: ", supplyFields()},
        {57, 300, nullptr, {}},
        {58, 134, "PagesPrintedInfo info: ",
            {dumpField("Line1:\t", eField_I16, q::PagesPrintedInfo::Sixteens),
                dumpField("Line2:\t", eField_I16, q::PagesPrintedInfo::Remainder)}},
        {59, 135, "PagesPrintedInfo info: ",
            {dumpField("Line1:\t", eField_I16, q::JobInfoState::StateIsTen),
                dumpField("Line2:\t", eField_I16, q::JobInfoState::StateIsThree)}},
        {60, 102, "Supply info 2: ",
            joined(repeated("Level:   \t", eField_U8, q::SupplyInfo2::Level),
                repeated("Near Expiry:   \t", eField_I16, q::SupplyInfo2::NearExpiry))},
        {61, 143, "One Pen Printer Info:",
            {dumpField("Battery Level: \t", eField_I32, q::OnePenPrinterInfo::BatteryLevel),
                dumpField("Power mode:    \t", eField_I32, q::OnePenPrinterInfo::PowerMode),
                dumpField("Pen Type:      \t", eField_Text, q::OnePenPrinterInfo::PenType)}},
    };
    return table;
}

// The trap calls take the window as a 32-bit number. Windows keeps handles to 32 significant bits
// in 64-bit processes too, so the cast still identifies the window.
uint32_t windowNumber(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

}  // namespace

// The menu comes from the module that the bus names, while the window class and the windows use
// the caller's instance. RememberSubMenus needs the loaded menu; if loading failed, its loop does
// not run and Run later returns false.
CDebugWindow::CDebugWindow(HWND owner, HINSTANCE instance, const char* commandLine, int show)
    : m_owner(owner), m_instance(instance), m_show(show), m_bus(Bus::Instance())
{
    if (commandLine) CSiStrncpy(m_commandLine, commandLine, sizeof m_commandLine);
    m_menu = LoadMenuA(static_cast<HINSTANCE>(Bus::GetInstanceHandle()), MAKEINTRESOURCEA(kMenuResource));
    RememberSubMenus();
}

// Close destroys the menu itself and sets m_closing, so the flag prevents a second DestroyMenu on
// the same handle.
CDebugWindow::~CDebugWindow()
{
    if (!m_closing && m_menu) DestroyMenu(m_menu);
}

// Recognises each submenu by the ID of its first item, so the submenus may change places in the
// resource, but their first items may not change. The item count is taken before any printer is
// appended; RebuildPrinterMenu later cuts the printer menu back to it.
void CDebugWindow::RememberSubMenus()
{
    for (int position = 0; position < GetMenuItemCount(m_menu); ++position) {
        HMENU sub = GetSubMenu(m_menu, position);
        if (!sub) continue;
        SubMenu remembered {sub, position, GetMenuItemCount(sub)};
        switch (GetMenuItemID(sub, 0)) {
        case kCmdGeneralMarker:
            m_general = remembered;
            break;
        case kCmdEnumPrinters:
            m_printer = remembered;
            break;
        case kCmdDataMarker:
            m_data = remembered;
            break;
        case kCmdConnect:
            m_test = remembered;
            break;
        default:
            break;
        }
    }
}

// Creates the window and pumps messages on the calling thread until the window is gone. Returns
// false if the bus, the menu, the class, the window or the log could not be had.
bool CDebugWindow::Run()
{
    if (!m_bus || !m_menu) return false;
    WNDCLASSA cls {};
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = WindowProc;
    cls.hInstance = m_instance;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    cls.lpszClassName = kClassName;
    // The class stays registered after a window closes, so a later call in the same process finds
    // it there already; that is no failure.
    if (!RegisterClassA(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // The last argument carries this object to WindowProc. WM_CREATE is handled inside this call,
    // so m_window and m_log are already set when it returns.
    HWND window = CreateWindowExA(0, kClassName, "DebugWindow", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, m_menu, m_instance, this);
    if (!window || !m_log) {
        if (window) DestroyWindow(window);
        return false;
    }
    ShowWindow(window, SW_SHOW);
    MSG message {};
    // GetMessageA returns 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop
    // on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// Finds the object behind a window. WM_CREATE brings the pointer given to CreateWindowExA, which
// is stored in the window's user data. Windows sends some messages before WM_CREATE; for those the
// user data is still zero and they get the default handling.
LRESULT CDebugWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CDebugWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    // An exception must not unwind into the system code that called this procedure, so it stops
    // here and the message counts as handled with result 0.
    try {
        return self->OnMessage(window, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT CDebugWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        m_window = window;
        // Answering WM_CREATE with -1 makes CreateWindowExA destroy the window and return null,
        // which Run reports as failure.
        return MakeLog(window) ? 0 : -1;
    case WM_SIZE:
    case WM_SHOWWINDOW:
        FitLog();
        return 0;
    case WM_COMMAND:
        // The low word is the item ID. The log control sends its notifications as WM_COMMAND too,
        // with its ID 1, which matches no command and is ignored.
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
    case WM_QUIT:
    case kCloseAll:
        Close();
        return 0;
    case WM_DESTROY:
        // Ends the message loop in Run. Close leaves m_window set while it destroys the window, so
        // this comparison still holds then.
        if (window == m_window) PostQuitMessage(0);
        return 0;
    case kTrapArrived:
        OnTrap(wParam);
        return 0;
    case kShow:
        ShowWindow(window, SW_SHOW);
        return 0;
    case kHide:
        ShowWindow(window, SW_HIDE);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Creates the log as a child edit control. For a child window the menu argument holds the
// control's ID, hence the cast of kLogId.
bool CDebugWindow::MakeLog(HWND window)
{
    m_log = CreateWindowExA(0, "Edit", "",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0, 0, kLogFirstSize,
        kLogFirstSize, window, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kLogId)), m_instance, nullptr);
    if (!m_log) return false;
    SendMessageA(m_log, EM_SETTABSTOPS, 0, 0);
    // The fixed-width font keeps the labels and the rows of hex in columns. It is a stock object,
    // so nobody has to delete it.
    SendMessageA(m_log, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), 0);
    return true;
}

// Does nothing while the window is minimised or hidden: a minimised window has an empty client
// area, and fitting to that would shrink the log to nothing. The WM_SIZE that comes with restoring
// the window fits it again.
void CDebugWindow::FitLog()
{
    if (!m_window || !m_log || IsIconic(m_window) || !IsWindowVisible(m_window)) return;
    RECT client {};
    GetClientRect(m_window, &client);
    MoveWindow(m_log, 0, 0, client.right, client.bottom, TRUE);
}

// The flag is set before anything is destroyed because DestroyWindow sends messages back into
// OnMessage before it returns, and because a further close request must find nothing to do.
// Clearing m_log at the end turns later calls of Log into no-ops.
void CDebugWindow::Close()
{
    if (m_closing) return;
    m_closing = true;
    if (m_menu) DestroyMenu(m_menu);
    if (m_log) DestroyWindow(m_log);
    if (m_window) DestroyWindow(m_window);
    m_log = nullptr;
}

// Appends one line to the log, or drops it when there is no log control. The text is limited to
// 1021 characters: 1022 bytes with its terminator, which leaves room in the 1024 for the line
// break. Longer lines are cut.
void CDebugWindow::Log(const char* format, ...)
{
    if (!m_log) return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line - 2, format, arguments);
    va_end(arguments);
    std::strcat(line, "\r\n");
    const LRESULT end = GetWindowTextLengthA(m_log);
    // Selecting the empty range at the end of the text moves the caret there, so the replacement
    // that follows inserts the line and overwrites nothing.
    SendMessageA(m_log, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageA(m_log, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(line));
}

// The unsigned subtraction stays right when the tick counter wraps to zero after about 49.7 days:
// a start of 0xFFFFFFF0 and an end of 0x10 give 32 milliseconds.
void CDebugWindow::LogDuration(const char* label, DWORD start)
{
    Log("%s%lu millsecs", label, static_cast<unsigned long>(GetTickCount() - start));
}

void CDebugWindow::OnCommand(UINT command)
{
    switch (command) {
    case kCmdEnumPrinters:
        EnumPrinters();
        break;
    case kCmdDestroyPrinters:
        DestroyPrinters();
        break;
    case kCmdStartStatus:
    case kCmdStopStatus: {
        const bool start = command == kCmdStartStatus;
        const DWORD began = GetTickCount();
        if (start ? m_bus->StartStatusSystem() : m_bus->StopStatusSystem())
            LogDuration(start ? "StartStatusSystem: " : "StopStatusSystem: ", began);
        else
            Log(start ? "StartStatusSystem failed" : "StopStatusSystem failed");
        break;
    }
    case kCmdGetTickets:
        GetTickets();
        break;
    case kCmdClearTickets:
        ClearTickets();
        break;
    case kCmdConnect:
        Connect();
        break;
    case kCmdDisconnect:
        Disconnect();
        break;
    case kCmdEnableTraps:
    case kCmdDisableTraps:
        SetTraps(command == kCmdEnableTraps);
        break;
    case kCmdPollTraps:
        PollTraps();
        break;
    case kCmdClear:
        SetWindowTextA(m_log, "");
        break;
    default:
        // Only IDs without a case of their own get here. Those in 45 to 61 are queries and those
        // from 100 up are printer items. There is no upper limit here, as CheckPrinter compares
        // the ID with the list.
        if (command >= kCmdFirstQuery && command <= kCmdLastQuery)
            QueryDump(command);
        else if (command >= kCmdFirstPrinter)
            CheckPrinter(command);
        break;
    }
}

// Replaces m_printers with a fresh list from the bus and rebuilds the menu from it. When the bus
// reports no printers, the list stays empty and the menu is not rebuilt.
void CDebugWindow::EnumPrinters()
{
    if (!m_printers.empty()) DestroyPrinters();
    CSList list;
    CSListIterator iterator(list);
    const DWORD began = GetTickCount();
    const uint32_t count = m_bus->EnumPrinterPortList(list, iterator);
    if (count == 0) {
        Log("EnumPrinterPortList failed");
        return;
    }
    LogDuration("EnumPrinterPortList: ", began);
    for (iterator.Head(); iterator.IsValid(); iterator.GetNext()) {
        PrinterEntry entry;
        // The record is copied, so the entry stays valid after DestroyPrinterPortList below; that
        // call must therefore come after the loop.
        entry.info = *static_cast<const PrinterPortInfo*>(iterator.Peek());
        m_printers.push_back(entry);
    }
    m_bus->DestroyPrinterPortList(list, iterator);
    RebuildPrinterMenu();
}

// Empties only the list. The items stay in the printer menu until the next rebuild, and
// CheckPrinter ignores them because their index is now out of range.
void CDebugWindow::DestroyPrinters()
{
    const DWORD began = GetTickCount();
    m_printers.clear();
    LogDuration("DestroyPrinterPortList: ", began);
}

void CDebugWindow::RebuildPrinterMenu()
{
    if (m_printer.menu) {
        // Removes the separator and printers added last time. The items behind a removed one move
        // up, so the position stays the same: with 2 fixed items, a separator and 2 printers,
        // position 2 is removed three times.
        while (GetMenuItemCount(m_printer.menu) > m_printer.count)
            RemoveMenu(m_printer.menu, static_cast<UINT>(m_printer.count), MF_BYPOSITION);
        AppendMenuA(m_printer.menu, MF_SEPARATOR, 0, nullptr);
        for (size_t i = 0; i < m_printers.size(); ++i) {
            std::string text = std::string(m_printers[i].info.FriendlyName) + " on " + m_printers[i].info.PortName;
            AppendMenuA(m_printer.menu, MF_STRING, kCmdFirstPrinter + i, text.c_str());
        }
        m_printersAppended = static_cast<int>(m_printers.size());
        CheckMenuItem(m_printer.menu, kCmdFirstPrinter, MF_BYCOMMAND | MF_CHECKED);
    }
    m_checkedPrinter = kCmdFirstPrinter;
    // The data and test menus act on a checked printer, so they are greyed while there is none. A
    // submenu with a negative position is skipped.
    const UINT enable = MF_BYPOSITION | (m_printers.empty() ? MF_GRAYED : MF_ENABLED);
    if (m_data.position >= 0) EnableMenuItem(m_menu, static_cast<UINT>(m_data.position), enable);
    if (m_test.position >= 0) EnableMenuItem(m_menu, static_cast<UINT>(m_test.position), enable);
    // Windows does not repaint the menu bar by itself when one of its items is enabled or greyed.
    DrawMenuBar(m_window);
    Log("Printers = %ld", static_cast<long>(m_printers.size()));
}

// Moves the check mark and makes that printer the target of the later commands. The old mark goes
// before the new one is set, so picking the checked printer again leaves it checked.
void CDebugWindow::CheckPrinter(UINT command)
{
    if (command - kCmdFirstPrinter >= m_printers.size()) return;
    if (m_printer.menu) {
        CheckMenuItem(m_printer.menu, m_checkedPrinter, MF_BYCOMMAND | MF_UNCHECKED);
        CheckMenuItem(m_printer.menu, command, MF_BYCOMMAND | MF_CHECKED);
    }
    m_checkedPrinter = command;
}

// Gives null both when no listed printer is checked and when the checked one has no ticket. The
// pointer leads into m_printers, so it must not be kept across EnumPrinters or DestroyPrinters.
CDebugWindow::PrinterEntry* CDebugWindow::CheckedWithTicket()
{
    if (m_checkedPrinter < kCmdFirstPrinter || m_checkedPrinter - kCmdFirstPrinter >= m_printers.size()) return nullptr;
    PrinterEntry& entry = m_printers[m_checkedPrinter - kCmdFirstPrinter];
    return entry.ticket ? &entry : nullptr;
}

void CDebugWindow::GetTickets()
{
    if (m_printers.empty()) {
        Log("GetTickets failed");
        return;
    }
    const DWORD began = GetTickCount();
    long count = 0;
    for (PrinterEntry& entry : m_printers) {
        // An old ticket goes back to the bus before a new one is asked for, as the assignment
        // below overwrites the only copy held here.
        if (entry.ticket) m_bus->ClearTicket(entry.ticket);
        entry.ticket = m_bus->GetTicket(&entry.info);
        // Assigned, not merged: the connected and trap flags belonged to the old ticket, so after
        // this the printer has to be connected again.
        entry.state = entry.ticket ? static_cast<uint32_t>(eState_Ticket) : 0u;
        if (entry.ticket) ++count;
    }
    Log("%ld GetTickets: %lu millsecs", count, static_cast<unsigned long>(GetTickCount() - began));
}

// Gives back the tickets that are held and resets all flags of those entries. Printers without a
// ticket are passed over and not counted.
void CDebugWindow::ClearTickets()
{
    if (m_printers.empty()) {
        Log("ClearTickets failed");
        return;
    }
    const DWORD began = GetTickCount();
    long count = 0;
    for (PrinterEntry& entry : m_printers) {
        if (!entry.ticket) continue;
        m_bus->ClearTicket(entry.ticket);
        entry.ticket = 0;
        entry.state = 0;
        ++count;
    }
    Log("%ld ClearTickets: %lu millsecs", count, static_cast<unsigned long>(GetTickCount() - began));
}

// Connects the checked printer and logs what was discovered, even if the connection fails, so that
// the log shows how far the discovery came. Without a ticket it returns silently.
void CDebugWindow::Connect()
{
    PrinterEntry* entry = CheckedWithTicket();
    if (!entry) return;
    if (entry->state & eState_Connected) {
        Log("Connect already done");
        return;
    }
    // The connection's queries go through the bus manager: without it
    // (started by command 29 or here) they would read nothing.
    m_bus->StartBusMan();
    DiscoverInfo info {};
    // Taken after StartBusMan, so the logged time covers the connection alone.
    const DWORD began = GetTickCount();
    const uint32_t result =
        m_bus->Connect(entry->ticket, &info, entry->info.FriendlyName, entry->info.PortName, entry->info.RealName);
    LogDuration("Connect: ", began);
    Log("FriendlyName: %s", info.FriendlyName);
    Log("PortName: %s", info.PortName);
    Log("RealName: %s", info.RealName);
    Log("RemoteHostName: %s", info.RemoteHostName);
    Log("RemoteSharedName: %s", info.RemoteSharedName);
    Log("DetectedModel: %s", info.DetectedModel);
    Log("DetectedRealName: %s", info.DetectedRealName);
    Log("DetectedProtocol: %s", info.DetectedProtocol);
    Log("SNMPCommunityName: %s", info.SNMPCommunityName);
    Log("SNMPPortName: %s", info.SNMPPortName);
    Log("SNMPAddressType: %s",
        nameOf(info.SNMPAddressType, {"UNKNOWN ", "GENERAL ", "TCP_IP ", "IPX ", "MAC ", "HOSTNAME "}));
    Log("PortType: %s", portTypeName(info.PortType));
    Log("PrintServer: %s", nameOf(info.PrintServer, {"ePServer_None ", "ePServer_KVLinkwarde ", "ePServer_Standard "}));
    Log("IO_Bidi_Level: %s",
        nameOf(info.IO_Bidi_Level,
            {"eBidi_Level_None ", "eBidi_Level_Unknown ", "eBidi_Level_Minimal ", "eBidi_Level_Moderate ",
                "eBidi_Level_Full "}));
    Log("Status Mechanism: %s",
        nameOf(info.StatusMechanism,
            {"eStatus_None ", "eStatus_VString ", "eStatus_IRString ", "eStatus_LocalPML ", "eStatus_NetworkPML ",
                "eStatus_RawSNMP ", "eStatus_Remote ", "eStatus_Dot4PML "}));
    Log("%s", "");
    Log("Connect results: %s", connectResultName(result));
    // A different model still counts as connected. After any other result the flag stays clear,
    // and Disconnect, SetTraps and QueryDump then refuse to call the bus for this printer.
    if (result == CONNECT_OK || result == CONNECT_OK_DIFFERENT_MODEL) entry->state |= eState_Connected;
}

// Clears only the connected flag; the ticket stays, so the printer can be connected again without
// a new one.
void CDebugWindow::Disconnect()
{
    PrinterEntry* entry = CheckedWithTicket();
    if (!entry) {
        Log("Disconnect failed");
        return;
    }
    if (!(entry->state & eState_Connected)) {
        Log("Disconnect already done");
        return;
    }
    const DWORD began = GetTickCount();
    m_bus->Disconnect(entry->ticket);
    LogDuration("Disconnect: ", began);
    entry->state &= ~eState_Connected;
}

// Compares the wanted setting with the trap flag first, so disabling traps that were never enabled
// reports "already done" even without a connection. Otherwise a connection is needed. The flag
// changes only when the bus call succeeds.
void CDebugWindow::SetTraps(bool enable)
{
    const char* name = enable ? "Enable Traps" : "Disable Traps";
    PrinterEntry* entry = CheckedWithTicket();
    bool done = false;
    if (entry && bool(entry->state & eState_Traps) == enable) {
        Log("%s already done", name);
        done = true;
    } else if (entry && (entry->state & eState_Connected)) {
        const DWORD began = GetTickCount();
        const uint32_t window = windowNumber(m_window);
        // The window number and message number tell the bus where to report; the message comes
        // back through OnMessage to OnTrap. Both calls pass the same arguments.
        done = enable ? m_bus->EnableTrap(entry->ticket, window, kTrapArrived, nullptr, 1, nullptr, nullptr, nullptr)
                      : m_bus->DisableTrap(entry->ticket, window, kTrapArrived, nullptr, 1, nullptr, nullptr, nullptr);
        if (done) {
            LogDuration(enable ? "Enable Traps: " : "Disable Traps: ", began);
            entry->state = enable ? entry->state | eState_Traps : entry->state & ~eState_Traps;
        }
    } else if (entry) {
        Log("Need to establish a Connection first");
    }
    if (!done) Log("%s failed", name);
}

void CDebugWindow::PollTraps()
{
    PrinterEntry* entry = CheckedWithTicket();
    bool done = false;
    if (entry && (entry->state & eState_Traps)) {
        const DWORD began = GetTickCount();
        done = m_bus->PollForTraps(entry->ticket) != 0;
        if (done) {
            EventRecord event {};
            // A failed read of the event only leaves out its three lines; the poll itself still
            // counts as done. The time logged below covers both calls.
            if (m_bus->QueryPrinter(entry->ticket, kQueryDebugEvent, 0, &event, sizeof event)) {
                Log("Event: %ld", static_cast<long>(static_cast<int32_t>(event.EventType)));
                Log("Error code: %lu", static_cast<unsigned long>(event.ErrorCode));
                Log("priority : %ld", static_cast<long>(static_cast<int32_t>(event.Priority)));
            }
            LogDuration("Poll For Traps: ", began);
        }
    } else if (entry) {
        Log("Need to Enable Traps first");
    }
    if (!done) Log("PollForTraps failed");
}

// Finds the table row for the command, reads the record for the checked printer and prints it
// field by field. A missing ticket, a missing connection and a failed read all end in "Query
// failed".
void CDebugWindow::QueryDump(UINT command)
{
    const Dump* dump = nullptr;
    for (const Dump& d : dumps())
        if (d.command == command) dump = &d;
    if (!dump) {
        Log("Unsupported query");
        return;
    }
    PrinterEntry* entry = CheckedWithTicket();
    bool done = false;
    if (entry && (entry->state & eState_Connected)) {
        std::vector<uint8_t> record(QueryResultSize(dump->query));
        const DWORD began = GetTickCount();
        // An empty buffer means that the query has no known record size; the bus is then not asked
        // at all.
        done = !record.empty() &&
            m_bus->QueryPrinter(entry->ticket, dump->query, 0, record.data(), static_cast<uint32_t>(record.size())) !=
                0;
        if (done) {
            if (dump->heading) LogDuration(dump->heading, began);
            const uint8_t* bytes = record.data();
            for (const Field& field : dump->fields) {
                switch (field.kind) {
                case eField_I16:
                    // The cast to int16_t keeps the sign: the bytes FF FF print as -1 here, but as
                    // 65535 under eField_U16.
                    Log("%s%ld", field.label,
                        static_cast<long>(static_cast<int16_t>(LoadLittleEndian16(bytes + field.offset))));
                    break;
                case eField_I32:
                    Log("%s%ld", field.label,
                        static_cast<long>(static_cast<int32_t>(LoadLittleEndian32(bytes + field.offset))));
                    break;
                case eField_U8:
                    Log("%s%lu", field.label, static_cast<unsigned long>(bytes[field.offset]));
                    break;
                case eField_U16:
                    Log("%s%lu", field.label, static_cast<unsigned long>(LoadLittleEndian16(bytes + field.offset)));
                    break;
                case eField_Text:
                    // A text that fills its field may have no terminator, so strnlen stops at the
                    // field's size and the precision keeps Log from reading on into the next
                    // field.
                    Log("%s%.*s", field.label,
                        static_cast<int>(strnlen(reinterpret_cast<const char*>(bytes + field.offset), field.size)),
                        reinterpret_cast<const char*>(bytes + field.offset));
                    break;
                case eField_Bit4:
                    Log("%s%ld", field.label, (LoadLittleEndian32(bytes + field.offset) & 4) ? 1L : 0L);
                    break;
                }
            }
            if (dump->query == 125) {
                using query_layout::NVRAMInfo::Block;
                for (int row = 0; row < query_layout::NVRAMInfo::kBlockCount; ++row) {
                    std::string line;
                    for (size_t i = 0; i < Block.size; ++i) {
                        // Two hex digits, a space and the terminator fill the four bytes exactly;
                        // an unsigned byte never needs a third digit.
                        char hex[4];
                        std::snprintf(hex, sizeof hex, "%02x ", bytes[Block.At(static_cast<size_t>(row)) + i]);
                        line += hex;
                    }
                    Log("Row %ld\t:%s", static_cast<long>(row), line.c_str());
                }
            }
        }
    } else if (entry) {
        Log("Need to establish a Connection first");
    }
    if (!done) Log("Query failed");
}

// The message brings only the class, so the event itself is read from the bus with query 204, for
// the printer checked at this moment. Other classes, a missing ticket and a failed read leave no
// trace in the log.
void CDebugWindow::OnTrap(WPARAM trapClass)
{
    if (trapClass != 1) return;
    PrinterEntry* entry = CheckedWithTicket();
    if (!entry) return;
    EventRecord event {};
    if (!m_bus->QueryPrinter(entry->ticket, kQueryDebugEvent, 0, &event, sizeof event)) return;
    Log("Trap Event: %ld", static_cast<long>(static_cast<int32_t>(event.EventType)));
    Log("Error code: %lu", static_cast<unsigned long>(event.ErrorCode));
    Log("%s", "");
}

// Blocks until the window is closed and returns null in every case. With one of the three command
// words it opens no window, but only sends a message to one that is already there.
void* DebugWindow(HWND owner, HINSTANCE instance, const char* commandLine, int show)
{
    try {
        static const struct {
            const char* word;
            UINT message;
        } words[] = {
            {"killall", CDebugWindow::kCloseAll}, {"showall", CDebugWindow::kShow}, {"hideall", CDebugWindow::kHide}};
        for (const auto& w : words) {
            if (!commandLine || CSiStrcmpi(commandLine, w.word) != 0) continue;
            // The search goes by class name over the top-level windows of the desktop, so it can
            // reach a window of another process. The message is posted, so this call does not wait
            // for it to be handled.
            if (HWND open = FindWindowA(CDebugWindow::kClassName, nullptr)) PostMessageA(open, w.message, 0, 0);
            return nullptr;
        }
        {
            std::lock_guard guard(g_windowLock);
            if (g_window) return nullptr;
            g_window = new CDebugWindow(owner, instance, commandLine, show);
        }
        g_window->Run();
        if (Bus* bus = Bus::Instance()) bus->NovellCheck();
        std::lock_guard guard(g_windowLock);
        delete g_window;
        g_window = nullptr;
    } catch (...) {
        // Unwinding has already released a lock taken inside the try block, so locking again
        // cannot deadlock. If the constructor threw, g_window is still null and the delete does
        // nothing.
        std::lock_guard guard(g_windowLock);
        delete g_window;
        g_window = nullptr;
    }
    return nullptr;
}
