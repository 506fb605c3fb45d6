// The bridges to the outside web-update and network-install modules.
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/ui/WinUser.h"
#include "setup/BridgeRecords.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kv::setup;

namespace {

// Caps the caller's count in IsNewerVersionOnWeb, so its record block never exceeds 1024 * 1168 =
// 1196032 bytes.
constexpr int32_t kMaxQueryRecords = 1024;
// fetchName can copy up to this many bytes, the NUL included, so the portName buffer that a caller
// passes in must hold 256 bytes.
constexpr uint32_t kNameBufferSize = 256;
constexpr WORD kWaitCursorId = 32514;

// The installer calls these from one thread: the slots are unguarded.
HMODULE g_webUpdate = nullptr;
// ObtainDDPort loads this on first use and leaves it loaded, so the module keeps its wizard state
// for a later step back; DDCleanup frees it and sets it to null.
HMODULE g_networkInstall = nullptr;

extern "C" {
using ProxySetupProc = int32_t (*)();
using ForceLangProc = void (*)(uint16_t language);
using GetLatestDriverProc = int32_t (*)(int32_t count, uint8_t* records, int32_t queryArgument);
using QueryLatestDriverProc = int32_t (*)(uint8_t* record);
using DownloadDriverProc = int32_t (*)(uint8_t* record, int32_t downloadArgument);

using WizardStateProc = int32_t (*)(int32_t* state);
using WizardRunProc = int32_t (*)();
using WizardSetBitmapProc = int32_t (*)(const char* product, int32_t bitmapId);
using WizardSetFilterProc = int32_t (*)(const char* product, const char* modelFilter, int32_t filterFlags);
using WizardSetLanguageProc = int32_t (*)(int32_t languageIndex);
using WizardPrintPathProc = int32_t (*)(int32_t* kind);
using WizardNameProc = int32_t (*)(char* buffer, int32_t size, int32_t* length);
using WizardFinishProc = int32_t (*)(int32_t* work, int32_t reserved);
}

// A null module and a missing export both come out as null, so callers need to test just the
// returned pointer. The cast is unchecked: Proc must match the export's real signature.
template <class Proc>
Proc entry(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Proc>(GetProcAddress(module, name)) : nullptr;
}

// Null arguments become neutral values: language 0, empty texts, and 0 for the os code and
// version. Text B comes before text A here, in the same order as the exported functions take them;
// both are const char*, so a swap would compile unnoticed.
DriverQuery queryOf(const uint16_t* language, const char* systemName, const char* version, const char* textB,
    const char* textA, int32_t value)
{
    DriverQuery query;
    query.osCode = OsCodeFromName(systemName);
    query.language = language ? *language : 0;
    query.textA = textA ? textA : "";
    query.textB = textB ? textB : "";
    query.value = value;
    query.version = VersionFromText(version);
    return query;
}

// Kinds 2 and 3 have their name read through INPW_getQueueName, all others through
// INPW_getPortName.
bool isQueueKind(int32_t kind) { return kind == 2 || kind == 3; }

// Fills the name buffer with the selected print path's name through the
// entry named; the buffer stays empty when the module lacks it.
void fetchName(HMODULE module, const char* entryName, char* portName)
{
    auto name = entry<WizardNameProc>(module, entryName);
    // On this path portName is not written at all and keeps what the caller put there.
    if (!name || !portName) return;
    // Passed in as the buffer's size; what the module writes back is not read, as the text is
    // measured with strlen below.
    int32_t length = kNameBufferSize;
    char buffer[kNameBufferSize] = {};
    name(buffer, kNameBufferSize, &length);
    // The entry's status is ignored and it may fill all 256 bytes, so the last byte is forced to
    // NUL before strlen runs.
    buffer[kNameBufferSize - 1] = 0;
    std::memcpy(portName, buffer, std::strlen(buffer) + 1);
}

// The cursor shown while the wizard runs, put back when the call ends.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, and the destructor restores that one on every way
    // out of the scope, early returns included. Copies are deleted because each copy would restore
    // it again.
    WaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(kWaitCursorId)))) { }
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

}  // namespace

