#include "toolbox/services/ServiceProcedures.h"

#include "platform/files/SystemInfo.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/FormPage.h"
#include "platform/shell/ShellApi.h"
#include "platform/spooler/Winspool.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "toolbox/services/RawJobs.h"
#include "toolbox/services/ServiceDialogs.h"
#include "toolbox/services/SvcResources.h"

#include <atomic>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace kv::svc {

namespace {

// Word indices of the capability record.
constexpr int kWordFeatures = 0, kWordAlignKind = 14, kWordCleanKind = 15, kWordSelfTestKind = 16;

// Template ids of the sequences, by the kind of procedure they serve.
constexpr uint16_t kAlignStart = 171, kAlignStartKind2 = 1659, kAlignSelect = 181, kAlignCheck = 182,
                   kAlignCheckKind2 = 190;
constexpr uint16_t kCleanDialogs[4] = {164, 165, 166, 167}, kCleanDialogsKind67[4] = {1660, 1661, 1662, 1663};
constexpr uint16_t kTextDialog = 180, kSelfTestDialog = 162, kSelfTestDialogKinds910 = 1665;
constexpr uint16_t kCalibrateStart = 184, kCalibrateChoice = 183, kPrinterServicesDialog = 189;

constexpr int kAlignButton = 1409, kCleanButtons[3] = {1400, 1401, 1402}, kCalibrateButton = 888;

// Raw jobs that other printer families' data holds; sending one that is
// absent fails.
constexpr uint32_t kJobCalibrate = 132, kJobAlignKind2 = 134, kJobSelfTest = 139, kJobAlignStart = 140,
                   kJobAlignEnd = 141, kJobBetweenCleanings = 144;

// Strings of the library: the family's name, the message of a cleaning job
// that could not be spooled.
constexpr UINT kFamilyNameString = 10129, kCleaningNotSentText = 10132;

constexpr uint32_t kAlignmentJobSize = 2048;
constexpr size_t kLeadingZeros = 600;  // before the kind-7 cleaning job and the wake-up sequence

constexpr int kNoInfoPicture = 18, kInfoPicture = 2752;
constexpr UINT kHardwareInfoTitle = 804, kCommTestTitle = 1698, kNoInfoText = 1669;
constexpr UINT kSelfTestTexts8[3] = {1542, 1537, 1541}, kSelfTestTexts910[3] = {1576, 1577, 1541};

// The pair list of the driver-update form: four caller pairs and the
// operating system in the fifth slot.
constexpr size_t kFormSlots = 5, kFormSlotChars = 259;
constexpr uint32_t kFormActionChars = 100;

// One procedure at a time in the process: the toolbox's worker and the
// Printer Services dialog's buttons may both ask.
std::atomic<int> g_busy {0};

class BusyClaim {
public:
    BusyClaim() : m_claimed(g_busy.exchange(1) == 0) { }
    ~BusyClaim()
    {
        if (m_claimed) g_busy.store(0);
    }
    BusyClaim(const BusyClaim&) = delete;
    BusyClaim& operator=(const BusyClaim&) = delete;
    explicit operator bool() const { return m_claimed; }

private:
    bool m_claimed;
};

int16_t run(HWND parent, uint16_t templateId, DialogKind kind, LPARAM parameter = 0)
{
    return RunServiceDialog(parent, templateId, ServiceDialogProc(kind), parameter);
}

bool sendJob(const char* printer, uint32_t job) { return SendRawJob(printer, job) != 0; }

// A buffer of zeros followed by the bytes, sent as one job.
int sendAfterZeros(const char* printer, const uint8_t* bytes, size_t size)
{
    std::vector<uint8_t> buffer(kLeadingZeros + size, 0);
    if (size) std::memcpy(buffer.data() + kLeadingZeros, bytes, size);
    return SendRawBuffer(printer, buffer.data(), static_cast<uint32_t>(buffer.size()));
}

struct AlignProcedure {
    const char* printer;
    int step;
    HWND parent;
    AlignSelection selection {};
};

void alignKinds134(AlignProcedure& p, bool kind4)
{
    p.step = kind4 ? 149 : 128;
    if (run(p.parent, kAlignStart, eDialog_AlignStart) != kAlignButton) return;
    if (!sendJob(p.printer, kJobAlignStart)) return;
    p.step = 129;
    if (run(p.parent, kAlignSelect, eDialog_AlignSelect, reinterpret_cast<LPARAM>(&p.selection)) != 3507) return;
    std::vector<uint8_t> job(kAlignmentJobSize, 0);
    // A failed build or send leaves the rest of the sequence to run.
    if (BuildAlignmentJob(job.data(), job.size(), p.selection))
        SendRawBuffer(p.printer, job.data(), static_cast<uint32_t>(job.size()));
    p.step = kind4 ? 150 : 130;
    if (!sendJob(p.printer, kJobAlignEnd)) return;
    p.step = 131;
    run(p.parent, kAlignCheck, eDialog_AlignCheck);
}

void alignKind2(AlignProcedure& p)
{
    if (run(p.parent, kAlignStartKind2, eDialog_AlignStart) != kAlignButton) return;
    if (!sendJob(p.printer, kJobAlignKind2)) return;
    run(p.parent, kAlignCheckKind2, eDialog_AlignCheck);
}

// Tells the user that a cleaning job could not be spooled (the printer was
// deleted, or the spooler refused it), so that no "done" page follows.
void tellCleaningNotSent(HWND parent)
{
    char text[256] = {}, caption[100] = {};
    LoadStringA(SvcModule(), kCleaningNotSentText, text, sizeof text);
    LoadStringA(SvcModule(), kFamilyNameString, caption, sizeof caption);
    MessageBoxA(IsWindow(parent) ? parent : nullptr, text, caption, MB_OK | MB_ICONERROR);
}

// Spools a cleaning job of the library; false only when there is a job and
// it could not be spooled (a job other families' data holds is passed over).
bool sendCleaningJob(const char* printer, uint32_t job)
{
    std::span<const uint8_t> bytes = FindSvcResource(kResType_RawJob, static_cast<uint16_t>(job));
    return bytes.empty() || SendRawBuffer(printer, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0;
}

// The three cleaning levels; each level's job after its button, and the
// next dialog only after that button. A job that cannot be spooled ends the
// sequence, told to the user: false.
bool cleanLevels(const char* printer, HWND parent, const uint16_t (&dialogs)[4], bool jobBetween)
{
    static constexpr DialogKind kinds[3] = {eDialog_Clean1, eDialog_Clean2, eDialog_Clean3};
    for (int level = 0; level < 3; ++level) {
        if (run(parent, dialogs[level], kinds[level]) != kCleanButtons[level]) return true;
        if (!sendCleaningJob(printer, eRawJob_CleanLevel1 + level) ||
            (jobBetween && !sendCleaningJob(printer, kJobBetweenCleanings))) {
            tellCleaningNotSent(parent);
            return false;
        }
    }
    run(parent, dialogs[3], eDialog_CleanDone);
    return true;
}

// Shows the text dialog with the KVTBRES title, and with the no-information
// text for a null message; nothing without KVTBRES.
void showText(HWND parent, UINT titleId, const char* message, int picture)
{
    HMODULE resources = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!resources) return;
    char title[80] = {};
    LoadStringA(resources, titleId, title, sizeof title);
    std::string text = message ? message : "";
    if (!message) {
        char noInfo[1024] = {};
        LoadStringA(resources, kNoInfoText, noInfo, sizeof noInfo);
        text = noInfo;
    }
    PrepareServiceDialog(eDialog_Text, picture);
    ServiceDialogRecord record;
    TextDialogParam param {text.c_str(), title, &record};
    run(parent, kTextDialog, eDialog_Text, reinterpret_cast<LPARAM>(&param));
    FreeLibrary(resources);
}

// The operating system pair of the form.
std::string osPair()
{
    OSVERSIONINFOA version {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return {};
    return OsFormText(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
}

}  // namespace

bool ReadPrinterCapability(const char* printerName, uint32_t item, void* buffer, uint32_t size)
{
    std::memset(buffer, 0, size);
    bool opened = false;
    std::string name;
    HANDLE printer = nullptr;
    std::string printerText = printerName ? printerName : "";
    if (printerName && OpenPrinterA(printerText.data(), &printer, nullptr)) {
        DWORD needed = 0;
        GetPrinterA(printer, 2, nullptr, 0, &needed);
        if (needed) {
            opened = true;
            std::vector<uint64_t> info(needed / 8 + 1);
            if (GetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(info.data()), needed, &needed)) {
                auto* two = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
                // A driver the data does not know keeps the record zero: no
                // sequence runs for it.
                name = two->pDriverName ? two->pDriverName : "";
                if (name.empty()) name = "?";
            }
        }
        ClosePrinter(printer);
    }
    if (name.empty()) {
        CISStringList names;
        if (::GetAllSupportedRealnames(&names) > 0 && names.Find(1)) name = names.Find(1);
    }
    uint32_t got = size;
    if (!name.empty()) ::GetDataFromSPC(name.c_str(), item, buffer, &got);
    return opened;
}

std::string OsFormText(uint32_t platformId, uint32_t major, uint32_t minor)
{
    switch (platformId) {
    case 0:
        return "os=Windows 3.1";
    case 1:
        return major > 4 || (major == 4 && minor > 0) ? "os=Windows 98" : "os=Windows 95";
    case 2:
        return "os=Windows NT " + std::to_string(major) + "." + std::to_string(minor);
    default:
        return {};
    }
}

}  // namespace kv::svc

