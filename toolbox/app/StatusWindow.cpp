// The printer status object's trap window, its trap and alert handling, and
// the texts, tray icon and pictures that show the printer's status.
#include "toolbox/app/CPrinterStatus.h"

#include "platform/dc/DeviceContext.h"
#include "platform/kvcommon/CSDraw.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellApi.h"
#include "platform/threads/Thread.h"
#include "toolbox/app/AlertFilter.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxResources.h"
#include "toolbox/app/CTrayIcon.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/EventType.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Twenty looks with a pause of 100 ms after each miss let OpenAlertCard wait about two seconds at
// most for the help window.
constexpr int kCardLookAttempts = 20;
constexpr DWORD kCardLookPauseMs = 100;

// Event types whose alert comes from the printer's block message.
constexpr uint32_t kEventPauseReason = 55;
constexpr uint32_t kEventPauseReasonToo = 113;

// The tray frame shared by every status object: 0 to 3 busy, 0 or 1 alert.
std::atomic<int> g_trayFrame {0};

HMODULE toolboxModule()
{
    CToolboxApp* app = CToolboxApp::Instance();
    return app && app->Resources() ? app->Resources()->ToolboxModule() : nullptr;
}

HMODULE servicesModule()
{
    CToolboxApp* app = CToolboxApp::Instance();
    return app && app->Resources() ? app->Resources()->ServicesModule() : nullptr;
}

HWND mainWindow()
{
    CToolboxApp* app = CToolboxApp::Instance();
    return app ? app->MainWindow() : nullptr;
}

// The controls of each status feature, and 989, which is shown with the
// cartridges but never hidden with them.
struct FeatureControls {
    uint32_t feature;
    std::vector<int> ids;
};
const FeatureControls kFeatureControls[] = {
    {CapabilityRecord::kStatusCartridges, {975, 976, 977, 978}},
    {CapabilityRecord::kStatusSupplyLevels, {1606, 1607, 1601, 1602, 1603, 1604}},
    {CapabilityRecord::kStatusOnePen, {1620, 1621, 1622, 1623, 1624, 1625, 1626}},
};

}  // namespace

// WM_INITDIALOG brings the status object in lParam and ties it to the window; later messages carry
// no object, so FromTrapWindow finds it by the handle. A message that finds no object is left
// unhandled.
INT_PTR CPrinterStatus::StatusDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* status = reinterpret_cast<CPrinterStatus*>(lParam);
        if (!status) return 0;
        status->m_trapWindow = window;
        SetDlgItemTextA(
            status->m_pageWindow, CStatusPage::kStatusLine, LoadToolboxString(toolbox_strings::kConnecting).c_str());
        // Answering 0 here tells the dialog manager not to set the keyboard focus itself.
        return 0;
    }
    CPrinterStatus* status = FromTrapWindow(window);
    if (status && message == kTrapMessage) {
        // A flood of traps leaves many of these waiting: one reading of the
        // current event answers them all, so the page keeps up with the last.
        uint32_t classes = static_cast<uint32_t>(wParam);
        // Joining the masks with OR keeps each class bit: waiting masks 1 and 4 give 5, so a head
        // event in any one of them still reaches OnTrap.
        MSG waiting;
        while (PeekMessageA(&waiting, window, kTrapMessage, kTrapMessage, PM_REMOVE))
            classes |= static_cast<uint32_t>(waiting.wParam);
        status->OnTrap(classes);
        return 1;
    }
    if (status && message == kDisplayMessage) {
        status->ShowState(wParam != 0);
        return 1;
    }
    return 0;
}

// Posting moves the display work to the thread that owns the trap window. With no window, or when
// the post fails, the calling thread does the work itself. The handle is copied first so that the
// test and the post use the same value.
void CPrinterStatus::RequestDisplay(bool tray)
{
    HWND window = m_trapWindow;
    if (window && PostMessageA(window, kDisplayMessage, tray ? 1 : 0, 0)) return;
    ShowState(tray);
}

