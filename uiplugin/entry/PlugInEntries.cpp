// The plug-in's entries as the driver UI library binds them by name: the
// interface version, the two passes of a property sheet, the teardown and
// the copy of the printer's reported paper handling into the settings. No
// exception leaves an entry; a failure answers 0.
#include "driverui/GNTDriver.h"
#include "driverui/PlugInContext.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPeripheral.h"
#include "engine/driver/GUIDriver.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MIterator.h"
#include "platform/modules/Modules.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/rules/GSettingRules.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/pages/PageBuilders.h"
#include "uiplugin/entry/PlugInEntries.h"

#include <memory>
#include <set>
#include <vector>

namespace {

HINSTANCE g_module = nullptr;
// The sheet models this library made and has not deleted: the context's
// data slot is shared by the host's plug-ins, so only these are deleted.
std::set<const void*> g_models;

// Gives null when the parent is null, the key is absent or the child has another type. Lookups can
// therefore be nested, with one test at the end of the chain.
template <class T>
T* childOf(const MPersistentObject* parent, int32_t key)
{
    return parent ? dynamic_cast<T*>(parent->findByKey(key)) : nullptr;
}

// Visits the children of `parent` in order.
template <class Visit>
void forEachChild(const MPersistentObject* parent, Visit visit)
{
    if (!parent) return;
    std::unique_ptr<MIterator> it(parent->newIterator());
    if (!it) return;
    // The iterator starts before the first child, so it is advanced before each key is read.
    while (++*it)
        visit(it->key());
}

GConfiguration* printerConfiguration(const UI_PLUGIN_CONTEXT& context)
{
    auto* printer = childOf<GPeripheral>(context.pDeviceModel, eAttr_Printer);
    return printer ? printer->configuration() : nullptr;
}

// The printer's page description generator: the configuration's key-98
// child's key-101 child when the configuration names one, else the chain
// the printer prints through (its own key-101 child).
const MPersistentObject* generatorChain(const UI_PLUGIN_CONTEXT& context)
{
    auto* generators = childOf<MPersistentObject>(printerConfiguration(context), eAttr_Generators);
    if (auto* named = childOf<MPersistentObject>(generators, eAttr_GeneratorChain)) return named;
    return childOf<MPersistentObject>(childOf<GPeripheral>(context.pDeviceModel, eAttr_Printer), eAttr_GeneratorChain);
}

int32_t cachedValue339(const UI_PLUGIN_CONTEXT& context)
{
    return context.pUIDriver ? context.pUIDriver->cachedValue339() : 0;
}

uint16_t pageCount(const UI_PLUGIN_CONTEXT& context)
{
    uint16_t count = 0;
    // A sheet with document bits has 4 pages, or 5 when the cached value is 1, and the device bit
    // adds one: both together give 5 or 6. These conditions have to match those in initialize,
    // which builds one page for each page counted here.
    if (context.dwSheetKind & UI_SHEETKIND_DOCUMENT_BITS) count = cachedValue339(context) == 1 ? 5 : 4;
    if (context.dwSheetKind & UI_SHEETKIND_DEVICE_BIT) ++count;
    return count;
}

// Copies a number whether the source is a plain value or a range. The target has to be a plain
// value attribute; when either side is missing the target keeps its value.
void copyValue(const MPersistentObject* from, int32_t fromKey, MPersistentObject* to, int32_t toKey)
{
    auto* target = childOf<GValueAttribute>(to, toKey);
    if (!target) return;
    if (auto* value = childOf<GValueAttribute>(from, fromKey))
        target->setValue(value->value());
    else if (auto* range = childOf<GRangeAttribute>(from, fromKey))
        target->setValue(range->value());
}

void setValue(MPersistentObject* in, int32_t key, int16_t value)
{
    if (auto* target = childOf<GValueAttribute>(in, key)) target->setValue(value);
}

void setString(MPersistentObject* in, int32_t key, const RWCString& text)
{
    if (auto* target = childOf<GStringAttribute>(in, key)) target->setValue(text);
}

bool stringIsEmpty(const MPersistentObject* in, int32_t key)
{
    auto* text = childOf<GStringAttribute>(in, key);
    // A missing attribute counts as not empty, so copyConfiguration doesn't treat it as a name
    // still to be filled.
    return text && text->value().length() == 0;
}

// The first installed optional output device names the output device, its
// entry and its bins 4 to 17.
void copyOutputDevice(const GPaperHandlingDevice& device, GAttributeComposite& options)
{
    setString(&options, eAttr_OutputDeviceName, device.name());
    setValue(&options, eAttr_OutputDeviceEntry, static_cast<int16_t>(device.selectedEntry()));
    auto* bins = childOf<GAttributeComposite>(&options, eAttr_OutputDeviceBins);
    if (!bins) return;
    // Bins left from an earlier copy go first, so the list holds those of this device alone.
    bins->clear();
    forEachChild(&device, [&](MPersistentObject* object) {
        const auto* bin = dynamic_cast<const GBin*>(object);
        if (bin && bin->binNumber() >= 4 && bin->binNumber() <= 17) bins->insert(new GStringAttribute(bin->name(), 0));
    });
}

// Takes over what the printer reported from the model information into the printer options. It
// needs both trees and otherwise changes nothing.
void copyConfiguration(UI_PLUGIN_CONTEXT& context)
{
    const auto* model = childOf<MPersistentObject>(printerConfiguration(context), eAttr_ModelInfo);
    GAttributeComposite* options = SettingsTree::printerOptions(context.pSettings);
    if (!model || !options) return;
    copyValue(model, eAttr_DeviceQueriesAvailable, options, eAttr_DeviceQueriesAvailable);
    const auto* queries = childOf<GValueAttribute>(model, eAttr_DeviceQueriesAvailable);
    // The answer to whether queries are available is copied in any case. Unless it is 2, the
    // remaining options keep their present settings instead of being overwritten.
    if (!queries || queries->value() != 2) return;
    copyValue(model, eAttr_AvailableMemory, options, 307);
    copyValue(model, eAttr_DuplexUnit, options, 308);
    copyValue(model, eAttr_MopyMode, options, eAttr_CollationAvailable);
    // An existing list is replaced under its key; otherwise a copy is inserted, so the
    // configuration keeps its own object. Without a reported list the options keep theirs.
    if (auto* names = childOf<GAttribute>(model, eAttr_MediaNames)) {
        if (options->findByKey(eAttr_MediaNames))
            (void)options->replaceByKey(eAttr_MediaNames, names);
        else
            options->insert(names->copy());
    }
    const auto* disk = childOf<GValueAttribute>(model, eAttr_DiskStorage);
    // A storage amount becomes a yes or no: 40 gives 1, while 0 or no such attribute gives 0.
    setValue(options, eAttr_DiskInstalled, disk && disk->value() > 0 ? 1 : 0);
    // Both names are emptied before the loop because an empty name marks a place still free. The
    // first installed optional device of a kind fills it, and later ones find it taken; without
    // this, names from an earlier copy would block the new ones.
    setString(options, eAttr_InputDeviceName, RWCString());
    setString(options, eAttr_OutputDeviceName, RWCString());
    setValue(options, eAttr_LowerTrayInstalled, 0);
    forEachChild(model->findByKey(eAttr_PaperHandlingDevices), [&](MPersistentObject* object) {
        const auto* device = dynamic_cast<const GPaperHandlingDevice*>(object);
        if (!device) return;
        if (device->isOptional() && device->isInstalled()) {
            if (device->kind() == GPaperHandlingDevice::eKind_Output && stringIsEmpty(options, eAttr_OutputDeviceName))
                copyOutputDevice(*device, *options);
            else if (device->kind() == GPaperHandlingDevice::eKind_Input &&
                stringIsEmpty(options, eAttr_InputDeviceName))
                setString(options, eAttr_InputDeviceName, device->name());
        }
        // Fixed devices count only when they offer more than one entry. When several do, the last
        // one visited sets the option.
        if (!device->isOptional() && device->entryCount() > 1)
            setValue(options, eAttr_FixedDeviceEntry, static_cast<int16_t>(device->selectedEntry()));
    });
    copyValue(model, eAttr_HeldJobEnable, options, eAttr_HeldJobEnable);
}

// Deletes the pages of the records that are this plug-in's (their template
// comes from the resource library); other plug-ins' records stay.
void deletePages(UI_PLUGIN_CONTEXT& context)
{
    if (!context.pPages) return;
    const HMODULE resources = GUIResources::resourceModule();
    for (WORD i = 0; i < context.cPages; ++i) {
        PROPSHEETPAGEW& entry = context.pPages[i];
        // Without a loaded resource library no record can be recognised as this plug-in's, so this
        // has to run before the library is released.
        if (!resources || entry.hInstance != resources || entry.lParam == 0) continue;
        auto* record = reinterpret_cast<UI_PLUGIN_PAGE*>(entry.lParam);
        delete static_cast<GPluginPage*>(record->pPageObject);
        // The record outlives its page; clearing the pointer means a second pass deletes null,
        // which does nothing.
        record->pPageObject = nullptr;
    }
}

// Serves both passes of the host. Without page records it only returns the count; with them it
// loads the resources, builds the model and its pages from index `first` on, and hands both over
// to the context. A return of 0 from the second pass means that no page was handed over.
uint16_t initialize(UI_PLUGIN_CONTEXT& context, uint16_t first)
{
    const uint16_t count = pageCount(context);
    if (!context.pPages) return count;
    // No page is defined for the single-page request, and a set that does
    // not fit the host's records is not begun.
    if (first == UI_SINGLE_PAGE_INDEX || static_cast<uint32_t>(first) + count > context.cPages) return 0;
    // The slot already holds an object (this library's or another
    // plug-in's): it is not overwritten.
    if (context.pPlugInData) return 0;
    // The handle stored by DllMain is preferred; failing that, the address of a variable in this
    // library identifies the module.
    if (!GUIResources::ownModule())
        GUIResources::setOwnModule(g_module ? g_module : kv::platform::moduleFromAddress(&g_module));
    // The library path comes from the driver object, so a context with another kind of driver
    // stops here. The library has to be loaded before the builders run, as the page templates come
    // from it.
    auto* driver = dynamic_cast<GNTDriver*>(context.pUIDriver);
    if (!driver || !GUIResources::loadResourceLibrary(driver->resourceLibraryPath())) return 0;
    // The model is declared before the pages and so outlives them on any way out of this function;
    // the pages are built with a pointer to it.
    std::unique_ptr<GSheetModel> model;
    std::vector<std::unique_ptr<GPluginPage>> pages;
    try {
        model = std::make_unique<GSheetModel>(context);
        GSheetModel* m = model.get();
        uint16_t i = first;
        // Each builder takes the next record, so the order of these calls is the order of the
        // pages. The layout rule is added after pages 2000 and 3000 are built and before page
        // 6000.
        if (context.dwSheetKind & UI_SHEETKIND_DOCUMENT_BITS) {
            pages.push_back(BuildPage2000(context.pPages[i++], m, true));
            pages.push_back(BuildPage3000(context.pPages[i++], m, true));
            GSettingRules::addPageLayoutRule(*m);
            pages.push_back(BuildPage6000(context.pPages[i++], m, true));
            if (cachedValue339(context) == 1)
                pages.push_back(BuildPage13000(context.pPages[i++], m, true, generatorChain(context)));
            pages.push_back(BuildPage1000(context.pPages[i++], m, true));
        }
        if (context.dwSheetKind & UI_SHEETKIND_DEVICE_BIT) pages.push_back(BuildPage7000(context.pPages[i++], m, true));
        // The general rules are added once the whole set of pages has been built.
        if (count > 0) GSettingRules::addRules(*m);
    } catch (...) {
        // Undoes a partly built set: pages go before the model they point to, and the resource
        // library goes last.
        pages.clear();
        model.reset();
        // Records already filled would still name deleted pages. A record with a zero lParam has
        // no page record to clear.
        for (uint16_t i = first; i < first + count; ++i)
            if (auto* record = reinterpret_cast<UI_PLUGIN_PAGE*>(context.pPages[i].lParam))
                record->pPageObject = nullptr;
        GUIResources::freeResourceLibrary();
        return 0;
    }
    // The records now name the pages, which UI_DESTROY deletes.
    for (auto& page : pages)
        (void)page.release();
    context.pPlugInData = model.release();
    // From here UI_DESTROY accepts the model as one of this library's.
    g_models.insert(context.pPlugInData);
    return count;
}

}  // namespace

