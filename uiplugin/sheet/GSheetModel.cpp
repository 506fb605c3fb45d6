/*
 * Holds the state of one property sheet and carries each edit through it. An edit runs between
 * beginChange and endChange: attributeChanged collects the old values and the keys, and runRules
 * feeds those keys to the rules, whose own changes come back through attributeChanged and make up
 * the next round. The collected copies also serve to undo, since revertEdit and popUndoFrame both
 * hand theirs to restoreSaved. Other methods make short-lived accessors over the settings, the
 * configuration, the defaults and the UI state, or pass the request to the driver object, which
 * must outlive the model because the destructor can still write to it.
 */
#include "uiplugin/sheet/GSheetModel.h"

#include "driverui/GNTDriver.h"
#include "driverui/PlugInContext.h"
#include "engine/driver/GUIDriver.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/MediaFromCustomSize.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/osfactry.h"
#include "uiplugin/sheet/GCustomSizes.h"
#include "uiplugin/rules/GRule.h"
#include "uiplugin/entry/PlugInEntries.h"
#include "uiplugin/sheet/GSavedAttribute.h"
#include "uiplugin/sheet/GStatusTool.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <stdexcept>

namespace {

// Tested after each round's rules have run, so the 101st round still applies and then ends the
// pass, because 101 > 100.
constexpr int kMaximumRounds = 100;
// A saved copy with this key belongs to the pool and not to the settings tree; restoreSaved tells
// the two apart by it.
constexpr int32_t kQuickSetPoolKey = eAttr_UiQuickSetPool;
constexpr const char16_t* kQuickSetPoolName = u"QuicksetPool";

// Shared by the models of the whole process, hence atomic. It starts at 1 because 0 stands for no
// record.
std::atomic<uint32_t> g_nextRecord {1};

// The context's driver object as the printer interface's; a context without
// one is refused before anything is touched.
GNTDriver& driverOf(const UI_PLUGIN_CONTEXT& context)
{
    auto* driver = context.pUIDriver ? dynamic_cast<GNTDriver*>(context.pUIDriver) : nullptr;
    if (!driver) throw std::invalid_argument("the plug-in context has no driver object of the printer interface");
    return *driver;
}

}  // namespace

GSheetModel::GSheetModel(GNTDriver& driver, GAttributeComposite** settingsSlot, uint32_t sheetFlags)
    : m_driver(driver),
      m_configuration(driver.configuration()),
      m_settings(settingsSlot ? *settingsSlot : nullptr),
      m_settingsSlot(settingsSlot),
      m_sheetFlags(sheetFlags)
{
    // uiState() finds this composite later. Without a tree there is none, and the UI-state methods
    // then work on a null node.
    if (m_settings) m_settings->insert(new GAttributeComposite(eAttr_SheetState));
    // The model owns the tree it gets here. resetToPrinterDefaults asks for another one, since it
    // gives that one away to the host.
    m_deviceDefaults.reset(m_driver.defaultSettings());
}

// The slot is the context's own pSettings field, so a reset changes the tree the host sees there.
GSheetModel::GSheetModel(UI_PLUGIN_CONTEXT& context)
    : GSheetModel(driverOf(context), &context.pSettings, context.dwSheetFlags)
{
    m_context = &context;
    if (context.pfnPageHook) {
        // The hook is copied but the context is held by address, so the context must stay in place
        // for as long as page messages arrive.
        m_pageHook = [hook = context.pfnPageHook, c = &context](HWND window, UINT message, WPARAM wParam,
                         LPARAM lParam) { return hook(window, message, wParam, lParam, c); };
    }
}

GSheetModel::~GSheetModel()
{
    // The rules go first, while the rest of the model still exists. The settings tree is not freed
    // here because it is the host's.
    m_rules.clear();
    m_saved.clear();
    m_undoFrames.clear();
    m_deviceDefaults.reset();
    if (m_quickSetPool) {
        // The pool is kept whatever the sheet's outcome.
        (void)m_driver.writeStoredObject(RWWString(kQuickSetPoolName), m_quickSetPool.get());
        m_quickSetPool.reset();
    }
}

