#include "driverui/GPlugInPropertySheets.h"
#include "driverui/GUIPlugIn.h"
#include "driverui/GUIPlugInList.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "tests/driverui/data/StandInPlugIn.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The stand-in plug-ins, built beside this program: pages counted / filled.
//   KVPLGA 3/3, KVPLGB 2/2, KVPLGOVER 2/3, KVPLGC5 0 pages and configuration
//   answer 5, KVPLGV1 interface version 1, KVPLGNOSET without
//   UI_SETTINGSTOCONFIG.
const char* const kStandIns[] = {"KVPLGA", "KVPLGB", "KVPLGOVER", "KVPLGC5", "KVPLGV1", "KVPLGNOSET"};

// A null module stands for the running program, so the libraries are found next to the test binary
// whatever the working directory is.
fs::path besideProgram(const std::string& name)
{
    return kv::platform::moduleFilePath(nullptr).parent_path() / ("lib" + name + ".so");
}

// A device model naming the plug-ins in its plug-in list.
std::unique_ptr<GAttributeComposite> modelNaming(const std::vector<const char*>& names)
{
    // The names share key 0, so nothing but their order of insertion ranks them, and that is the
    // order the list test expects back.
    auto model = std::make_unique<GAttributeComposite>(eAttr_DeviceModel);
    auto* list = new GAttributeComposite(eAttr_UiPluginList);
    for (const char* name : names)
        list->insert(new GStringAttribute(name, 0));
    model->insert(list);
    return model;
}

// Finds the journal of a plug-in that is already loaded and never loads one, so null also tells
// that the library is gone. GetModuleHandleA takes no reference, so the pointer is good only as
// long as the host, or a Held, keeps the module.
StandInJournal* journalOf(const char* name)
{
    HMODULE module = GetModuleHandleA(name);
    if (module == nullptr) return nullptr;
    auto entry = reinterpret_cast<PFNSTANDINJOURNAL>(GetProcAddress(module, "StandInJournalOf"));
    return entry != nullptr ? entry() : nullptr;
}

// Keeps a plug-in loaded, so its journal can be read after the host
// unloaded it.
class Held {
public:
    explicit Held(const char16_t* name) : m_module(GUIPlugIn::loadLibrary(name, m_error)) { }
    ~Held()
    {
        if (m_module) FreeLibrary(m_module);
    }
    // A copy would free the same module twice and take away a reference that belongs to the host.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    // Must stay declared before m_module. Members are initialised in this order, and loading the
    // module writes into m_error; the other way round, the initialiser here would wipe the answer
    // afterwards.
    LONG m_error = 0;
    HMODULE m_module;
};

std::string entriesOf(const StandInJournal& journal)
{
    std::string text;
    for (int i = 0; i < journal.calls; ++i)
        text += journal.call[i].entry;
    return text;
}

class PlugInHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path directory = kv::platform::HostConfig::driverDirectory();
        for (const char* name : kStandIns)
            fs::copy_file(besideProgram(name), directory / besideProgram(name).filename());
    }

    // The context keeps bare pointers, so the model must outlive it. Everything not set here is
    // zero, which leaves the settings null and the page array empty.
    UI_PLUGIN_CONTEXT contextFor(const GAttributeComposite& model)
    {
        UI_PLUGIN_CONTEXT context {};
        context.cbSize = sizeof(UI_PLUGIN_CONTEXT);
        context.pDeviceModel = const_cast<GAttributeComposite*>(&model);
        return context;
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(PlugInHostTest, BindsOnlyUsablePlugInsFromTheDriverDirectory)
{
    // "kvplga.dll" shows that neither letter case nor the extension matters. Names with either
    // kind of slash must fail even though KVPLGA itself is there, which keeps loading inside the
    // driver directory.
    const struct {
        const char* name;
        int bound;
    } cases[] = {
        {"KVPLGA", 1},
        {"kvplga.dll", 1},
        {"KVPLGV1", 0},     // answers interface version 1
        {"KVPLGNOSET", 0},  // lacks UI_SETTINGSTOCONFIG
        {"KVPLGMISSING", 0},
        {"../KVPLGA", 0},
        {"sub/KVPLGA", 0},
        {"sub\\KVPLGA", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round only, so whatever it loaded is released before the next name is
        // tried and before the check after the loop.
        GUIPlugIn plugIn(RWWString(c.name, RWWString::ascii));
        EXPECT_EQ(plugIn.isBound(), c.bound);
        EXPECT_EQ(plugIn.module() != nullptr, c.bound == 1);
    }
    // The one answering version 1 is freed again.
    EXPECT_EQ(GetModuleHandleA("KVPLGV1"), nullptr);
}

TEST_F(PlugInHostTest, APlugInBesideTheProgramButNotInTheDriverDirectoryIsNotLoaded)
{
    // Removes only the driver directory's copy. The one beside the program stays, as the next line
    // makes sure, so a loader that searched there as well would still find it.
    fs::remove(kv::platform::HostConfig::driverDirectory() / "libKVPLGB.so");
    ASSERT_TRUE(fs::exists(besideProgram("KVPLGB")));
    LONG error = 0;
    EXPECT_EQ(GUIPlugIn::loadLibrary(u"KVPLGB", error), nullptr);
    // -1 is the mark of success here, as the successful load below shows; a failure must leave
    // something else.
    EXPECT_NE(error, -1);
    HMODULE found = GUIPlugIn::loadLibrary(u"KVPLGA", error);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(error, -1);
    // loadLibrary was called directly, without an owning object, so the reference it gave has to
    // be returned by hand.
    FreeLibrary(found);
}

TEST_F(PlugInHostTest, ListKeepsTheModelsUsablePlugInsInOrder)
{
    const auto model = modelNaming({"KVPLGV1", "KVPLGB", "KVPLGNOSET", "KVPLGA"});
    UI_PLUGIN_CONTEXT context = contextFor(*model);
    GUIPlugInList list;
    // Four names go in and two come out: the unusable ones leave no gaps, so the survivors sit at
    // 0 and 1.
    ASSERT_EQ(list.load(&context), 2);
    EXPECT_EQ(list.plugIns()[0]->name(), RWWString(u"KVPLGB"));
    EXPECT_EQ(list.plugIns()[1]->name(), RWWString(u"KVPLGA"));
}

TEST_F(PlugInHostTest, APlugInNamedOnlyByTheSettingsIsNeverLoaded)
{
    const auto model = modelNaming({});
    GAttributeComposite settings(eAttr_None);
    // Has the same key and shape as the model's own list, so a host that looked into the settings
    // would find KVPLGA and load it.
    auto* named = new GAttributeComposite(eAttr_UiPluginList);
    named->insert(new GStringAttribute("KVPLGA", 0));
    settings.insert(named);
    UI_PLUGIN_CONTEXT context = contextFor(*model);
    context.pSettings = &settings;
    GUIPlugInList list;
    EXPECT_EQ(list.load(&context), 0);
    EXPECT_EQ(list.buildPages(&context), 0);
    EXPECT_EQ(GetModuleHandleA("KVPLGA"), nullptr);
}

TEST_F(PlugInHostTest, PagesAreCountedThenFilledFromEachPlugInsIndex)
{
    const auto model = modelNaming({"KVPLGA", "KVPLGB"});
    UI_PLUGIN_CONTEXT context = contextFor(*model);
    GUIPlugInList list;
    // Taken before the pages are built, so both libraries stay loaded past list.destroy() and
    // their journals can still be read after it.
    const Held heldA(u"KVPLGA"), heldB(u"KVPLGB");
    // KVPLGA brings three pages and KVPLGB two.
    ASSERT_EQ(list.buildPages(&context), 5);
    ASSERT_EQ(context.cPages, 5);
    ASSERT_NE(context.pPages, nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(context.pPages[i].dwSize, sizeof(PROPSHEETPAGEW));
        // Each record's lParam carries the address of the host's own page data. That is how the
        // callbacks get from a sheet page back to its context.
        const auto* page = reinterpret_cast<const UI_PLUGIN_PAGE*>(context.pPages[i].lParam);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->cbSize, sizeof(UI_PLUGIN_PAGE));
        EXPECT_EQ(page->pContext, &context);
        EXPECT_EQ(page->hHostPage, nullptr);
        EXPECT_EQ(page->pPageObject, nullptr);
    }
    const StandInJournal* a = journalOf("KVPLGA");
    const StandInJournal* b = journalOf("KVPLGB");
    ASSERT_TRUE(a && b);
    // Two calls each: the first without a page array, only to count, and the second with it, to
    // fill.
    ASSERT_EQ(entriesOf(*a), "II");
    ASSERT_EQ(entriesOf(*b), "II");
    EXPECT_FALSE(a->call[0].withPages);
    EXPECT_TRUE(a->call[1].withPages);
    EXPECT_EQ(a->call[1].pageIndex, 0);
    // KVPLGA filled records 0 to 2, so KVPLGB starts at 3.
    EXPECT_EQ(b->call[1].pageIndex, 3);

    // Each plug-in gets its own object back, in every call after the one
    // that made it; the shared slot never carries the other's.
    list.destroy(&context);
    ASSERT_EQ(entriesOf(*a), "IID");
    ASSERT_EQ(entriesOf(*b), "IID");
    for (const StandInJournal* journal : {a, b}) {
        for (int i = 0; i < journal->calls; ++i)
            EXPECT_TRUE(journal->call[i].ownData) << i;
    }
    // Destroying clears the context as well as the list, so no pointer to the freed records is
    // left in it.
    EXPECT_EQ(context.pPages, nullptr);
    EXPECT_EQ(context.cPages, 0);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(PlugInHostTest, APlugInFillingMoreThanItCountedIsDestroyedOnceAndTheNextKeepsItsIndex)
{
    // Counts 2 + 2 + 3: the overfilling plug-in's third page would be the
    // next plug-in's first, and that one's last would lie past the records.
    const auto model = modelNaming({"KVPLGB", "KVPLGOVER", "KVPLGA"});
    UI_PLUGIN_CONTEXT context = contextFor(*model);
    GUIPlugInList list;
    const Held heldOver(u"KVPLGOVER"), heldA(u"KVPLGA");
    // Room is made for the counted 2 + 2 + 3 = 7 records, but only 2 + 3 = 5 are built: KVPLGOVER
    // answers 3 after counting 2, and its pages are dropped.
    EXPECT_EQ(list.buildPages(&context), 5);
    EXPECT_EQ(context.cPages, 7);
    const StandInJournal* over = journalOf("KVPLGOVER");
    const StandInJournal* a = journalOf("KVPLGA");
    ASSERT_TRUE(over && a);
    // The D is already there before list.destroy(), so the overfilling plug-in was destroyed
    // during the build. The same string after destroy() shows that this does not happen twice.
    EXPECT_EQ(entriesOf(*over), "IID");
    EXPECT_EQ(over->call[1].pageIndex, 2);
    // The same index KVPLGOVER was given: the refused pages do not move the next plug-in along.
    EXPECT_EQ(a->call[1].pageIndex, 2);
    list.destroy(&context);
    EXPECT_EQ(entriesOf(*over), "IID");
    EXPECT_EQ(entriesOf(*a), "IID");
}

TEST_F(PlugInHostTest, NoPagesLeaveTheContextUntouched)
{
    const auto model = modelNaming({"KVPLGC5"});
    UI_PLUGIN_CONTEXT context = contextFor(*model);
    GUIPlugInList list;
    EXPECT_EQ(list.buildPages(&context), 0);
    EXPECT_EQ(context.pPages, nullptr);
    EXPECT_EQ(context.cPages, 0);
}

TEST_F(PlugInHostTest, ConfigurationPassAnswersTheLastNonZeroAnswer)
{
    const auto model = modelNaming({"KVPLGA", "KVPLGC5", "KVPLGB"});
    UI_PLUGIN_CONTEXT context = contextFor(*model);
    GUIPlugInList list;
    // KVPLGB is asked after KVPLGC5 and the result is still 5, so a later zero does not replace an
    // earlier answer.
    EXPECT_EQ(list.configToSettings(&context), 5);
    EXPECT_EQ(list.settingsToConfig(&context), 0);
    EXPECT_EQ(entriesOf(*journalOf("KVPLGC5")), "CS");
}

// The host side of a sheet: the callback records what is added and the
// results set.
struct HostSheet {
    std::vector<PROPSHEETPAGEW> added;
    std::vector<std::pair<LPARAM, LPARAM>> results;
    // How many pages the host takes before it refuses; the default lies far above the five that
    // the tests can produce.
    int refuseFrom = 1000;
};

// The sheet handle is really the HostSheet's address, as requestFor() sets it, so this plain
// function can reach the test's own data.
LONG_PTR hostCallback(HANDLE sheet, UINT function, LPARAM first, LPARAM second)
{
    HostSheet& host = *static_cast<HostSheet*>(sheet);
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
        if (static_cast<int>(host.added.size()) >= host.refuseFrom) return 0;
        host.added.push_back(*reinterpret_cast<const PROPSHEETPAGEW*>(first));
        // Counted after the push, so the first page gets 0x101 and the fourth 0x104. The value is
        // never 0, because 0 is the answer for a refusal.
        return static_cast<LONG_PTR>(0x100 + host.added.size());
    }
    if (function == CPSFUNC_SET_RESULT) host.results.emplace_back(first, second);
    return 0;
}

// A plain function pointer cannot carry a test's state, so the count is global and the test that
// uses it must reset it first.
int g_sheetFunctionCalls = 0;
LONG countingSheetFunction(PROPSHEETUI_INFO* info, LPARAM)
{
    if (info != nullptr && info->Reason == PROPSHEETUI_REASON_INIT) ++g_sheetFunctionCalls;
    return 0;
}

// The request borrows the model and the host, so both must outlive it. Without a host the callback
// is null too, and showPages then goes through the sheet function. The apply state starts at 2 so
// that the 1 written by an apply can be seen.
PROPSHEET_REQUEST requestFor(GAttributeComposite& model, HostSheet* host)
{
    PROPSHEET_REQUEST request {};
    request.size = sizeof(PROPSHEET_REQUEST);
    request.deviceModel = &model;
    request.sheetKind = UI_SHEET_DOCUMENT;
    request.flags = UI_SHEETFLAG_NOSTORE;
    request.hostSheet = host;
    request.hostCallback = host != nullptr ? &hostCallback : nullptr;
    request.applyState = 2;
    return request;
}

TEST_F(PlugInHostTest, ShowPagesMakesTheContextFromTheRequest)
{
    auto model = modelNaming({"KVPLGA", "KVPLGB"});
    HostSheet host;
    // One fewer than the five pages, so the last one is refused.
    host.refuseFrom = 4;
    PROPSHEET_REQUEST request = requestFor(*model, &host);
    GPlugInPropertySheets sheets;
    // The stand-ins fill no dialog, and a record without one is not handed
    // to the host.
    const uint16_t answer = sheets.showPages(&request, 0);
    auto* context = static_cast<UI_PLUGIN_CONTEXT*>(request.pluginContext);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->cbSize, sizeof(UI_PLUGIN_CONTEXT));
    EXPECT_EQ(context->pDeviceModel, model.get());
    EXPECT_EQ(context->dwSheetKind, UI_SHEET_DOCUMENT);
    EXPECT_EQ(context->dwSheetFlags, UI_SHEETFLAG_NOSTORE);
    EXPECT_EQ(context->pfnPageHook, &GPlugInPropertySheets::pageHook);
    EXPECT_EQ(context->pRequest, &request);
    EXPECT_EQ(context->cPages, 5);
    ASSERT_NE(context->pDriverName, nullptr);
    EXPECT_EQ(std::u16string(context->pPrinterName), u"");
    EXPECT_EQ(answer, 0);  // no record had a dialog
    EXPECT_TRUE(host.added.empty());

    // Gives every record a small number in place of a template pointer, as resource identifiers
    // are passed, so that none counts as lacking a dialog any more. Nothing here reads through
    // these values.
    for (uint16_t i = 0; i < context->cPages; ++i)
        context->pPages[i].pszTemplate = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(100 + i));
    // The host took four of the five pages; the count comes back negated to tell a partial result
    // from a full one, and as a uint16_t it reads 65532.
    EXPECT_EQ(GPlugInPropertySheets::addPagesToHost(&request, context), static_cast<uint16_t>(-4));
    ASSERT_EQ(host.added.size(), 4u);
    for (const PROPSHEETPAGEW& added : host.added) {
        EXPECT_TRUE(added.dwFlags & PSP_USECALLBACK);
        EXPECT_EQ(added.pfnCallback, &GPlugInPropertySheets::pageCallback);
    }
    EXPECT_EQ(reinterpret_cast<UI_PLUGIN_PAGE*>(context->pPages[3].lParam)->hHostPage, reinterpret_cast<HANDLE>(0x104));
    EXPECT_EQ(reinterpret_cast<UI_PLUGIN_PAGE*>(context->pPages[4].lParam)->hHostPage, nullptr);

    // No Held guards KVPLGB here, so its journal has to be read before destroyPages(), which
    // unloads the library.
    EXPECT_EQ(entriesOf(*journalOf("KVPLGB")), "II");
    EXPECT_EQ(sheets.destroyPages(&request), 0);
    EXPECT_EQ(request.pluginContext, nullptr);
    EXPECT_EQ(GetModuleHandleA("KVPLGB"), nullptr);
}