extern "C" BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    // Only the handle is kept here. DllMain runs under the loader lock, where loading another
    // library could deadlock, so that work waits for initialize.
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}

extern "C" uint16_t UI_INTERFACEVERSION() { return UI_INTERFACE_VERSION; }

extern "C" uint16_t UI_INITIALIZE(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex)
{
    if (!context) return 0;
    try {
        return initialize(*context, pageIndex);
    } catch (...) {
        return 0;
    }
}

extern "C" uint16_t UI_DESTROY(UI_PLUGIN_CONTEXT* context)
{
    // The erase both tests that the model is this library's and forgets it, so a second call, or a
    // slot filled by another plug-in, returns here with nothing deleted.
    if (!context || !context->pPlugInData || g_models.erase(context->pPlugInData) == 0) return 0;
    try {
        // Pages are deleted while their model still exists and the resource library is still
        // loaded, since deletePages recognises its records by that library's handle.
        deletePages(*context);
        delete static_cast<GSheetModel*>(context->pPlugInData);
    } catch (...) { }
    // This runs after an exception as well, so the slot never keeps a deleted model and the
    // library is released.
    context->pPlugInData = nullptr;
    GUIResources::freeResourceLibrary();
    return 0;
}

extern "C" uint16_t UI_CONFIGTOSETTINGS(UI_PLUGIN_CONTEXT* context)
{
    if (!context) return 0;
    try {
        copyConfiguration(*context);
    } catch (...) { }
    // The answer is 0 whether or not anything was copied, so the host can't tell the two apart by
    // it.
    return 0;
}

extern "C" uint16_t UI_SETTINGSTOCONFIG(UI_PLUGIN_CONTEXT*) { return 0; }