void GSheetModel::runRules(int force)
{
    // A rule that sets a value may lead back here. Its key is already in m_changedKeys, and the
    // running pass picks it up in the next round.
    if (m_running) return;
    m_running = 1;
    // The round is a member so that revertEdit can empty it while rules are running. A moved-from
    // deque has no promised content, hence the explicit clear after each move.
    m_round = std::move(m_changedKeys);
    m_changedKeys.clear();
    bool first = true;
    int rounds = 0;
    // A forced pass enters once with an empty round; after that only changed keys keep it going.
    // If a rule changes key 5 in round 1, round 2 runs with {5}, and the pass ends if nothing
    // changes there.
    while (!m_round.empty() || (force && first)) {
        if (first) {
            for (auto& rule : m_rules)
                rule->reset();
            first = false;
        }
        for (auto& rule : m_rules)
            rule->apply(m_round, force);
        m_round = std::move(m_changedKeys);
        m_changedKeys.clear();
        if (++rounds > kMaximumRounds) break;
    }
    // After the round limit this still holds keys that no rule has seen; they are dropped, not
    // kept for the next pass.
    m_round.clear();
    m_running = 0;
}

void GSheetModel::addRule(std::unique_ptr<GRule> rule)
{
    // Must not be called from inside a rule: runRules is then iterating over m_rules, and growing
    // the vector would invalidate its iterator.
    if (rule) m_rules.push_back(std::move(rule));
}

void GSheetModel::beginChange(HWND source)
{
    // A nested begin only raises the depth, so the copies and keys of the whole outer change stay
    // together.
    if (m_depth++ == 0) {
        m_changeSource = source;
        m_saved.clear();
        m_changedKeys.clear();
    }
}

int GSheetModel::endChange()
{
    // A surplus end leaves the depth at 0. The saved copies and keys are kept on purpose until the
    // next outermost begin, so rules and revertEdit can still use them after the end.
    if (m_depth > 0) --m_depth;
    if (m_depth == 0) m_changeSource = nullptr;
    return m_depth;
}

void GSheetModel::restoreSaved(const SavedList& saved)
{
    // The order matters when a key was saved more than once. A value going 1, 2, 3 leaves the
    // copies 2 and 1, newest first; putting back 2 and then 1 ends at the original 1.
    for (const auto& record : saved) {
        if (record->key() == eAttr_CustomMediaSizes) continue;
        // The pool lives outside the settings tree, so a copy replaces the whole pool object.
        // Pointers obtained from quickSetPool before this are no longer valid.
        if (record->key() == kQuickSetPoolKey) {
            MPersistentObject* copy = record->attribute()->deepCopy();
            if (copy->isA() == ClassID::GAttributeComposite)
                m_quickSetPool.reset(static_cast<GAttributeComposite*>(copy));
            else
                delete copy;
            continue;
        }
        GSettingsAccess place = documentSettings();
        bool found = true;
        // After the first missing group no further descent is tried, and the record is skipped, so
        // that its value cannot land in an outer group.
        for (int32_t key : record->path())
            found = found && place.descend(key);
        if (found) place.replace(record->key(), record->attribute());
    }
    runRules(1);
}

void GSheetModel::revertEdit()
{
    // The list is moved out first because the rules run by restoreSaved may call attributeChanged,
    // which inserts into m_saved and would disturb the loop over it.
    SavedList saved = std::move(m_saved);
    m_saved.clear();
    restoreSaved(saved);
    m_changedKeys.clear();
    // The rules still to run in this round must not act on undone changes.
    m_round.clear();
}

LRESULT GSheetModel::pageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The flag is set only after the pass. A message arriving during the pass asks for the rules
    // again, but that nested call returns at once.
    if (!m_pageInitialised) {
        runRules(1);
        m_pageInitialised = 1;
    }
    return m_pageHook ? m_pageHook(window, message, wParam, lParam) : 0;
}

