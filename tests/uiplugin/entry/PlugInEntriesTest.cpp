// The plug-in's entries as the driver UI library calls them: the two passes
// of a sheet over the host's page records, the teardown that deletes only
// the plug-in's own pages, and the copy of the printer's reported paper
// handling into the settings.
#include "driverui/GNTPrinterInterface.h"
#include "driverui/PlugInContext.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "platform/spooler/Winspool.h"
#include "platform/resources/Resources.h"
#include "platform/ui/WinUser.h"
#include "platform/ui/UiTest.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/controls/GChoiceComboControl.h"
#include "uiplugin/controls/GColorSmartControl.h"
#include "uiplugin/controls/GCustomSizeButton.h"
#include "uiplugin/controls/GHiddenItemsControl.h"
#include "uiplugin/rules/GPageLayoutRule.h"
#include "uiplugin/controls/GOptionalCheckBox.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/preview/GPreviewDrawing.h"
#include "uiplugin/watermarks/GWatermarkAngleControl.h"
#include "uiplugin/watermarks/GWatermarkEditButton.h"
#include "uiplugin/watermarks/GWatermarkFontControl.h"
#include "uiplugin/watermarks/GWatermarkList.h"
#include "uiplugin/watermarks/GWatermarkSizeControl.h"
#include "uiplugin/watermarks/GWatermarkTextEdit.h"
#include "uiplugin/rules/GRule.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/controls/GSubDialogButton.h"
#include "uiplugin/controls/GTwoValueButtonControl.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/entry/PlugInEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv::test {
namespace {

// The host's side of one sheet for the printer "Quill One": the context and
// as many page records as a test asks for, each with its page record.
class PlugInEntriesTest : public PrinterSettingsHarness {
protected:
    // A fatal failure in the harness's SetUp returns from that function alone, so it is checked
    // here before m_driver is used. The context gets no page array yet: a test that calls
    // UI_INITIALIZE before givePages() makes a count pass.
    void SetUp() override
    {
        PrinterSettingsHarness::SetUp();
        if (HasFatalFailure()) return;
        m_context.cbSize = sizeof m_context;
        m_context.pUIDriver = m_driver;
        m_context.pSettings = m_settings;
        m_context.pDeviceModel = m_driver->deviceModel();
        m_context.dwSheetKind = UI_SHEET_DOCUMENT;
    }

    // The sheet goes first, while the driver and settings that the context points at still exist.
    // A test that has already destroyed its sheet gets a further UI_DESTROY here, which has to be
    // harmless.
    void TearDown() override
    {
        (void)UI_DESTROY(&m_context);
        // Takes the settings pointer back from the context, so that the harness finishes with the
        // one the context holds after the entries have run.
        m_settings = m_context.pSettings;
        PrinterSettingsHarness::TearDown();
    }

    // The printer's configuration value 339 (1: the colour page is shown).
    void setValue339(int16_t value)
    {
        GConfiguration* configuration = m_driver->configuration();
        ASSERT_NE(configuration, nullptr);
        // The old attribute is detached and deleted first, so that the key is in the configuration
        // once. Deleting null does nothing, so a configuration without the value works too.
        delete configuration->removeByKey(eAttr_ConfigValue339);
        configuration->insert(new GValueAttribute(value, eAttr_ConfigValue339));
    }

    // `count` page records, all empty, each pointing at its page record.
    void givePages(size_t count)
    {
        // Both arrays get their full size before any address is taken: pContext, lParam and pPages
        // are plain pointers, and a later resize would leave them dangling. For the same reason a
        // test calls this before its fill pass and not again while a sheet is built.
        m_records.assign(count, UI_PLUGIN_PAGE {});
        m_pages.assign(count, PROPSHEETPAGEW {});
        for (size_t i = 0; i < count; ++i) {
            m_records[i].cbSize = sizeof(UI_PLUGIN_PAGE);
            m_records[i].pContext = &m_context;
            m_pages[i].lParam = reinterpret_cast<LPARAM>(&m_records[i]);
        }
        m_context.pPages = m_pages.data();
        m_context.cPages = static_cast<WORD>(count);
    }

    // The template of each record, 0 for a record left empty.
    std::vector<uintptr_t> templates() const
    {
        std::vector<uintptr_t> ids;
        // hInstance tells a filled page from an empty one. In a filled page pszTemplate carries a
        // numeric resource id in place of a string pointer, so it is converted to a number and
        // must not be read as text.
        for (const PROPSHEETPAGEW& page : m_pages)
            ids.push_back(page.hInstance == nullptr ? 0 : reinterpret_cast<uintptr_t>(page.pszTemplate));
        return ids;
    }

    // An unchecked cast, right only while pPlugInData is the plug-in's own. It gives null before a
    // fill pass and after UI_DESTROY, and must not be used in the test that puts a foreign object
    // there.
    GSheetModel* model() const { return static_cast<GSheetModel*>(m_context.pPlugInData); }