// The previous module is released first, so repeated calls hold one reference. The new one stays
// loaded even when Proxy_Setup is missing or answers 0, and IsNewerVersionOnWebA and
// DownloadNewerDrv use it until UninitializeInetDll. A null path just unloads and gives 0.
int32_t InitInetDll(const char* module)
{
    return Guarded(0, [&]() -> int32_t {
        if (g_webUpdate) FreeLibrary(g_webUpdate);
        g_webUpdate = module ? LoadLibraryA(module) : nullptr;
        auto setup = entry<ProxySetupProc>(g_webUpdate, "Proxy_Setup");
        return setup && setup() != 0 ? 1 : 0;
    });
}

// Setting the handle to null lets this be called twice, and makes later queries through
// g_webUpdate answer 0.
void UninitializeInetDll()
{
    if (g_webUpdate) FreeLibrary(g_webUpdate);
    g_webUpdate = nullptr;
}

// Asks about several drivers in one call through its own reference to the module, independent of
// g_webUpdate. The three lists run in parallel: item i of each goes into record i. With count 2,
// versions "1.5,2.0," fills both records, while "1.5,2.0" fills the first and leaves the second at
// 0, because an item needs its closing comma.
int32_t IsNewerVersionOnWeb(const char* module, const uint16_t* language, const char* systemName, const char* versions,
    const char* textsB, const char* textsA, int32_t queryArgument, int32_t value, int32_t count)
{
    return Guarded(0, [&]() -> int32_t {
        if (!module || count <= 0 || count > kMaxQueryRecords) return 0;
        HMODULE own = LoadLibraryA(module);
        if (!own) return 0;
        // Optional export, called before the query with the same language that the records carry.
        if (auto forceLang = entry<ForceLangProc>(own, "Force_Lang")) forceLang(language ? *language : 0);
        auto size = static_cast<size_t>(count);
        std::vector<DriverQuery> queries(size);
        std::vector<std::string> a = SplitCommaList(textsA ? textsA : "", size);
        std::vector<std::string> b = SplitCommaList(textsB ? textsB : "", size);
        std::vector<std::string> v = SplitCommaList(versions ? versions : "", size);
        for (size_t i = 0; i < size; ++i) {
            DriverQuery& q = queries[i];
            // A list may hold fewer items than count; the fields beyond its end keep their
            // defaults.
            if (i < a.size()) q.textA = a[i];
            if (i < b.size()) q.textB = b[i];
            if (i < v.size()) q.version = VersionFromText(v[i].c_str());
            q.osCode = OsCodeFromName(systemName);
            q.language = language ? *language : 0;
            q.value = value;
        }
        // The export gets one pointer and a count, so the records must lie end to end: record 1
        // starts at byte 1168, record 2 at 2336.
        std::vector<uint8_t> records(size * kDriverQueryRecordSize);
        for (size_t i = 0; i < size; ++i) {
            DriverQueryRecord record = EncodeDriverQuery(queries[i]);
            std::memcpy(records.data() + i * kDriverQueryRecordSize, record.data(), record.size());
        }
        int32_t result = 0;
        if (auto latest = entry<GetLatestDriverProc>(own, "Get_Latest_Driver"))
            result = latest(count, records.data(), queryArgument) != 0 ? 1 : 0;
        FreeLibrary(own);
        return result;
    });
}

// Uses the module that InitInetDll loaded. Without it, or without the export, the answer is 0; any
// nonzero answer from the module becomes 1.
int32_t IsNewerVersionOnWebA(const uint16_t* language, const char* systemName, const char* version, const char* textB,
    const char* textA, int32_t value)
{
    return Guarded(0, [&]() -> int32_t {
        DriverQueryRecord record = EncodeDriverQuery(queryOf(language, systemName, version, textB, textA, value));
        auto query = entry<QueryLatestDriverProc>(g_webUpdate, "Query_Latest_Driver");
        return query && query(record.data()) != 0 ? 1 : 0;
    });
}