void GSheetModel::resetToPrinterDefaults()
{
    std::unique_ptr<GAttributeComposite> fresh(m_driver.defaultSettings());
    if (!fresh || !m_settings) return;
    // Where the sheet has the group, its own object survives with the default one merged in,
    // provided both are attributes. Where it has none, the default group goes back into the new
    // tree.
    for (int32_t key : {367, 366}) {
        std::unique_ptr<MPersistentObject> incoming(fresh->removeByKey(key));
        MPersistentObject* current = m_settings->removeByKey(key);
        if (!current) {
            if (incoming) fresh->insert(incoming.release());
            continue;
        }
        if (incoming && current->isKindOf(ClassID::GAttribute) && incoming->isKindOf(ClassID::GAttribute))
            static_cast<GAttribute*>(current)->merge(static_cast<GAttribute*>(incoming.get()));
        fresh->insert(current);
    }
    // Moved, not copied, so the UI items stay the same objects. This has to happen before the old
    // tree is retired.
    if (MPersistentObject* state = m_settings->removeByKey(eAttr_SheetState)) fresh->insert(state);
    // The host's request may still hold the old tree: it goes with the model.
    m_retiredTrees.emplace_back(m_settings);
    m_settings = fresh.release();
    if (m_settingsSlot) *m_settingsSlot = m_settings;
    // The rules are not run here; the flag tells callers, through fullPassPending, that a full
    // pass is due.
    m_fullPassPending = 1;
}

void GSheetModel::attributeChanged(const GAttribute* attribute, const std::vector<int32_t>& path)
{
    if (!attribute) return;
    // Inserted at the front: restoreSaved and wasChangedInEdit both depend on the newest record
    // coming first.
    m_saved.insert(m_saved.begin(), std::make_unique<GSavedAttribute>(*attribute, path));
    const int32_t key = attribute->key();
    m_changedKeys.push_front(key);
    for (auto& frame : m_undoFrames) {
        // A frame keeps only the first copy of a key. A value going 1, 2, 3 inside one frame
        // leaves just the 1, which is what undoing the frame has to bring back.
        const bool kept = std::any_of(frame.begin(), frame.end(), [&](const auto& r) { return r->key() == key; });
        if (!kept) frame.insert(frame.begin(), std::make_unique<GSavedAttribute>(*attribute, path));
    }
}

// Changes are recorded in every open frame, so dropping an inner frame without restoring leaves
// the outer one able to undo them.
void GSheetModel::pushUndoFrame() { m_undoFrames.emplace_front(); }

void GSheetModel::popUndoFrame(int restore)
{
    if (m_undoFrames.empty()) return;
    // Taken off the stack before restoring, so that changes made by the rules are not recorded
    // into the frame being read.
    SavedList frame = std::move(m_undoFrames.front());
    m_undoFrames.pop_front();
    if (restore == 1) restoreSaved(frame);
}

uint16_t GSheetModel::updateFromPrinter()
{
    GPlatformInfo info;
    GOSFactory* factory = GOSFactory::instance();
    if (factory) factory->platformInfo(info);
    if (!factory || info.family() != 2) {
        RWWString directory;
        if (factory) factory->driverDirectory(directory);
        // The context's names are used only as a pair; if either is missing, both come from the
        // driver object.
        const bool named = m_context && m_context->pPrinterName && m_context->pPortName;
        GStatusTool::start(directory, named ? RWWString(m_context->pPrinterName) : m_driver.printerName(),
            named ? RWWString(m_context->pPortName) : m_driver.portName());
    }
    const uint16_t status = m_driver.queryDeviceConfiguration();
    // Runs after the query whatever its status, and its own result is ignored. A model made
    // without a context skips it.
    if (m_context) (void)UI_CONFIGTOSETTINGS(m_context);
    m_fullPassPending = 1;
    return status;
}

int32_t GSheetModel::reconcileSettings()
{
    const int32_t result = m_driver.reconcileSettings(m_settings);
    m_fullPassPending = 1;
    return result;
}

GResourceMappingList* GSheetModel::resourceMappings() const { return m_driver.resourceMappings(); }

GResourceMappingList* GSheetModel::storedObject84() const { return m_driver.trayMappings(); }

int GSheetModel::mediaSupport(uint16_t code)
{
    const int32_t answer = m_driver.isMediaCodeSupportedIn(m_settings, code);
    return answer == 1 || answer == 2 ? answer : 0;
}