    UI_PLUGIN_CONTEXT m_context {};
    std::vector<UI_PLUGIN_PAGE> m_records;
    std::vector<PROPSHEETPAGEW> m_pages;
};

TEST_F(PlugInEntriesTest, AnswersInterfaceVersionTwo) { EXPECT_EQ(UI_INTERFACEVERSION(), 2); }

// One sheet as the host would ask for it, and what both passes must make of it. `templates` needs
// exactly `records` entries, because the test indexes both arrays with the same number.
struct PageSetCase {
    const char* name;
    DWORD sheetKind;
    int16_t value339;
    // Index of the first record the plug-in may fill; the records before it belong to the host or
    // to others.
    uint16_t first;
    size_t records;
    // The answer expected of both passes: the pages the plug-in adds, not the size of the array.
    uint16_t count;
    std::vector<uintptr_t> templates;  // of every record, 0 for one left empty
    bool rules;                        // the sixteen rules are registered
    bool layoutRule;                   // and the page layout rule before them
};

class PageSetTest : public PlugInEntriesTest, public ::testing::WithParamInterface<PageSetCase> { };

// The count pass runs while the context has no page array and must leave no model behind. The fill
// pass then gets the array and the start index. With first 1, eight records and six pages, records
// 1 to 6 are filled while 0 and 7 stay empty.
TEST_P(PageSetTest, TheCountPassAsksAndTheFillPassBuildsThePagesFromTheFirstIndex)
{
    const PageSetCase& c = GetParam();
    setValue339(c.value339);
    m_context.dwSheetKind = c.sheetKind;
    EXPECT_EQ(UI_INITIALIZE(&m_context, 0), c.count) << "count pass";
    EXPECT_EQ(m_context.pPlugInData, nullptr);

    givePages(c.records);
    EXPECT_EQ(UI_INITIALIZE(&m_context, c.first), c.count);
    EXPECT_EQ(templates(), c.templates);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        // The page object and the template must appear together: a record with one but not the
        // other would be a half-built page.
        EXPECT_EQ(m_records[i].pPageObject != nullptr, c.templates[i] != 0) << "record " << i;
        if (c.templates[i] != 0) {
            EXPECT_EQ(m_pages[i].hInstance, GUIResources::resourceModule());
        }
    }
    // The model exists after every accepted fill pass, even in the NoPages case, where the answer
    // is 0. A refused fill also answers 0 but leaves pPlugInData null, so the answer alone does
    // not tell them apart.
    ASSERT_NE(model(), nullptr);
    size_t layoutRules = 0;
    for (const auto& rule : model()->rules())
        if (dynamic_cast<const GPageLayoutRule*>(rule.get())) ++layoutRules;
    EXPECT_EQ(layoutRules, c.layoutRule ? 1U : 0U);
    // The total is checked as well as the layout rule, so an additional rule of another type fails
    // too: 17 for a sheet with document pages, 16 for the device page alone, 0 for no pages.
    EXPECT_EQ(model()->rules().size(), (c.rules ? 16U : 0U) + layoutRules);
}

// The document pages come first, in the order 2000, 3000, 6000, 1000, and the device page 7000
// last. Value 339 at 1 puts 13000 before 1000, but only on a sheet with document pages:
// DeviceAlone has the value set and still gets one page.
INSTANTIATE_TEST_SUITE_P(PlugInEntries, PageSetTest,
    ::testing::Values(PageSetCase {"DocumentAndDeviceWithColour", UI_SHEET_DOCUMENT | UI_SHEET_DEVICE, 1, 1, 8, 6,
                          {0, 2000, 3000, 6000, 13000, 1000, 7000, 0}, true, true},
        PageSetCase {"Document", UI_SHEET_DOCUMENT, 0, 0, 4, 4, {2000, 3000, 6000, 1000}, true, true},
        PageSetCase {"DocumentWithColour", UI_SHEET_DOCUMENT, 1, 0, 5, 5, {2000, 3000, 6000, 13000, 1000}, true, true},
        PageSetCase {"DeviceAlone", UI_SHEET_DEVICE, 1, 2, 3, 1, {0, 0, 7000}, true, false},
        PageSetCase {"NoPages", UI_SHEET_NONE, 1, 0, 2, 0, {0, 0}, false, false}),
    [](const ::testing::TestParamInfo<PageSetCase>& info) { return std::string(info.param.name); });

// The control of a page or sub-dialog whose first item is `item`, or null.
GDialogControl* controlOnItem(const GPage& page, uint32_t item)
{
    // Only the first item is compared, so a control bound to 5012 and 5014 is found under 5012 and
    // not under 5014. The page keeps ownership of the control returned.
    for (const auto& control : page.controls())
        if (control->itemId(0) == item) return control.get();
    return nullptr;
}

// The items a control is bound to, in order.
std::vector<uint32_t> itemsOf(const GDialogControl& control)
{
    std::vector<uint32_t> items;
    for (size_t i = 0; i < control.itemCount(); ++i)
        items.push_back(control.itemId(i));
    return items;
}