TEST_F(PlugInHostTest, ARequestOfAnotherSizeMakesNoContext)
{
    auto model = modelNaming({"KVPLGA"});
    PROPSHEET_REQUEST request = requestFor(*model, nullptr);
    // Differs from sizeof(PROPSHEET_REQUEST). The request is turned away before any plug-in is
    // loaded, as the last check shows.
    request.size = 60;
    GPlugInPropertySheets sheets;
    EXPECT_EQ(sheets.showPages(&request, 0), 0);
    EXPECT_EQ(request.pluginContext, nullptr);
    EXPECT_EQ(GetModuleHandleA("KVPLGA"), nullptr);
}

TEST_F(PlugInHostTest, SinglePageModeMakesOneRecordForTheFirstPlugInOnly)
{
    auto model = modelNaming({"KVPLGA", "KVPLGB"});
    HostSheet host;
    PROPSHEET_REQUEST request = requestFor(*model, &host);
    GPlugInPropertySheets sheets;
    // The other tests pass 0 here; with this value the sheet gets a single record in place of the
    // usual count and fill.
    sheets.showPages(&request, 0x1789A);
    auto* context = static_cast<UI_PLUGIN_CONTEXT*>(request.pluginContext);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->cPages, 1);
    const StandInJournal* a = journalOf("KVPLGA");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(entriesOf(*a), "I");
    // The marker takes the place of a running index, and the only call already carries the page
    // array, so there is no counting pass in this mode.
    EXPECT_EQ(a->call[0].pageIndex, UI_SINGLE_PAGE_INDEX);
    EXPECT_TRUE(a->call[0].withPages);
    // KVPLGB is loaded, or there would be no journal to read, but it was never called.
    EXPECT_EQ(entriesOf(*journalOf("KVPLGB")), "");
    sheets.destroyPages(&request);
}