GSettingsAccess GSheetModel::documentSettings()
{
    // The accessor holds the tree's address of this moment. One made before resetToPrinterDefaults
    // still points into the retired tree, so make a new one after a reset.
    return GSettingsAccess(this, m_settings, GSettingsAccess::eMode_Writable);
}

GSettingsAccess GSheetModel::settingsOf(const int32_t& key)
{
    GSettingsAccess settings = documentSettings();
    // A key without a place and a key of the root both leave the accessor on the document
    // settings, as there is no group to descend into.
    if (const std::optional<std::span<const int32_t>> place = SettingsTree::placeOf(key))
        for (int32_t group : *place)
            if (!settings.descend(group)) break;
    return settings;
}

GSettingsAccess GSheetModel::watermarkChoice()
{
    if (m_settings) {
        GAttributeComposite* choice = SettingsTree::ensureWatermarkChoice(*m_settings);
        // Only missing keys are added, so an existing choice is left as it is. They go straight
        // into the group without attributeChanged, so filling them in counts as no edit.
        if (!choice->findByKey(eAttr_WatermarkPages)) choice->insert(new GValueAttribute(2, eAttr_WatermarkPages));
        if (!choice->findByKey(eAttr_WatermarkKind)) choice->insert(new GValueAttribute(0, eAttr_WatermarkKind));
        if (!choice->findByKey(eAttr_WatermarkName))
            choice->insert(new GStringAttribute(RWCString(), eAttr_WatermarkName));
    }
    return settingsOf(eAttr_WatermarkPages);
}

GSettingsAccess GSheetModel::configurationAccess()
{
    return GSettingsAccess(this, m_configuration, GSettingsAccess::eMode_ReadOnly);
}

GSettingsAccess GSheetModel::uiState()
{
    MPersistentObject* state = m_settings ? m_settings->findByKey(eAttr_SheetState) : nullptr;
    // An object of another class under the key counts as no UI state. The null node makes the
    // accessor refuse writes.
    if (state && state->isA() != ClassID::GAttributeComposite) state = nullptr;
    return GSettingsAccess(this, state, GSettingsAccess::eMode_Writable);
}

GSettingsAccess GSheetModel::deviceDefaultsAccess()
{
    return GSettingsAccess(this, m_deviceDefaults.get(), GSettingsAccess::eMode_ReadOnly);
}

GAttributeComposite* GSheetModel::quickSetPool(int& loaded)
{
    loaded = 1;
    if (m_quickSetPool) return m_quickSetPool.get();
    // The qualified name calls GDriver's own function even if GNTDriver defines one too. The
    // object returned is the caller's, so it is either kept as the pool or deleted.
    MPersistentObject* stored = m_driver.GDriver::readStoredObject(RWWString(kQuickSetPoolName));
    if (stored && stored->isA() == ClassID::GAttributeComposite) {
        m_quickSetPool.reset(static_cast<GAttributeComposite*>(stored));
        return m_quickSetPool.get();
    }
    // Anything else stored under the name counts as no pool.
    delete stored;
    m_quickSetPool = std::make_unique<GAttributeComposite>(kQuickSetPoolKey);
    // Only the call that creates the empty pool answers 0. Later calls find the pool in
    // m_quickSetPool and answer 1, even if it is still empty.
    loaded = 0;
    return m_quickSetPool.get();
}

RWWString GSheetModel::helpFilePath()
{
    RWWString file;
    configurationAccess().getString(eAttr_HelpFileName, file);
    const RWWString folder = GUIResources::ownModuleFolder();
    if (folder.isNull()) return file;
    // No separator is put between the two parts, so the folder has to end with one.
    RWWString path = folder;
    path += file;
    return path;
}