// Value 339 is 1 so that the colour page is among the five checked. The watermark editor is
// reached through the edit button of the effects page, without opening a window.
TEST_F(PlugInEntriesTest, EveryDocumentPageAndTheWatermarkEditorShowThePreview)
{
    setValue339(1);
    givePages(5);
    ASSERT_EQ(UI_INITIALIZE(&m_context, 0), 5);
    for (size_t i = 0; i < m_records.size(); ++i) {
        // pPageObject is untyped; the cast holds because the fill pass stored a GPluginPage there.
        // The null check must come before any use of the page.
        const auto* page = static_cast<const GPluginPage*>(m_records[i].pPageObject);
        ASSERT_NE(page, nullptr) << "record " << i;
        GDialogControl* control = controlOnItem(*page, 1070);
        EXPECT_NE(dynamic_cast<GPreviewDrawing*>(control), nullptr) << "page " << page->templateId();
        // The expectation above does not stop the test, so a missing control has to be skipped
        // here rather than dereferenced.
        if (control) {
            EXPECT_EQ(itemsOf(*control), std::vector<uint32_t> {1070}) << "page " << page->templateId();
        }
    }

    // Record 2 is the third document page in fill order; the template check below guards against a
    // change of that order.
    const auto* effects = static_cast<const GPluginPage*>(m_records[2].pPageObject);
    ASSERT_EQ(effects->templateId(), 6000);
    EXPECT_NE(dynamic_cast<GWatermarkList*>(controlOnItem(*effects, 6011)), nullptr);
    EXPECT_NE(dynamic_cast<GOptionalCheckBox*>(controlOnItem(*effects, 6012)), nullptr);
    auto* edit = dynamic_cast<GWatermarkEditButton*>(controlOnItem(*effects, 6013));
    ASSERT_NE(edit, nullptr);

    const GModalSubDialog& editor = edit->dialog();
    EXPECT_EQ(editor.templateId(), 5000);
    // One expected control of the editor: the item it is found by, a test of its dynamic type, and
    // its whole item list. The lambdas capture nothing, which lets them convert to the plain
    // function pointer.
    struct Bound {
        uint32_t first;
        bool (*isExpected)(GDialogControl*);
        std::vector<uint32_t> items;
    };
    const Bound bound[] = {
        {5012, [](GDialogControl* c) { return dynamic_cast<GWatermarkFontControl*>(c) != nullptr; },
            {5012, 5014, 5019, 5027}},
        {5002, [](GDialogControl* c) { return dynamic_cast<GWatermarkTextEdit*>(c) != nullptr; },
            {5002, 5003, 5004, 5006}},
        {5016, [](GDialogControl* c) { return dynamic_cast<GWatermarkSizeControl*>(c) != nullptr; }, {5016, 5017}},
        {5008, [](GDialogControl* c) { return dynamic_cast<GWatermarkAngleControl*>(c) != nullptr; },
            {5008, 5009, 5021, 5022, 5028}},
        {1070, [](GDialogControl* c) { return dynamic_cast<GPreviewDrawing*>(c) != nullptr; }, {1070}},
    };
    for (const Bound& b : bound) {
        GDialogControl* control = controlOnItem(editor, b.first);
        ASSERT_NE(control, nullptr) << "item " << b.first;
        EXPECT_TRUE(b.isExpected(control)) << "item " << b.first;
        // Compares the order as well as the set, since a control addresses its items by index.
        EXPECT_EQ(itemsOf(*control), b.items) << "item " << b.first;
    }
}

// The page and the sub-dialogs its controls open.
std::vector<const GPage*> pageAndSubDialogs(const GPage& page)
{
    // The page itself comes first, then the dialogs of its own controls. The search goes one level
    // down: controls inside a sub-dialog are not followed. The pointers are borrowed and end with
    // the sheet.
    std::vector<const GPage*> pages {&page};
    for (const auto& control : page.controls()) {
        if (auto* options = dynamic_cast<const GSubDialogButton*>(control.get()))
            pages.push_back(&options->subDialog());
        if (auto* custom = dynamic_cast<const GCustomSizeButton*>(control.get())) pages.push_back(&custom->subDialog());
        if (auto* editor = dynamic_cast<const GWatermarkEditButton*>(control.get())) pages.push_back(&editor->dialog());
        if (auto* colour = dynamic_cast<const GColorSmartControl*>(control.get()))
            pages.push_back(&colour->subDialog());
    }
    return pages;
}

// Answers TRUE to WM_INITDIALOG, which lets the dialog manager set the default focus, and 0 to
// everything else, which leaves it to the default handling. The controls therefore stay as the
// template made them.
INT_PTR quietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

bool sameArea(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The comparisons are strict, so areas that merely touch do not overlap: a right edge of 10
// against a left edge of 10 gives false.
bool overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Window class names ignore case, so "Button" and "BUTTON" are one class; lowering the ASCII
// letters allows a plain comparison. The zeroed buffer yields an empty string if the call fails.
std::u16string lowerClassOf(HWND window)
{
    char16_t name[64] {};
    GetClassNameW(window, name, 64);
    std::u16string text(name);
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

// One item of a template as the dialog made it.
struct TemplateItem {
    HWND window;
    int id;
    RECT area;  // in the dialog's client area; a combo box at its dropped height
    std::u16string kind;
    LONG style;
    // The low four bits of a button's style hold one type number, not separate flags, so they are
    // masked out and compared as a whole. A visible child group box with style 0x50000007 gives 7,
    // which is BS_GROUPBOX.
    bool isGroupBox() const { return kind == u"button" && (style & 0xF) == BS_GROUPBOX; }
    // A static control without SS_NOTIFY: the page takes its clicks and
    // hands them to the window under the point.
    bool letsClicksThrough() const { return kind == u"static" && !(style & SS_NOTIFY); }
};

// The real sheet for a colour printer: every document page and the device
// page, each with the sub-dialogs its controls open, as dialogs of the
// resource library's templates.
class RealSheetTest : public PlugInEntriesTest {
protected:
    // With `attached`, each dialog runs its page's procedure, so its
    // controls show the printer's defaults.
    void forEachTemplate(
        const std::function<void(const GPage&, HWND, const std::vector<TemplateItem>&)>& check, bool attached = false)
    {
        // Value 339 and both sheet kinds are needed to get all six pages, five for the document
        // and one for the device. An ASSERT in here ends this function only, not the test that
        // called it.
        setValue339(1);
        m_context.dwSheetKind = UI_SHEET_DOCUMENT | UI_SHEET_DEVICE;
        givePages(6);
        ASSERT_EQ(UI_INITIALIZE(&m_context, 0), 6);
        // A page is a child window: the sheet's place for it.
        HWND sheet = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(sheet, nullptr);
        std::set<uint16_t> shown;
        for (const UI_PLUGIN_PAGE& record : m_records) {
            const auto* page = static_cast<const GPluginPage*>(record.pPageObject);
            ASSERT_NE(page, nullptr);
            // Every template is created, handed to `check` and destroyed before the next one, so a
            // callback must not keep the dialog or the item windows.
            for (const GPage* each : pageAndSubDialogs(*page)) {
                SCOPED_TRACE("template " + std::to_string(each->templateId()));
                shown.insert(each->templateId());
                auto* page = const_cast<GPage*>(each);
                // The page travels as the creation parameter, which reaches the dialog procedure
                // with WM_INITDIALOG. pageProcedure needs it to find its page; quietProcedure
                // ignores it. The const is cast away above because the parameter and setWindow()
                // need a mutable page.
                HWND dialog = CreateDialogParamW(GUIResources::resourceModule(), MAKEINTRESOURCEW(each->templateId()),
                    sheet, attached ? &GPage::pageProcedure : &quietProcedure, reinterpret_cast<LPARAM>(page));
                ASSERT_NE(dialog, nullptr);
                std::vector<TemplateItem> items;
                // Walks the direct children only, which are the template's items; a window nested
                // inside a control, such as the edit field of a combo box, is not listed.
                for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                    TemplateItem item {child, GetDlgCtrlID(child), {}, lowerClassOf(child),
                        static_cast<LONG>(GetWindowLongPtrW(child, GWL_STYLE))};
                    GetWindowRect(child, &item.area);
                    // GetWindowRect answers in screen coordinates. The null source window means
                    // the screen, and the rectangle is converted as its two corner points.
                    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&item.area), 2);
                    items.push_back(item);
                }
                check(*each, dialog, items);
                DestroyWindow(dialog);
                // The page object outlives this dialog, so its window is cleared; otherwise it
                // would keep the handle of a destroyed window.
                page->setWindow(nullptr);
            }
        }
        // Guards the walk itself: a page or sub-dialog that is no longer reached would otherwise
        // go unchecked without notice. Six of the ids are the pages; 5000, 8000, 9000 and 13501
        // come from sub-dialogs. A template reached twice counts once.
        EXPECT_EQ(shown, (std::set<uint16_t> {1000, 2000, 3000, 5000, 6000, 7000, 8000, 9000, 13000, 13501}));
        DestroyWindow(sheet);
    }
};