TEST_F(PlugInHostTest, TheSinglePageAnswersWhetherTheFirstPlugInFilledIt)
{
    // The single-page answer used to be 1 whatever the plug-in answered, so
    // a record the plug-in refused went on to the host.
    const struct {
        const char* first;
        uint16_t built;
    } cases[] = {
        {"KVPLGC5", 0},  // answers no page
        {"KVPLGB", 1},   // answers two: there is one record
        {"KVPLGA", 1},   // answers three
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const auto model = modelNaming({c.first, "KVPLGOVER"});
        UI_PLUGIN_CONTEXT context = contextFor(*model);
        GUIPlugInList list;
        // The answer is held to the one record that exists: three pages from KVPLGA still give 1,
        // and none from KVPLGC5 gives 0. The record itself is made either way, so cPages is 1 in
        // each case.
        EXPECT_EQ(list.buildSinglePage(&context, UI_SINGLE_PAGE_INDEX), c.built);
        EXPECT_EQ(context.cPages, 1);
        EXPECT_EQ(entriesOf(*journalOf("KVPLGOVER")), "") << "only the first plug-in is asked";
        list.destroy(&context);
    }
}

TEST_F(PlugInHostTest, WithoutAHostCallbackTheSheetIsShownOnce)
{
    auto model = modelNaming({"KVPLGA"});
    PROPSHEET_REQUEST request = requestFor(*model, nullptr);
    request.sheetFunction = &countingSheetFunction;
    // The counter outlives a test, so it is cleared before the sheet is shown.
    g_sheetFunctionCalls = 0;
    GPlugInPropertySheets sheets;
    // The sheet function adds no page, so the common UI fails: 0.
    EXPECT_EQ(sheets.showPages(&request, 0), 0);
    EXPECT_EQ(g_sheetFunctionCalls, 1);
    sheets.destroyPages(&request);
}