// A pending alert takes precedence over the busy and ready states: its text stays on the status
// line and the icon runs the alert frames. Otherwise the icon is steady when the printer is not
// busy and runs the busy frames when it is.
void CPrinterStatus::ShowState(bool tray)
{
    if (m_alertPending) {
        SetStatusLine(AlertText());
        if (tray) UpdateTrayIcon(true, false);
    } else {
        if (tray) UpdateTrayIcon(false, !m_busy);
        SetStatusLine(GetStatusText());
    }
}

// The handle is looked up among the page's current status objects, so a message for a window that
// none of them holds yields null and is ignored.
CPrinterStatus* CPrinterStatus::FromTrapWindow(HWND window)
{
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    if (!page || !window) return nullptr;
    for (const auto& status : page->StatusObjects())
        if (status->m_trapWindow == window) return status.get();
    return nullptr;
}

int CPrinterStatus::OnTrap(uint32_t trapClass)
{
    if (trapClass & kTrapClassHeadEvent) ReadCurrentEvent();
    return 1;
}

// Sorts the printer's current event into one of three outcomes: a new alert, the end of an alert,
// or no change. Four event types get their alert from further queries and return before the error
// code is looked at; the others go by the code.
void CPrinterStatus::ReadCurrentEvent()
{
    // The former record must be copied before it is cleared, because the comparison below needs
    // its error code to tell a new alert from a repeated one.
    EventRecord previous = m_event;
    std::memset(&m_event, 0, sizeof m_event);
    if (!QueryPrinter(status_records::kQueryCurrentEvent, &m_event, sizeof m_event)) return;
    switch (m_event.EventType) {
    case kEventPauseReason:
    case kEventPauseReasonToo:
        PauseReason();
        return;
    case EVENT_MEDIA_LOAD_ALERT:
        MediaLoadAlert();
        return;
    case EVENT_CARTRIDGE_CHANGE_ALERT:
        CartridgeChangeAlert();
        return;
    default:
        break;
    }
    uint32_t code = m_event.ErrorCode;
    if (code == kEventNone) {
        NoEvent();
    } else if (code == kEventHidden) {
        // An event that is not shown changes nothing.
    } else if (code != previous.ErrorCode) {
        RaiseAlert(code);
    } else {
        // A repeated code opens no second card. It sets the steady icon and the name tip, while
        // m_alertPending and the alert text stay as they were.
        UpdateTrayIcon(false, true);
        SetTrayTip(NameTip());
    }
}

// Makes the code's string the current alert. A code without a string still counts as pending, but
// leaves the status line, the tray tip and the help card alone.
void CPrinterStatus::RaiseAlert(uint32_t code)
{
    char loaded[256] = {};
    CToolboxApp* app = CToolboxApp::Instance();
    if (app && app->Resources()) app->Resources()->LoadAlertString(code, loaded, sizeof loaded);
    std::string text = loaded;
    SetAlertText(text);
    m_alertPending = true;
    if (!text.empty()) {
        SetStatusLine(text);
        SetTrayTip(text);
        // ShowAlert stores the topic only once its filter lets the alert through. Storing it here
        // as well lets ReshowAlertCard open the right topic for an alert that was filtered out.
        m_alertTopic = ::AlertTopic(code);
        ShowAlert(code);
    }
}

// An alert whose text is a string of its own, with the topic as its code.
void CPrinterStatus::RaiseAlertText(int stringId, uint16_t topic)
{
    std::string text = LoadToolboxString(static_cast<UINT>(stringId));
    SetAlertText(text);
    m_alertPending = true;
    SetStatusLine(text);
    SetTrayTip(text);
    ShowAlert(topic);
}