uint16_t GSheetModel::squareResolution()
{
    GSettingsAccess modes = configurationAccess();
    if (!modes.descend(eAttr_ResolutionModes)) return 0x7FFF;
    const auto* composite = static_cast<const GAttributeComposite*>(modes.node());
    if (composite->entries() == 0) return 0x7FFF;
    // Only the first mode is looked at: 600 x 600 gives 600, 1200 x 600 gives 0x7FFF. A mode
    // lacking both values gives 0, since both then read as 0 and are equal.
    GSettingsAccess first(this, composite->childAt(0), GSettingsAccess::eMode_ReadOnly);
    int32_t x = 0, y = 0;
    first.getValue(eAttr_XResolution, x);
    first.getValue(eAttr_YResolution, y);
    return x == y ? static_cast<uint16_t>(x) : 0x7FFF;
}

GAttributeComposite* GSheetModel::watermarkList()
{
    return settingsOf(eAttr_WatermarkList).findComposite(eAttr_WatermarkList);
}

GAttributeComposite* GSheetModel::mediaNames() { return documentSettings().findComposite(eAttr_MediaNames); }

GAttributeComposite* GSheetModel::outputDeviceBins()
{
    return documentSettings().findComposite(eAttr_OutputDeviceBins);
}

uint32_t GSheetModel::enumerateForms(
    int (*visitor)(uint32_t count, uint16_t mediaCode, const char16_t* name, void* user), void* user)
{
    return m_driver.enumerateForms(visitor, user);
}

void GSheetModel::insertUiItem(GAttribute* attribute)
{
    // The attribute is given up by the caller in either case: the composite takes it, or it is
    // deleted when there is no UI state.
    MPersistentObject* state = uiState().node();
    if (state)
        state->insert(attribute);
    else
        delete attribute;
}

void GSheetModel::removeUiItem(const int32_t& key)
{
    // Removing only detaches the object, so it is deleted here. An absent key yields null, and
    // deleting null does nothing.
    if (MPersistentObject* state = uiState().node()) delete state->removeByKey(key);
}

MPersistentObject* GSheetModel::findUiItem(const int32_t& key)
{
    MPersistentObject* state = uiState().node();
    return state ? state->findByKey(key) : nullptr;
}

int GSheetModel::addCustomSize(GCustomMediaSize* size, GAttributeComposite* list)
{
    return m_driver.addCustomSize(size, list);
}

int GSheetModel::removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list)
{
    return m_driver.removeCustomSize(size, list);
}

uint16_t GSheetModel::defaultPaperSize() { return m_driver.defaultPaperCode(); }

bool GSheetModel::wasChangedInEdit(const int32_t& key, const std::vector<int32_t>& path) const
{
    for (const auto& record : m_saved)
        if (record->key() == key) return record->pathMatches(path);
    return false;
}

GMedia* GSheetModel::makeCustomSize(int16_t code, uint16_t xResolution, uint16_t yResolution)
{
    const GCustomMediaSize* size = findCustomSize(documentSettings().findComposite(eAttr_CustomMediaSizes), code);
    if (!size) return nullptr;
    // The new medium is made before the old one is removed, so a failure leaves the previous
    // medium in the UI state.
    GMedia* media = MakeMediaFromCustomSizeAt(size, m_settings, m_configuration, xResolution, yResolution);
    if (!media) return nullptr;
    removeUiItem(eAttr_UiCustomMedia);
    // The key must be set before insertion, because the next call finds and removes the medium by
    // it.
    media->setKey(eAttr_UiCustomMedia);
    insertUiItem(media);
    return media;
}

uint32_t GSheetModel::issueRecord(std::unique_ptr<GSheetRecord> record)
{
    if (!record) return 0;
    uint32_t number = g_nextRecord.fetch_add(1);
    // The counter wraps after 0xFFFFFFFF; the 0 that follows is skipped by drawing once more.
    if (number == 0) number = g_nextRecord.fetch_add(1);
    m_records.emplace(number, std::move(record));
    return number;
}

GSheetRecord* GSheetModel::record(uint32_t number) const
{
    // The model keeps ownership, so the pointer is good only until dropRecord is called for the
    // number or the model goes.
    const auto found = m_records.find(number);
    return found == m_records.end() ? nullptr : found->second.get();
}

// An unknown number is ignored, so dropping a record twice does no harm.
void GSheetModel::dropRecord(uint32_t number) { m_records.erase(number); }