using namespace kv::svc;

int AlignPenService(const char* printerName, const char* portName, int step, HWND parent)
{
    (void)portName;
    BusyClaim busy;
    if (!busy) return 0;
    uint32_t record[20];
    bool opened = ReadPrinterCapability(printerName, eCapItem_CapabilityRecord, record, sizeof record);
    uint32_t kind = record[kWordAlignKind];
    if (kind < 1 || kind > 4) return 0;
    AlignProcedure procedure {printerName, step, parent};
    if (kind == 2)
        alignKind2(procedure);
    else
        alignKinds134(procedure, kind == 4);
    return opened ? 1 : 0;
}

int CleanPenService(const char* printerName, const char*, int, HWND parent)
{
    BusyClaim busy;
    if (!busy) return 0;
    uint32_t record[20];
    ReadPrinterCapability(printerName, eCapItem_CapabilityRecord, record, sizeof record);
    switch (record[kWordCleanKind]) {
    case 0:  // no capability record: a printer the data does not know
        return 0;
    case 6:
        return cleanLevels(printerName, parent, kCleanDialogsKind67, true) ? 1 : 0;
    case 7: {
        if (run(parent, kCleanDialogsKind67[0], eDialog_Clean1) != kCleanButtons[0]) return 0;
        std::span<const uint8_t> job = FindSvcResource(kResType_RawJob, eRawJob_CleanLevel2);
        if (!job.empty() && !sendAfterZeros(printerName, job.data(), job.size())) {
            tellCleaningNotSent(parent);
            return 0;
        }
        run(parent, kCleanDialogsKind67[3], eDialog_CleanDone);
        return 0;
    }
    default:
        return cleanLevels(printerName, parent, kCleanDialogs, false) ? 1 : 0;
    }
}