void CPrinterStatus::NoEvent()
{
    // m_alertCard is set by OpenAlertCard, so the help program is told to quit only if this object
    // has asked for a card since the last clearing.
    if (m_alertCard) {
        char helpFile[MAX_PATH];
        if (GetHelpFilePath(helpFile, sizeof helpFile, false) > 0)
            WinHelpA(mainWindow(), helpFile, HELP_TCARD | HELP_QUIT, 0);
        // The close message is posted, not sent, so this thread does not wait for the help window
        // to handle it.
        if (HWND card = FindWindowA("MS_TCARDHELP", nullptr)) PostMessageA(card, WM_CLOSE, 0, 0);
        m_alertCard = false;
    }
    m_alertPending = false;
    SetStatusLine(GetStatusText());
    UpdateTrayIcon(false, true);
    SetTrayTip(NameTip());
}

// The pause reason of events 55 and 113, from the block message's first
// eight hexadecimal digits.
void CPrinterStatus::PauseReason()
{
    if (!QueryPrinter(status_records::kQueryBlockMessage, m_engine.data(), m_engine.size())) return;
    // When the message yields no code, the alert state stays as it was.
    if (auto code = PauseReasonCode(status_records::BlockMessage(m_engine))) RaiseAlert(*code);
}

void CPrinterStatus::MediaLoadAlert()
{
    status_records::StatusWords words {};
    // Status word 1 is used only if bit 0x2 of the valid fields says that it was filled in;
    // without it no alert is raised.
    if (!QueryPrinter(status_records::kQueryStatusWords, words.data(), words.size()) ||
        !(status_records::ValidFields(words) & 0x2))
        return;
    uint32_t second = status_records::StatusWord(words, 1);
    std::optional<int16_t> size;
    status_records::RequiredMediaInfo media {};
    // The required media is asked for only when bit 0x20 is set and bit 0x2 is clear: 0x20 leads
    // to the query, 0x22 does not. If the query fails, size stays empty and MediaLoadCode decides
    // from the word alone.
    if (!(second & 0x2) && (second & 0x20) &&
        QueryPrinter(status_records::kQueryRequiredMedia, media.data(), media.size()))
        size = status_records::MediaSize(media);
    if (auto code = MediaLoadCode(second, size)) RaiseAlert(*code);
}

// Chooses a string and a help topic in steps: 884 when CheckJobActivity answers zero, otherwise by
// the pen letter. A failed pen query and an unlisted letter share the general pair, 853 with topic
// 85.
void CPrinterStatus::CartridgeChangeAlert()
{
    if (!CheckJobActivity()) {
        RaiseAlertText(884, 116);
        return;
    }
    status_records::OnePenPrinterInfo pen {};
    if (!QueryPrinter(status_records::kQueryOnePen, pen.data(), pen.size())) {
        RaiseAlertText(853, 85);
        return;
    }
    {
        // The query fills a local record first, so the lock is held just for the copy and the
        // drawing methods are not kept waiting on the printer.
        std::lock_guard guard(m_lock);
        m_pen = pen;
    }
    // Invalidated after m_pen is stored, so that the repaint reads the new record.
    InvalidateControl(1620);
    InvalidateControl(1625);
    switch (status_records::PenLetter(pen)) {
    case 'C':
    case 'D':
        RaiseAlertText(1038, 81);
        break;
    case 'L':
    case 'R':
        RaiseAlertText(1037, 80);
        break;
    default:
        RaiseAlertText(853, 85);
        break;
    }
}

// The settings act in order: with error messages off there is neither card nor sound, though the
// callers have already set the status line and the tip. CheckOwnJob must come before the filter,
// which reads m_ownJob.
void CPrinterStatus::ShowAlert(uint32_t code)
{
    CToolboxApp* app = CToolboxApp::Instance();
    CStatusPage* page = app ? app->StatusPage() : nullptr;
    if (!page) return;
    const AlertSettings& settings = page->Alerts();
    if (!settings.displayErrorMessages) return;
    if (!settings.allUsers) CheckOwnJob();
    if (!AlertPassesFilter(settings, code, m_ownJob)) return;
    m_alertTopic = ::AlertTopic(code);
    OpenAlertCard(false);
    if (settings.audioAlert) MessageBeep(MB_ICONASTERISK);
}