TEST_F(PlugInHostTest, HooksFollowThePagesAndReportAnApply)
{
    auto model = modelNaming({"KVPLGA"});
    HostSheet host;
    PROPSHEET_REQUEST request = requestFor(*model, &host);
    GAttributeComposite original(eAttr_None), replaced(eAttr_None);
    request.settings = &original;
    GPlugInPropertySheets sheets;
    sheets.showPages(&request, 0);
    auto* context = static_cast<UI_PLUGIN_CONTEXT*>(request.pluginContext);
    ASSERT_NE(context, nullptr);
    PROPSHEETPAGEW& record = context->pPages[1];
    auto* page = reinterpret_cast<UI_PLUGIN_PAGE*>(record.lParam);
    page->hHostPage = reinterpret_cast<HANDLE>(0x222);

    EXPECT_EQ(GPlugInPropertySheets::pageCallback(nullptr, PSPCB_CREATE, &record), 1u);
    EXPECT_EQ(page->bCreated, 1);
    const HWND window = reinterpret_cast<HWND>(0x7777);
    // The hook gets a copy of the record, so it can find the page only through lParam and not by
    // the record's address.
    PROPSHEETPAGEW copy = record;
    EXPECT_EQ(GPlugInPropertySheets::pageHook(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&copy), context), 0);
    EXPECT_EQ(page->hPageWnd, window);

    NMHDR apply {window, 0, PSN_APPLY};
    EXPECT_EQ(GPlugInPropertySheets::pageHook(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&apply), context), 0);
    // The apply shows up in two places: the request's state goes from 2 to 1, and the host is told
    // CPSUI_OK for this page's handle.
    EXPECT_EQ(request.applyState, 1);
    ASSERT_EQ(host.results.size(), 1u);
    EXPECT_EQ(host.results[0], std::make_pair(LPARAM {0x222}, LPARAM {CPSUI_OK}));

    // A notification from a window that is none of the pages changes nothing.
    request.applyState = 2;
    NMHDR stranger {reinterpret_cast<HWND>(0x8888), 0, PSN_APPLY};
    GPlugInPropertySheets::pageHook(stranger.hwndFrom, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&stranger), context);
    EXPECT_EQ(request.applyState, 2);

    // A settings tree the plug-in put in place goes into the request at release.
    context->pSettings = &replaced;
    EXPECT_EQ(GPlugInPropertySheets::pageCallback(nullptr, PSPCB_RELEASE, &record), 0u);
    EXPECT_EQ(page->bReleased, 1);
    EXPECT_EQ(request.settings, &replaced);
    sheets.destroyPages(&request);
}

}  // namespace