int PrintSelfTest(const char* printerName, const char*, int, HWND parent)
{
    BusyClaim busy;
    if (!busy) return 0;
    uint32_t record[20];
    ReadPrinterCapability(printerName, eCapItem_CapabilityRecord, record, sizeof record);
    uint32_t kind = record[kWordSelfTestKind];
    if (kind != 8 && kind != 9 && kind != 10) return 0;
    const UINT* texts = kind == 8 ? kSelfTestTexts8 : kSelfTestTexts910;
    SelfTestParam param {{}, texts[0], texts[1], texts[2]};
    PrepareServiceDialog(eDialog_SelfTest, 71);
    int16_t answer = run(parent, kind == 8 ? kSelfTestDialog : kSelfTestDialogKinds910, eDialog_SelfTest,
        reinterpret_cast<LPARAM>(&param));
    if (answer != IDOK || kind == 8) return 0;
    if (kind == 9) return SendRawJob(printerName, kJobSelfTest);
    static const uint8_t wakeUp[] = {0x1B, '&', 'i', '5', 'W', 0x04, 0x9C, 0x00, 0x00, 0x00, 0x00, 0x00};
    return sendAfterZeros(printerName, wakeUp, sizeof wakeUp);
}

int PrintInkGauge(const char* printerName, const char*, int, HWND)
{
    BusyClaim busy;
    if (!busy) return 0;
    SendRawJob(printerName, eRawJob_InkGauge);
    return 1;
}