// Asks the help program for the topic unless the card is already open, then brings its window to
// the front. The context number is the model's base plus the topic: a base of 1000 and topic 81
// would give 1081.
void CPrinterStatus::OpenAlertCard(bool alreadyOpen)
{
    if (!alreadyOpen) {
        char helpFile[MAX_PATH];
        if (GetHelpFilePath(helpFile, sizeof helpFile, true) > 0)
            WinHelpA(mainWindow(), helpFile, HELP_TCARD | HELP_CONTEXT, m_capabilities.HelpTopicBase() + m_alertTopic);
    }
    HWND card = nullptr;
    // The help program creates its window in its own time, so the window is polled for. The
    // calling thread is blocked meanwhile.
    for (int attempt = 0; attempt < kCardLookAttempts; ++attempt) {
        card = FindWindowA("MS_WINTOPIC_SECONDARY", nullptr);
        if (card) break;
        Sleep(kCardLookPauseMs);
    }
    if (card) {
        InvalidateRect(card, nullptr, TRUE);
        ShowWindow(card, SW_SHOWNORMAL);
        UpdateWindow(card);
        SetForegroundWindow(card);
    }
    // Set even if no window turned up in time, so that NoEvent still sends the quit request for a
    // card that appears late.
    m_alertCard = true;
}

void CPrinterStatus::ReshowAlertCard()
{
    if (m_event.ErrorCode != kEventNone && m_event.ErrorCode != kEventHidden) OpenAlertCard(m_alertCard);
}

// The order of the tests is the precedence: no valid status comes before busy, and busy before the
// ready texts. Without a printer entry the port name is empty.
std::string CPrinterStatus::GetStatusText() const
{
    if (!m_statusValid)
        return FormatOneText(LoadToolboxString(toolbox_strings::kNoStatus, 512), m_entry ? m_entry->PortName : "");
    if (m_busy) return LoadToolboxString(toolbox_strings::kBusy);
    if (m_portType == ePort_LocalIR) return LoadToolboxString(toolbox_strings::kReadyOnInfrared);
    return LoadToolboxString(toolbox_strings::kReady);
}

// Picks the icon and moves the shared frame on; the alert animation wins if both flags are set.
// The masks bring a frame left by the other animation into range: busy frame 3 becomes alert frame
// 1, and the next is 0. A steady icon resets the count, so an animation after it starts at frame
// 0.
void CPrinterStatus::UpdateTrayIcon(bool alertAnimation, bool steady)
{
    uint16_t id;
    if (alertAnimation) {
        int frame = g_trayFrame.load() & 1;
        id = m_trayIcons.AlertFrame(frame);
        g_trayFrame = frame ^ 1;
    } else if (steady) {
        id = m_trayIcons.Steady();
        g_trayFrame = 0;
    } else {
        int frame = g_trayFrame.load() & 3;
        id = m_trayIcons.BusyFrame(frame);
        g_trayFrame = (frame + 1) % 4;
    }
    CToolboxApp* app = CToolboxApp::Instance();
    if (app && app->TrayIcon()) app->TrayIcon()->SetIcon(LoadIconA(toolboxModule(), MAKEINTRESOURCEA(id)));
}

int CPrinterStatus::ShowNotAvailable(HWND window)
{
    UINT text = toolbox_strings::kNotAvailable;
    if (m_portType == ePort_FILE) text = toolbox_strings::kNotAvailableOnFile;
    if (m_portType == ePort_LocalIR) {
        text = toolbox_strings::kNotAvailableOnInfrared;
        ShowWindow(GetDlgItem(window, CStatusPage::kReconnect), SW_HIDE);
    }
    SetDlgItemTextA(window, CStatusPage::kNotAvailable, LoadToolboxString(text).c_str());
    ShowWindow(GetDlgItem(window, CStatusPage::kNotAvailable), SW_SHOW);
    return 1;
}