TEST_F(RealSheetTest, EveryControlFindsEachOfItsItemsOnceInItsTemplate)
{
    forEachTemplate([](const GPage& page, HWND dialog, const std::vector<TemplateItem>& items) {
        for (const auto& control : page.controls())
            for (size_t i = 0; i < control->itemCount(); ++i) {
                const int id = static_cast<int>(control->itemId(i));
                EXPECT_NE(GetDlgItem(dialog, id), nullptr) << "item " << id;
                // GetDlgItem stops at the first match, so a second item with the same id would
                // never be reached by its control. The check above finds a missing item, this one
                // a doubled one.
                EXPECT_LE(
                    std::count_if(items.begin(), items.end(), [id](const TemplateItem& t) { return t.id == id; }), 1)
                    << "item " << id << " twice";
            }
    });
}

TEST_F(RealSheetTest, NoItemCoversAnotherAndClicksThroughTheTextReachIt)
{
    forEachTemplate([](const GPage& page, HWND dialog, const std::vector<TemplateItem>& items) {
        // A closed combo box is as high as its field.
        RECT field {0, 0, 1, 14};
        MapDialogRect(dialog, &field);
        auto closed = [&](const TemplateItem& item) {
            RECT area = item.area;
            // The recorded area of a combo box includes its drop-down list, which would seem to
            // cover the items below it. The area is cut to the field height but never made taller.
            if (item.kind == u"combobox") area.bottom = std::min(area.bottom, area.top + field.bottom);
            // Neighbours may share an edge after the rounding to pixels.
            return RECT {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
        };
        for (size_t a = 0; a < items.size(); ++a)
            for (size_t b = a + 1; b < items.size(); ++b) {
                // A group box surrounds other items by design, so it is left out of the pairs.
                if (items[a].isGroupBox() || items[b].isGroupBox()) continue;
                if (sameArea(items[a].area, items[b].area)) continue;  // alternatives, one shown at a time
                EXPECT_FALSE(overlap(closed(items[a]), closed(items[b])))
                    << "items " << items[a].id << " and " << items[b].id << " overlap";
            }
        // The ids that the page's controls use. A static text bound to no control has no click to
        // receive, so it is left out of the click check below.
        std::set<int> bound;
        for (const auto& control : page.controls())
            for (size_t i = 0; i < control->itemCount(); ++i)
                bound.insert(static_cast<int>(control->itemId(i)));
        for (const TemplateItem& item : items) {
            if (!bound.count(item.id) || !item.letsClicksThrough()) continue;
            const POINT centre {(item.area.left + item.area.right) / 2, (item.area.top + item.area.bottom) / 2};
            // Takes client coordinates, like the areas. It answers with the topmost child at the
            // point, or with the dialog itself where there is no child.
            HWND hit = ChildWindowFromPoint(dialog, centre);
            auto reached =
                std::find_if(items.begin(), items.end(), [hit](const TemplateItem& t) { return t.window == hit; });
            // If the point hit no child, the answer is the dialog, which is not in the list, and
            // the search ends at end(). Stopping here keeps `reached` from being dereferenced.
            ASSERT_NE(reached, items.end()) << "item " << item.id;
            // Compares areas rather than windows, because alternatives share one place and either
            // may lie on top. A larger item lying in front, such as a group box, has another area
            // and fails here.
            EXPECT_TRUE(sameArea(reached->area, item.area))
                << "a click on item " << item.id << " reaches item " << reached->id;
        }
    });
}

TEST_F(RealSheetTest, EveryPageAndSubDialogLooksAsItsReference)
{
    // Runs attached, so that the pictures show the printer's defaults rather than the bare
    // templates. Each template is compared with a picture of its own, for example "sheet-6000".
    forEachTemplate(
        [](const GPage& page, HWND dialog, const std::vector<TemplateItem>&) {
            HBITMAP picture = kv::ui::renderWindow(dialog);
            EXPECT_TRUE(looksLikeReference(picture, "sheet-" + std::to_string(page.templateId())));
            // The bitmap belongs to the caller and would otherwise stay allocated for every
            // template drawn.
            if (picture) DeleteObject(picture);
        },
        true);
}

TEST_F(RealSheetTest, TheEffectsPageShowsThePagesAtTheirOwnSizeByDefault)
{
    // Kept outside the callback, which runs for every template. If page 6000 is never reached the
    // text stays empty and the comparison at the end fails.
    std::u16string scale;
    forEachTemplate(
        [&scale](const GPage& page, HWND dialog, const std::vector<TemplateItem>&) {
            if (page.templateId() != 6000) return;
            char16_t text[16] {};
            GetDlgItemTextW(dialog, 6021, text, 16);
            scale = text;
        },
        true);
    EXPECT_EQ(scale, u"100");
}

// The colour page of a real printer of each generator, as the fill pass
// builds it: the PostScript printer's page has its setup rows, the PCL XL
// printer's hides them.
TEST_F(PlugInEntriesTest, OnlyThePostScriptPrintersColourPageHasTheSetupRows)
{
    // The harness's own printer serves as the PCL XL case, so only the PostScript driver and
    // printer are added here. The handle filled in by acquire() is needed to release the interface
    // at the end.
    ASSERT_TRUE(installDriver(u"KV Quillmark PS Test", KV_TEST_PS_MODEL_PATH));
    ASSERT_TRUE(addPrinter(u"Quill PS", u"KV Quillmark PS Test"));
    HANDLE postScriptPrinter = open(u"Quill PS", PRINTER_ALL_ACCESS);
    ASSERT_NE(postScriptPrinter, nullptr);
    uint32_t postScriptHandle = 0;
    GNTPrinterInterface* postScript = acquire(postScriptPrinter, postScriptHandle);
    ASSERT_NE(postScript, nullptr);
    // This sets the configuration of m_driver, the PCL XL case. The PostScript driver's value is
    // not set here, yet the fill below expects five pages from both.
    setValue339(1);

    const struct {
        const char* name;
        GNTPrinterInterface* driver;
        bool rows;
    } cases[] = {{"PostScript", postScript, true}, {"PCL XL", m_driver, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are owned here and only borrowed by the context. They are declared before
        // it and live until the end of the turn, after UI_DESTROY has run.
        std::unique_ptr<GAttributeComposite> settings(c.driver->defaultSettings());
        // Each printer gets a context and records of its own, so the fixture's context stays
        // unfilled and its TearDown finds no sheet.
        UI_PLUGIN_CONTEXT context {};
        context.cbSize = sizeof context;
        context.pUIDriver = c.driver;
        context.pSettings = settings.get();
        context.pDeviceModel = c.driver->deviceModel();
        context.dwSheetKind = UI_SHEET_DOCUMENT;
        std::vector<UI_PLUGIN_PAGE> records(5, UI_PLUGIN_PAGE {});
        std::vector<PROPSHEETPAGEW> pages(5, PROPSHEETPAGEW {});
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].cbSize = sizeof(UI_PLUGIN_PAGE);
            records[i].pContext = &context;
            pages[i].lParam = reinterpret_cast<LPARAM>(&records[i]);
        }
        context.pPages = pages.data();
        context.cPages = static_cast<WORD>(pages.size());
        ASSERT_EQ(UI_INITIALIZE(&context, 0), 5);
        // The colour page is the fourth document page, between 6000 and 1000, hence index 3.
        const auto* colour = static_cast<const GPluginPage*>(records[3].pPageObject);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->templateId(), 13000);
        // Item 13526 is bound in both cases, but to a different control: the two-value button when
        // the rows are shown, the hiding control when they are not. Asking for both types proves
        // that the rows are hidden on purpose and not just left unbound.
        EXPECT_EQ(dynamic_cast<GTwoValueButtonControl*>(controlOnItem(*colour, 13526)) != nullptr, c.rows);
        EXPECT_EQ(dynamic_cast<GChoiceComboControl*>(controlOnItem(*colour, 13525)) != nullptr, c.rows);
        EXPECT_EQ(dynamic_cast<GHiddenItemsControl*>(controlOnItem(*colour, 13526)) != nullptr, !c.rows);
        EXPECT_EQ(UI_DESTROY(&context), 0);
    }
    (void)m_server->release(postScriptHandle);
    // The interface is released before the printer handle it was acquired with is closed.
    ClosePrinter(postScriptPrinter);
}