int32_t DownloadNewerDrv(const uint16_t* language, const char* systemName, const char* version, const char* textB,
    const char* textA, int32_t downloadArgument, int32_t value)
{
    return Guarded(0, [&]() -> int32_t {
        if (!g_webUpdate) return 0;
        DriverQueryRecord record = EncodeDriverQuery(queryOf(language, systemName, version, textB, textA, value));
        // The query runs first on the same writable record, so whatever it stores there reaches
        // Download_Driver. Its answer is not tested.
        if (auto query = entry<QueryLatestDriverProc>(g_webUpdate, "Query_Latest_Driver")) query(record.data());
        auto download = entry<DownloadDriverProc>(g_webUpdate, "Download_Driver");
        // The module's own result is passed on as it is, and 0 also stands for a missing module or
        // export.
        return download ? download(record.data(), downloadArgument) : 0;
    });
}

// Runs the wizard and returns 2 when it ends with 11, 3 when it ends with 12, and 1 for everything
// else, both a finished run and a failure. portName is written only after a finished run whose
// print path could be read.
int32_t ObtainDDPort(char* portName, const char* module, const char* product, const char* modelFilter, int32_t bitmapId,
    int32_t back, uint32_t languageId, int32_t filterFlags)
{
    return Guarded(1, [&]() -> int32_t {
        WaitCursor wait;
        if (!module) return 1;
        // The path counts only while no module is loaded; later calls reuse the loaded one until
        // DDCleanup.
        if (!g_networkInstall) g_networkInstall = LoadLibraryA(module);
        HMODULE m = g_networkInstall;
        if (!m) return 1;
        int32_t state = 0;
        if (auto getState = entry<WizardStateProc>(m, "INPW_getState")) getState(&state);
        WizardRunProc run = nullptr;
        // Stepping back needs both the caller's request and state 3 in the module. Otherwise the
        // wizard starts afresh, and the reset has to come before the bitmap, filter and language
        // are set.
        if (back && state == 3) {
            run = entry<WizardRunProc>(m, "INPW_gatherNetworkInfoBack");
        } else {
            if (auto reset = entry<WizardRunProc>(m, "INPW_reset")) reset();
            if (auto setBitmap = entry<WizardSetBitmapProc>(m, "INPW_setBitmap")) setBitmap(product, bitmapId);
            if (auto setFilter = entry<WizardSetFilterProc>(m, "INPW_setModelStringFilter"))
                setFilter(product, modelFilter, filterFlags);
            if (auto setLanguage = entry<WizardSetLanguageProc>(m, "INPW_setLanguage"))
                setLanguage(LanguageIndexFromLangId(languageId));
            run = entry<WizardRunProc>(m, "INPW_gatherNetworkInfo");
        }
        if (!run) return 1;
        switch (run()) {
        case 0: {
            int32_t kind = 0;
            auto printPath = entry<WizardPrintPathProc>(m, "INPW_getSelectedPrintPath");
            if (printPath && printPath(&kind) == 0)
                fetchName(m, isQueueKind(kind) ? "INPW_getQueueName" : "INPW_getPortName", portName);
            return 1;
        }
        case 11:
            return 2;
        case 12:
            return 3;
        default:
            return 1;
        }
    });
}

// Ends the wizard session. The result is 2 for kind 0, 1 for other kinds that are not queues, and
// 3 for queue kinds, for a failed step and when no module is loaded. Kind 2, for example, fills
// portName with the queue name and returns 3.
int32_t DDCleanup(char* portName)
{
    return Guarded(3, [&]() -> int32_t {
        HMODULE m = g_networkInstall;
        if (!m) return 3;
        int32_t result = 3;
        int32_t work = 0, kind = 0;
        auto finish = entry<WizardFinishProc>(m, "INPW_finishNetworkInstall");
        auto printPath = entry<WizardPrintPathProc>(m, "INPW_getSelectedPrintPath");
        // The order of the tests is the order of the calls: the installation is finished first,
        // and the print path is read only when that gave 0.
        if (finish && finish(&work, 0) == 0 && printPath && printPath(&kind) == 0) {
            if (isQueueKind(kind)) {
                fetchName(m, "INPW_getQueueName", portName);
            } else {
                result = kind == 0 ? 2 : 1;
                fetchName(m, "INPW_getPortName", portName);
            }
        }
        // Runs even when finishing failed, and before FreeLibrary, since the code it calls lives
        // in the module. The null handle makes the next ObtainDDPort load it again.
        if (auto cleanup = entry<WizardRunProc>(m, "INPW_cleanup")) cleanup();
        FreeLibrary(m);
        g_networkInstall = nullptr;
        return result;
    });
}