int CalibrateColor(const char* printerName, const char*, int, HWND parent)
{
    BusyClaim busy;
    if (!busy) return 0;
    if (run(parent, kCalibrateStart, eDialog_CalibrateStart) != kCalibrateButton) return 1;
    SendRawJob(printerName, kJobCalibrate);
    ServiceDialogRecord record;
    run(parent, kCalibrateChoice, eDialog_CalibrateChoice, reinterpret_cast<LPARAM>(&record));
    return 1;
}

int DisplayHardwareInfo(const char* printerName, const char* message, int length, HWND parent)
{
    BusyClaim busy;
    if (!busy) return 0;
    uint32_t pictures[2];
    ReadPrinterCapability(printerName, eCapItem_ResultPictures, pictures, sizeof pictures);
    if (length <= 0 || !message) {
        showText(parent, kHardwareInfoTitle, nullptr, pictures[1] ? static_cast<int>(pictures[1]) : kNoInfoPicture);
        return 1;
    }
    std::string text(message, strnlen(message, static_cast<size_t>(length)));
    showText(parent, kHardwareInfoTitle, text.c_str(), pictures[0] ? static_cast<int>(pictures[0]) : kInfoPicture);
    return 1;
}

int DisplayCommTestResult(const char* printerName, const char* message, int passed, HWND parent)
{
    uint32_t pictures[2];
    ReadPrinterCapability(printerName, eCapItem_ResultPictures, pictures, sizeof pictures);
    int picture = passed ? (pictures[0] ? static_cast<int>(pictures[0]) : kInfoPicture)
                         : (pictures[1] ? static_cast<int>(pictures[1]) : kNoInfoPicture);
    showText(parent, kCommTestTitle, message ? message : "", picture);
    return 1;
}

void PrinterService(HWND parent, int, const char* printerName, int)
{
    if (!printerName || !*printerName) return;
    char name[256] = {};
    std::strncpy(name, printerName, sizeof name - 1);
    PrinterServicesParam param {{}, name};
    run(parent, kPrinterServicesDialog, eDialog_PrinterServices, reinterpret_cast<LPARAM>(&param));
}

void ShowDriverInfo(int, int, const char* pairs, int)
{
    char action[kFormActionChars] = {};
    CISStringList names;
    if (::GetAllSupportedRealnames(&names) > 0 && names.Find(1))
        ::GetStrDataFromSPC(names.Find(1), eCapItem_DriverUpdateUrl, action, sizeof action);
    action[sizeof action - 1] = 0;
    kv::platform::FormPage page("updatedriver", action, kv::platform::eFormStyle_DriverUpdate);
    if (pairs) {
        std::vector<std::string> slots = kv::platform::SplitFormPairs(pairs, kFormSlots - 1, kFormSlotChars);
        slots.resize(kFormSlots);
        slots[kFormSlots - 1] = osPair();
        for (const std::string& slot : slots)
            if (!slot.empty()) page.AddPair(slot);
    }
    std::string path;
    if (page.Write(&path)) ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

int LaunchUrlBrowser(const char* address)
{
    if (!address) return 0;
    // The shell answers an error code of 32 or less when it opened nothing.
    auto result = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32 ? 1 : 0;
}

void LaunchToolbox(int, int, int, int) { }

int DoCableTest(int, int, int, int, int) { return 1; }