// A fill request that the plug-in must turn down as a whole. The test asks for all six pages, so
// the records from `first` on are too few, or the index is the single-page one.
struct RefusedFillCase {
    const char* name;
    uint16_t first;
    size_t records;
};

class RefusedFillTest : public PlugInEntriesTest, public ::testing::WithParamInterface<RefusedFillCase> { };

// A refused fill is all or nothing: no record is written, not even those that would have fitted,
// and no model is kept. UI_DESTROY must still accept the context afterwards.
TEST_P(RefusedFillTest, AnswersNoPageAndWritesNoRecord)
{
    const RefusedFillCase& c = GetParam();
    setValue339(1);
    m_context.dwSheetKind = UI_SHEET_DOCUMENT | UI_SHEET_DEVICE;
    givePages(c.records);
    EXPECT_EQ(UI_INITIALIZE(&m_context, c.first), 0);
    EXPECT_EQ(templates(), std::vector<uintptr_t>(c.records, 0));
    for (const UI_PLUGIN_PAGE& record : m_records)
        EXPECT_EQ(record.pPageObject, nullptr);
    EXPECT_EQ(m_context.pPlugInData, nullptr);
    EXPECT_EQ(UI_DESTROY(&m_context), 0) << "after a fill pass that built nothing";
}

// The first case offers 5 records for 6 pages. In the second, 8 records would be enough from index
// 0, but starting at 3 the pages need 3 + 6 = 9. The third passes the special index with one
// record.
INSTANTIATE_TEST_SUITE_P(PlugInEntries, RefusedFillTest,
    ::testing::Values(RefusedFillCase {"ArrayShorterThanTheCount", 0, 5},
        RefusedFillCase {"CountFromTheIndexPastTheArray", 3, 8},
        RefusedFillCase {"SinglePageRequest", UI_SINGLE_PAGE_INDEX, 1}),
    [](const ::testing::TestParamInfo<RefusedFillCase>& info) { return std::string(info.param.name); });