void CPrinterStatus::ShowControls(bool show)
{
    for (const auto& feature : kFeatureControls) {
        // When no row matches the feature bit, no control is shown or hidden.
        if (feature.feature != FeatureBit()) continue;
        for (int id : feature.ids)
            ShowWindow(GetDlgItem(m_pageWindow, id), show ? SW_SHOW : SW_HIDE);
    }
}

void CPrinterStatus::ShowFeatureControls()
{
    ShowControls(true);
    if (FeatureBit() == CapabilityRecord::kStatusCartridges)
        ShowWindow(GetDlgItem(m_pageWindow, CStatusPage::kCartridgeInfo), SW_SHOW);
    ShowWindow(GetDlgItem(m_pageWindow, CStatusPage::kNotAvailable), SW_HIDE);
    ShowWindow(GetDlgItem(m_pageWindow, CStatusPage::kReconnect), SW_HIDE);
}

void CPrinterStatus::HideFeatureControls()
{
    ShowControls(false);
    ShowWindow(GetDlgItem(m_pageWindow, CStatusPage::kNotAvailable), SW_SHOW);
    ShowWindow(GetDlgItem(m_pageWindow, CStatusPage::kReconnect), m_portType == ePort_FILE ? SW_HIDE : SW_SHOW);
}

// Draws a picture transparent on the item, keeping it in `kept` in place of
// the one kept before; 0 when the picture does not load.
int CPrinterStatus::DrawPicture(HBITMAP& kept, HMODULE module, int bitmapId, const DRAWITEMSTRUCT* item)
{
    HBITMAP picture = LoadBitmapA(module, MAKEINTRESOURCEA(static_cast<WORD>(bitmapId)));
    if (!picture) return 0;
    SetBkColor(item->hDC, GetSysColor(COLOR_BTNFACE));
    if (HBITMAP transparent = CSMakeTransparentBitmap(picture, item->hDC)) {
        CSDrawBitmap(transparent, item);
        DeleteObject(transparent);
    }
    // The former picture is deleted only after the new one has loaded, so a failed load leaves the
    // kept handle valid.
    if (kept) DeleteObject(kept);
    kept = picture;
    return 1;
}

// Answers 0 only while there is no valid supply record; an unusable item or cartridge number
// answers 1 without drawing.
int CPrinterStatus::DrawCartridge(const DRAWITEMSTRUCT* item, int cartridge)
{
    static constexpr int kBases[4] = {80, 90, 100, 110};
    if (!m_supplyValid) return 0;
    if (!item || cartridge < 0 || cartridge > 3) return 1;
    uint8_t level;
    {
        std::lock_guard guard(m_lock);
        level = status_records::CartridgeLevel(m_supply, cartridge);
    }
    // Each cartridge has a block of ten bitmap numbers, one for each 12 units of level: level 50
    // on cartridge 2 gives 100 + 4 = 104.
    DrawPicture(m_cartridgeBitmaps[cartridge], toolboxModule(), kBases[cartridge] + level / 12, item);
    return 1;
}

int CPrinterStatus::DrawSupplyLevel(const DRAWITEMSTRUCT* item, int which)
{
    if (!m_supplyLevelsValid || !item || (which != 0 && which != 1)) return 1;
    HBITMAP& kept = m_levelBitmaps[which];
    // The level is read only while no bitmap is kept. A kept bitmap is drawn again whatever the
    // level has become, so a new level shows only after this entry has been emptied.
    if (!kept) {
        int level;
        {
            std::lock_guard guard(m_lock);
            level = status_records::SupplyLevel(m_supplyLevels, which);
        }
        // Steps of ten, clamped to ten pictures: level 37 gives 124 or 134, and level 100 gives
        // 130 or 140 because 10 is cut to 9.
        int id = (which == 0 ? 121 : 131) + std::clamp(level / 10, 0, 9);
        kept = LoadBitmapA(servicesModule(), MAKEINTRESOURCEA(static_cast<WORD>(id)));
    }
    SetBkColor(item->hDC, GetSysColor(COLOR_BTNFACE));
    if (HBITMAP transparent = kept ? CSMakeTransparentBitmap(kept, item->hDC) : nullptr) {
        CSDrawBitmap(transparent, item);
        DeleteObject(transparent);
    }
    return 1;
}