TEST_F(PlugInEntriesTest, DestroyDeletesOnlyItsOwnPagesAndASecondCallDoesNothing)
{
    // Value 339 at 0 gives four pages, so a fill from index 1 takes records 1 to 4 of the six and
    // leaves one free at either end.
    setValue339(0);
    givePages(6);
    EXPECT_EQ(UI_INITIALIZE(&m_context, 1), 4);
    // Another plug-in's records at both ends, with objects of its own.
    int others[2] = {1, 2};
    m_pages[0].hInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x7777));
    m_records[0].pPageObject = &others[0];
    m_pages[5].hInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x7777));
    m_records[5].pPageObject = &others[1];

    EXPECT_EQ(UI_DESTROY(&m_context), 0);
    EXPECT_EQ(m_context.pPlugInData, nullptr);
    EXPECT_EQ(m_records[0].pPageObject, &others[0]);
    EXPECT_EQ(m_records[5].pPageObject, &others[1]);
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_EQ(m_records[i].pPageObject, nullptr) << "record " << i;
    // The first call cleared pPlugInData, so this one finds no sheet and must leave the foreign
    // records alone again.
    EXPECT_EQ(UI_DESTROY(&m_context), 0);
    EXPECT_EQ(m_records[0].pPageObject, &others[0]);
}

TEST_F(PlugInEntriesTest, AnotherPlugInsDataIsNeitherReplacedNorDeleted)
{
    int theirs = 5;
    // A context whose data pointer is already taken by something that is not a sheet model. The
    // fill must refuse it even though the four records are free, and the teardown must not take it
    // for its own.
    m_context.pPlugInData = &theirs;
    givePages(4);
    EXPECT_EQ(UI_INITIALIZE(&m_context, 0), 0);
    EXPECT_EQ(m_context.pPlugInData, &theirs);
    EXPECT_EQ(templates(), std::vector<uintptr_t>(4, 0));
    EXPECT_EQ(UI_DESTROY(&m_context), 0);
    EXPECT_EQ(m_context.pPlugInData, &theirs);
    EXPECT_EQ(theirs, 5);
    // `theirs` ends with this test, while TearDown still passes the context to UI_DESTROY; the
    // pointer is cleared so that it does not dangle there.
    m_context.pPlugInData = nullptr;
}

TEST_F(PlugInEntriesTest, ADestroyedSheetReleasesTheResourceLibrary)
{
    // Value 339 is left as the harness's printer has it, which gives the four pages without the
    // colour page.
    givePages(4);
    ASSERT_EQ(UI_INITIALIZE(&m_context, 0), 4);
    EXPECT_NE(GUIResources::resourceModule(), nullptr);
    (void)UI_DESTROY(&m_context);
    // The module handle is valid only while a sheet exists, so code that loads resources has to
    // ask for it again and not keep it past UI_DESTROY.
    EXPECT_EQ(GUIResources::resourceModule(), nullptr);
}

TEST_F(PlugInEntriesTest, EntriesWithoutAContextAnswerZero)
{
    EXPECT_EQ(UI_INITIALIZE(nullptr, 0), 0);
    EXPECT_EQ(UI_DESTROY(nullptr), 0);
    EXPECT_EQ(UI_CONFIGTOSETTINGS(nullptr), 0);
    EXPECT_EQ(UI_SETTINGSTOCONFIG(nullptr), 0);
}

// A printer of its own whose configuration reports model information, and
// settings with the printer options group (365) that the copy fills.
class ConfigToSettingsTest : public ::testing::Test {
protected:
    // Builds the path the copy reads: device model, printer, configuration, model information,
    // paper handling devices. Each object is handed to its parent, and the member pointers only
    // give tests a way in. The settings get old values that a test can tell from copied ones.
    void SetUp() override
    {
        m_configuration = new GConfiguration();
        m_info = new GAttributeComposite(eAttr_ModelInfo);
        m_configuration->insert(m_info);
        m_devices = new GAttributeComposite(eAttr_PaperHandlingDevices);
        m_info->insert(m_devices);
        auto* printer = new GPrinter;
        printer->setKey(eAttr_Printer);
        printer->setConfiguration(m_configuration);
        m_deviceModel.insert(printer);

        m_options = new GAttributeComposite(eAttr_PrinterOptions);
        m_settings.insert(m_options);
        // Every option starts at -1, a value no test reports, so an option that was skipped
        // differs from one that was copied as 0.
        for (int32_t key : {int32_t(eAttr_DeviceQueriesAvailable), 307, 308, 310, int32_t(eAttr_DiskInstalled),
                 int32_t(eAttr_LowerTrayInstalled), int32_t(eAttr_OutputDeviceEntry), int32_t(eAttr_FixedDeviceEntry),
                 int32_t(eAttr_HeldJobEnable)})
            m_options->insert(new GValueAttribute(-1, key));
        m_options->insert(new GStringAttribute("old input", eAttr_InputDeviceName));
        m_options->insert(new GStringAttribute("old output", eAttr_OutputDeviceName));
        auto* bins = new GAttributeComposite(eAttr_Key314);
        bins->insert(new GStringAttribute("old bin", 0));
        m_options->insert(bins);

        m_context.cbSize = sizeof m_context;
        m_context.pSettings = &m_settings;
        m_context.pDeviceModel = &m_deviceModel;
    }

    // Adds without looking for an existing attribute, so reporting a key a second time requires
    // removing the first one beforehand.
    void report(int32_t key, int16_t value) { m_info->insert(new GValueAttribute(value, key)); }

    // An optional device, installed or not, with one entry of the bins
    // numbered as given (output) or one tray (input).
    void addDevice(const char* name, int32_t kind, int32_t optional, int32_t installed, std::vector<int16_t> bins = {},
        uint16_t entries = 1)
    {
        auto* device = new GPaperHandlingDevice(name, kind, optional, installed, 0, 0, 0);
        // Entries are numbered 10, 20, 30 and so on, and each gets the same bins. A bin is named
        // after its number, so the copied names show which numbers were taken.
        for (uint16_t id = 1; id <= entries; ++id) {
            auto* entry = new GAttributeComposite(0);
            for (int16_t number : bins)
                entry->insert(new GBin(("bin " + std::to_string(number)).c_str(), number, 0));
            device->addEntry(static_cast<uint16_t>(10 * id), entry);
        }
        // The last entry is selected, so a copy that took the first one would be noticed: with
        // three entries the selected one is 30 and not 10.
        if (entries > 1) device->selectEntry(static_cast<uint16_t>(10 * entries));
        m_devices->insert(device);
    }

    // Answers -12345 when the key is missing or is no value attribute. That differs from the -1 of
    // an untouched option, so a lost option is not mistaken for a skipped one.
    int16_t option(int32_t key) const
    {
        auto* value = dynamic_cast<GValueAttribute*>(m_options->findByKey(key));
        return value ? value->value() : -12345;
    }
    // "(none)" marks a missing attribute, as distinct from the empty text that the copy writes
    // when no device is installed.
    std::string text(int32_t key) const
    {
        auto* value = dynamic_cast<GStringAttribute*>(m_options->findByKey(key));
        return value ? std::string(value->value().data()) : "(none)";
    }
    // A missing list gives no names. Every child must be a string attribute, since the cast below
    // is used without a check.
    std::vector<std::string> binNames() const
    {
        std::vector<std::string> names;
        auto* bins = dynamic_cast<GAttributeComposite*>(m_options->findByKey(eAttr_Key314));
        for (uint32_t i = 0; bins && i < bins->entries(); ++i)
            names.push_back(dynamic_cast<GStringAttribute*>(bins->childAt(i))->value().data());
        return names;
    }

    GAttributeComposite m_deviceModel;
    // This pointer and the two after it lead into the tree under m_deviceModel, and m_options into
    // m_settings. They are not deleted here, and are valid only while those trees hold the
    // objects.
    GConfiguration* m_configuration = nullptr;
    GAttributeComposite* m_info = nullptr;
    GAttributeComposite* m_devices = nullptr;
    GAttributeComposite m_settings;
    GAttributeComposite* m_options = nullptr;
    UI_PLUGIN_CONTEXT m_context {};
};

TEST_F(ConfigToSettingsTest, WithoutDeviceQueriesOnlyTheirFlagIsCopied)
{
    // With the flag at 1 it is copied itself, but nothing else is. The values and the installed
    // device below would each change an option or text if the copy went on.
    report(eAttr_DeviceQueriesAvailable, 1);
    report(eAttr_MopyMode, 5);
    report(eAttr_HeldJobEnable, 1);
    addDevice("output", GPaperHandlingDevice::eKind_Output, 1, 1, {5});

    EXPECT_EQ(UI_CONFIGTOSETTINGS(&m_context), 0);
    EXPECT_EQ(option(eAttr_DeviceQueriesAvailable), 1);
    EXPECT_EQ(option(310), -1);
    EXPECT_EQ(option(eAttr_HeldJobEnable), -1);
    EXPECT_EQ(text(eAttr_OutputDeviceName), "old output");
    EXPECT_EQ(binNames(), std::vector<std::string> {"old bin"});
}