// Letter 0 answers 1 and changes nothing, and an unlisted letter answers 0. With a null item the
// texts are still refreshed, but no picture is drawn.
int CPrinterStatus::DrawPenType(const DRAWITEMSTRUCT* item)
{
    char letter;
    {
        std::lock_guard guard(m_lock);
        letter = status_records::PenLetter(m_pen);
    }
    int bitmap = 0, text = 0;
    switch (letter) {
    case 0:
        return 1;
    case 'A':
        bitmap = 2760;
        text = 1036;
        break;
    case 'C':
    case 'D':
        bitmap = 2758;
        text = 1844;
        break;
    case 'L':
    case 'R':
        bitmap = 2759;
        text = 1845;
        break;
    default:
        return 0;
    }
    if (item) DrawPicture(m_penBitmap, servicesModule(), bitmap, item);
    SetDlgItemTextA(m_pageWindow, 1621, LoadToolboxString(static_cast<UINT>(text)).c_str());
    UpdatePowerText();
    return 1;
}

int CPrinterStatus::DrawBatteryLevel(const DRAWITEMSTRUCT* item)
{
    int32_t battery;
    {
        std::lock_guard guard(m_lock);
        battery = status_records::BatteryLevel(m_pen);
    }
    // Without DisconnectWhenIdle the four battery controls are hidden and nothing is drawn.
    if (!DisconnectWhenIdle()) {
        for (int id : {1624, 1622, 1623, 1625})
            ShowWindow(GetDlgItem(m_pageWindow, id), SW_HIDE);
        return 1;
    }
    // Up to 4 the lowest picture, 2761, is used; above that there is one for each 20 units: 5
    // gives 2762, 50 gives 2764 and 100 gives 2767.
    int id = battery <= 4 ? 2761 : 2762 + battery / 20;
    if (item) DrawPicture(m_batteryBitmap, servicesModule(), id, item);
    return 1;
}

void CPrinterStatus::UpdatePowerText()
{
    std::string first = LoadToolboxString(toolbox_strings::kPowerPrefix);
    if (first.empty()) return;
    // PowerModeBit1 is tested first and so decides when both conditions hold.
    UINT second = PowerModeBit1() ? toolbox_strings::kPowerBattery
        : DisconnectWhenIdle()    ? toolbox_strings::kPowerCharging
                                  : toolbox_strings::kPowerMains;
    std::string text = (first + LoadToolboxString(second)).substr(0, 127);
    SetDlgItemTextA(m_pageWindow, 1626, text.c_str());
}

std::string CPrinterStatus::NameTip() const
{
    // The name may fill its field without a terminator, so its length is bounded by the field's
    // size.
    return NameTipOf(
        m_entry ? std::string(m_entry->RealName, strnlen(m_entry->RealName, sizeof m_entry->RealName)) : std::string());
}

// Swaps the last seven characters for "Toolbox": "Quill Printer" becomes "Quill Toolbox". A name
// of seven characters or fewer gives just "Toolbox".
std::string CPrinterStatus::NameTipOf(const std::string& realName)
{
    return realName.substr(0, realName.size() > 7 ? realName.size() - 7 : 0) + "Toolbox";
}

void CPrinterStatus::SetStatusLine(const std::string& text)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (CStatusPage* page = app ? app->StatusPage() : nullptr) page->SetStatusLine(text.c_str());
}

void CPrinterStatus::SetTrayTip(const std::string& text)
{
    CToolboxApp* app = CToolboxApp::Instance();
    if (app && app->TrayIcon()) app->TrayIcon()->SetTip(text.c_str());
}

void CPrinterStatus::InvalidateControl(int id)
{
    // The test is needed because InvalidateRect with a null window would redraw all windows on the
    // screen.
    if (HWND control = GetDlgItem(m_pageWindow, id)) InvalidateRect(control, nullptr, TRUE);
}