TEST_F(ConfigToSettingsTest, OnlyTheFirstInstalledOutputDeviceNamesItsEntryAndBinsFourToSeventeen)
{
    report(eAttr_DeviceQueriesAvailable, 2);
    // The option expected from this range is 64, the fourth argument, and not the limit 512.
    m_info->insert(new GRangeAttribute(0, 512, 1, 64, eAttr_AvailableMemory));
    report(eAttr_DuplexUnit, 1);
    report(eAttr_MopyMode, 3);
    // The disk is reported as an amount but copied as a flag: 20 becomes 1 in the disk option.
    report(eAttr_DiskStorage, 20);
    report(eAttr_HeldJobEnable, 1);
    // The order matters: the first device is skipped as not installed, the second is taken, and
    // the third is ignored although its bin 9 is within the range. Of bins 3, 4, 17 and 18 just 4
    // and 17 are copied, so both limits are included.
    addDevice("not installed", GPaperHandlingDevice::eKind_Output, 1, 0, {6});
    addDevice("stacker", GPaperHandlingDevice::eKind_Output, 1, 1, {3, 4, 17, 18}, 2);
    addDevice("mailbox", GPaperHandlingDevice::eKind_Output, 1, 1, {9});

    EXPECT_EQ(UI_CONFIGTOSETTINGS(&m_context), 0);
    EXPECT_EQ(text(eAttr_OutputDeviceName), "stacker");
    EXPECT_EQ(option(eAttr_OutputDeviceEntry), 20);
    EXPECT_EQ(binNames(), (std::vector<std::string> {"bin 4", "bin 17"}));
    EXPECT_EQ(text(eAttr_InputDeviceName), "") << "no input device installed";
    EXPECT_EQ(option(307), 64);
    EXPECT_EQ(option(308), 1);
    EXPECT_EQ(option(310), 3);
    EXPECT_EQ(option(eAttr_DiskInstalled), 1);
    // No lower tray was reported, so the option changes from -1 to 0: a missing report is written
    // as "not installed" rather than skipped.
    EXPECT_EQ(option(eAttr_LowerTrayInstalled), 0);
    EXPECT_EQ(option(eAttr_HeldJobEnable), 1);
}

TEST_F(ConfigToSettingsTest, AnInstalledInputDeviceAndAFixedDeviceWithEntriesAreNamed)
{
    report(eAttr_DeviceQueriesAvailable, 2);
    // The fixed device is installed and comes first, but it is not optional, so it supplies the
    // fixed entry, 30, and not the input name. Of the two optional devices the first one gives the
    // name.
    addDevice("fixed", GPaperHandlingDevice::eKind_Input, 0, 1, {}, 3);
    addDevice("lower tray", GPaperHandlingDevice::eKind_Input, 1, 1);
    addDevice("envelope feeder", GPaperHandlingDevice::eKind_Input, 1, 1);

    EXPECT_EQ(UI_CONFIGTOSETTINGS(&m_context), 0);
    EXPECT_EQ(text(eAttr_InputDeviceName), "lower tray");
    EXPECT_EQ(text(eAttr_OutputDeviceName), "");
    EXPECT_EQ(option(eAttr_FixedDeviceEntry), 30);
    EXPECT_EQ(option(eAttr_DiskInstalled), 0);
    // Without an output device its name is cleared but the bin list is left as it was, so the two
    // are not handled alike.
    EXPECT_EQ(binNames(), std::vector<std::string> {"old bin"}) << "no output device installed";
}

TEST_F(ConfigToSettingsTest, TheReportedMediaNamesReplaceTheSettingsOwnOnlyWithDeviceQueries)
{
    // Builds a new keyed list of unkeyed strings. The caller must insert it somewhere, since
    // nothing here deletes it.
    const auto names = [](std::vector<const char*> list) {
        auto* composite = new GAttributeComposite(eAttr_MediaNames);
        for (const char* name : list)
            composite->insert(new GStringAttribute(name, 0));
        return composite;
    };
    // Takes any parent object, so the same reader serves the settings and the model. A parent
    // without the list gives no names.
    const auto namesIn = [](const MPersistentObject* parent) {
        std::vector<std::string> found;
        auto* list = dynamic_cast<const GAttributeComposite*>(parent->findByKey(eAttr_MediaNames));
        for (uint32_t i = 0; list && i < list->entries(); ++i)
            found.push_back(dynamic_cast<GStringAttribute*>(list->childAt(i))->value().data());
        return found;
    };
    m_options->insert(names({"old paper"}));
    m_info->insert(names({"Plain", "Glossy"}));
    report(eAttr_DeviceQueriesAvailable, 1);
    EXPECT_EQ(UI_CONFIGTOSETTINGS(&m_context), 0);
    EXPECT_EQ(namesIn(m_options), std::vector<std::string> {"old paper"});

    // The old flag has to go first, since report() only adds and would leave two attributes under
    // one key.
    delete m_info->removeByKey(eAttr_DeviceQueriesAvailable);
    report(eAttr_DeviceQueriesAvailable, 2);
    EXPECT_EQ(UI_CONFIGTOSETTINGS(&m_context), 0);
    EXPECT_EQ(namesIn(m_options), (std::vector<std::string> {"Plain", "Glossy"}));
    // The settings hold a copy: the model's list is left as it was.
    EXPECT_EQ(namesIn(m_info), (std::vector<std::string> {"Plain", "Glossy"}));
    // Equal names alone would also pass if both trees held the same object; different addresses
    // show that each has a list of its own to delete.
    EXPECT_NE(m_options->findByKey(eAttr_MediaNames), m_info->findByKey(eAttr_MediaNames));
}

TEST_F(ConfigToSettingsTest, AContextWithoutPrinterOrOptionsChangesNothing)
{
    // The flag is 2, so the copy would run if it found both ends. The first context lacks the
    // device model, the second has settings without the options group.
    report(eAttr_DeviceQueriesAvailable, 2);
    UI_PLUGIN_CONTEXT bare {};
    bare.pSettings = &m_settings;
    EXPECT_EQ(UI_CONFIGTOSETTINGS(&bare), 0);
    EXPECT_EQ(option(eAttr_DeviceQueriesAvailable), -1);
    GAttributeComposite empty;
    m_context.pSettings = &empty;
    EXPECT_EQ(UI_CONFIGTOSETTINGS(&m_context), 0);
}

}  // namespace
}  // namespace kv::test
