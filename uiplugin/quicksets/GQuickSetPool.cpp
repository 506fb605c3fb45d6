/*
 * Keeps named copies of the print settings in one pool held by the sheet model, and stores,
 * compares, renames, deletes and applies them by name. A set's name is an attribute inside its
 * entry, so find() scans the pool for it and matches() has to set it aside. Pool objects on the
 * same sheet share a counted state record, found through a link stored in the sheet; the last one
 * to go removes the defaults' entry and the record. save(), rename() and remove() call
 * recordPool() before they touch any entry.
 */
#include "uiplugin/quicksets/GQuickSetPool.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "uiplugin/quicksets/GQuickSetState.h"
#include "uiplugin/sheet/GSavedAttribute.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GSheetRecordLink.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <vector>

namespace {

constexpr int32_t kCustomSizeName = 0x40000018;
// The first code is 16384, so the range holds 1000 codes with both ends included.
constexpr int16_t kFirstCustomCode = 0x4000, kLastCustomCode = 17383;
constexpr UINT kPoolFull = 11012, kQuickSetsCaption = 11056;

// Gives null for a null entry, for one that is not a composite and for one without a name, so
// callers need only one test.
const GStringAttribute* quickSetNameOf(const MPersistentObject* entry)
{
    const auto* composite = dynamic_cast<const GAttributeComposite*>(entry);
    return composite ? dynamic_cast<const GStringAttribute*>(composite->findByKey(eAttr_QuickSetName)) : nullptr;
}

// A copy of a template or factory set as a pool entry: key 0, the user's
// paper size, no job PIN.
GAttributeComposite* quickSetEntryFrom(const MPersistentObject* source, uint16_t paperSize)
{
    // The caller owns the result. A copy that turns out not to be a composite is deleted here, as
    // nobody else holds it.
    MPersistentObject* copy = source ? source->deepCopy() : nullptr;
    auto* entry = dynamic_cast<GAttributeComposite*>(copy);
    if (!entry) {
        delete copy;
        return nullptr;
    }
    entry->setKey(0);
    // The paper size is only replaced, not added: a source without one yields an entry without
    // one.
    if (entry->findByKey(eAttr_PaperSize)) {
        const GValueAttribute paper(static_cast<int16_t>(paperSize), eAttr_PaperSize);
        (void)entry->replaceByKey(eAttr_PaperSize, &paper);
    }
    while (MPersistentObject* pin = entry->removeByKey(eAttr_JobHoldKey))
        delete pin;
    return entry;
}

// Puts the name last in the entry.
void nameQuickSet(GAttributeComposite& entry, const RWCString& name)
{
    delete entry.removeByKey(eAttr_QuickSetName);
    entry.insert(new GStringAttribute(name, eAttr_QuickSetName));
}

bool isCustomCode(int32_t code) { return code >= kFirstCustomCode && code <= kLastCustomCode; }

}  // namespace

// A missing record and one of another type both make the cast give null; a new state is then
// issued and its number stored in the link, where the next pool object finds it.
GQuickSetPool::GQuickSetPool(GSheetModel* model) : GFeature(model), m_watermarks(model)
{
    GSheetModel& sheet = *model;
    m_record = GSheetRecordLink::find(sheet, eAttr_UiQuickSetStateLow, eAttr_UiQuickSetStateHigh);
    m_state = dynamic_cast<GQuickSetState*>(sheet.record(m_record));
    if (!m_state) {
        auto state = std::make_unique<GQuickSetState>(model);
        // The plain pointer is taken before ownership moves to the sheet; it stays usable until
        // the record is dropped.
        m_state = state.get();
        m_record = sheet.issueRecord(std::move(state));
        GSheetRecordLink::store(sheet, eAttr_UiQuickSetStateLow, eAttr_UiQuickSetStateHigh, m_record);
    }
    ++m_state->references;
}

GQuickSetPool::~GQuickSetPool()
{
    if (--m_state->references > 0) return;
    // The defaults' entry belongs to the open sheet only, so it is taken out of the pool here.
    // This has to happen before the record is dropped, because the name is kept in it.
    if (m_state->defaultsName.length() != 0) {
        GAttributeComposite* entries = pool();
        while (GAttributeComposite* entry = find(m_state->defaultsName))
            delete entries->remove(entry);
    }
    GSheetModel& sheet = *model();
    // The link is cleared only if it still leads to this record, so that a newer one is not cut
    // off.
    if (GSheetRecordLink::find(sheet, eAttr_UiQuickSetStateLow, eAttr_UiQuickSetStateHigh) == m_record)
        GSheetRecordLink::clear(sheet, eAttr_UiQuickSetStateLow, eAttr_UiQuickSetStateHigh);
    sheet.dropRecord(m_record);
}

// The flag starts at 1, so the factory sets are added only when the model sets it to 0.
GAttributeComposite* GQuickSetPool::pool()
{
    int loaded = 1;
    GAttributeComposite* entries = model()->quickSetPool(loaded);
    if (!loaded) addFactorySets(entries);
    return entries;
}

void GQuickSetPool::addFactorySets(GAttributeComposite* pool)
{
    GAttributeComposite* factory = model()->configurationAccess().findComposite(eAttr_FactoryQuickSets);
    if (!factory || !pool) return;
    const uint16_t paperSize = model()->defaultPaperSize();
    for (uint32_t i = 0; i < factory->entries(); ++i) {
        const MPersistentObject* set = factory->childAt(i);
        if (set->key() == eAttr_QuickSetTemplate) continue;
        GAttributeComposite* entry = quickSetEntryFrom(set, paperSize);
        if (!entry) continue;
        // A factory set names itself by a string id. It is turned into text because find()
        // compares text only, and the id is then dropped.
        if (auto* nameId = dynamic_cast<GValueAttribute*>(entry->findByKey(eAttr_QuickSetNameId))) {
            RWWString name;
            GUIResources::loadString(static_cast<uint16_t>(nameId->value()), name);
            nameQuickSet(*entry, name.toMultiByte());
            delete entry->removeByKey(eAttr_QuickSetNameId);
        }
        pool->insert(entry);
    }
}

void GQuickSetPool::addDefaultsEntry(const RWCString& name)
{
    GAttributeComposite* entries = pool();
    // Entries already using this name are all removed first, so the name leads to the fresh
    // defaults and not to an older entry.
    while (GAttributeComposite* entry = find(name))
        delete entries->remove(entry);
    GAttributeComposite* entry =
        quickSetEntryFrom(model()->configurationAccess().findKey375(), model()->defaultPaperSize());
    if (!entry) return;
    nameQuickSet(*entry, name);
    // Set only once an entry exists; the destructor uses it to find what it must remove.
    m_state->defaultsName = name;
    entries->insert(entry);
}

GAttributeComposite* GQuickSetPool::find(const RWCString& name)
{
    GAttributeComposite* entries = pool();
    for (uint32_t i = 0; entries && i < entries->entries(); ++i) {
        const GStringAttribute* stored = quickSetNameOf(entries->childAt(i));
        // The cast is sound because quickSetNameOf() returns a name for composites only.
        if (stored && stored->value() == name) return static_cast<GAttributeComposite*>(entries->childAt(i));
    }
    return nullptr;
}

void GQuickSetPool::beginIteration() { m_next = 0; }

// The position is a plain index into the pool, so entries must not be added or removed between
// calls. On false the name is left empty.
bool GQuickSetPool::nextName(RWCString& name)
{
    name = RWCString();
    GAttributeComposite* entries = pool();
    if (!entries || m_next >= entries->entries()) return false;
    const GStringAttribute* stored = quickSetNameOf(entries->childAt(m_next++));
    if (!stored) return false;
    name = stored->value();
    return true;
}

bool GQuickSetPool::exists(const RWCString& name) { return find(name) != nullptr; }

bool GQuickSetPool::currentName(RWCString& name)
{
    return model()->documentSettings().getString(eAttr_QuickSetName, name) != 0;
}

int16_t GQuickSetPool::modifiedFlag()
{
    int32_t value = 0;
    model()->documentSettings().getValue(eAttr_QuickSetModified, value);
    return static_cast<int16_t>(value);
}

// Changes the attribute if the settings have one, else adds it at the root; without a root nothing
// is stored.
void GQuickSetPool::setModifiedFlag(int16_t value)
{
    GSettingsAccess settings = model()->documentSettings();
    if (settings.findValueAttribute(eAttr_QuickSetModified))
        settings.setValue(eAttr_QuickSetModified, value);
    else if (GAttributeComposite* root = model()->settings())
        root->insert(new GValueAttribute(value, eAttr_QuickSetModified));
}

void GQuickSetPool::setCurrentName(const RWCString& name)
{
    GSettingsAccess settings = model()->documentSettings();
    if (settings.findStringAttribute(eAttr_QuickSetName))
        settings.setString(eAttr_QuickSetName, name);
    else if (GAttributeComposite* root = model()->settings())
        root->insert(new GStringAttribute(name, eAttr_QuickSetName));
}

// The template decides which settings belong to a quick set: each of its keys is copied from
// wherever settingsOf() finds it, and keys without a value are left out. The result has no name
// yet; save() adds it.
std::unique_ptr<GAttributeComposite> GQuickSetPool::snapshot()
{
    auto entry = std::make_unique<GAttributeComposite>(0);
    const auto* quickSetTemplate =
        dynamic_cast<const GAttributeComposite*>(model()->configurationAccess().findKey375());
    GAttributeComposite* settings = model()->settings();
    if (quickSetTemplate && settings) {
        for (uint32_t i = 0; i < quickSetTemplate->entries(); ++i) {
            const int32_t key = quickSetTemplate->childAt(i)->key();
            if (key == eAttr_JobHoldKey) continue;
            if (MPersistentObject* found = model()->settingsOf(key).copyAttribute(key)) entry->insert(found);
        }
    }
    const int16_t paperSize = m_state->paperSize->value();
    // A custom code says nothing lasting about the size behind it, so the size's name is stored as
    // well and apply() can check that the two still belong together.
    if (isCustomCode(paperSize)) {
        if (const GCustomMediaSize* size = m_state->paperSize->findById(paperSize))
            entry->insert(new GStringAttribute(size->name(), kCustomSizeName));
    }
    return entry;
}

bool GQuickSetPool::matches(const RWCString& name)
{
    GAttributeComposite* entry = find(name);
    if (!entry) return false;
    // The name is not one of the compared settings, so it is taken out for the comparison and put
    // back whatever the result; the entry is thus briefly nameless.
    MPersistentObject* storedName = entry->removeByKey(eAttr_QuickSetName);
    const bool same = entry->isEquivalent(snapshot().get());
    if (storedName) entry->insert(storedName);
    return same;
}

// Settings without a name, or with one that has no entry, such as the combo's untitled text, count
// as modified.
bool GQuickSetPool::isModified()
{
    RWCString name;
    return !currentName(name) || !matches(name);
}

int GQuickSetPool::save(const RWCString& name)
{
    GAttributeComposite* entries = pool();
    // The count includes the defaults' entry. With a limit of 10, a pool of 10 entries still takes
    // another and one of 11 does not; a refusal leaves the pool unchanged.
    if (static_cast<int32_t>(entries->entries()) > m_state->limit) {
        GUIResources::messageBox(model()->changeSource(), kPoolFull, kQuickSetsCaption, MB_ICONINFORMATION);
        return 0;
    }
    recordPool(entries);
    while (GAttributeComposite* entry = find(name))
        delete entries->remove(entry);
    std::unique_ptr<GAttributeComposite> entry = snapshot();
    nameQuickSet(*entry, name);
    // The pool takes over the entry, hence the release.
    entries->insert(entry.release());
    return 1;
}

int GQuickSetPool::rename(const RWCString& newName)
{
    GAttributeComposite* entries = pool();
    recordPool(entries);
    RWCString current;
    if (!currentName(current)) return 0;
    GAttributeComposite* entry = find(current);
    if (!entry) return 0;
    if (newName != current) {
        // Runs from the end because removing an entry shifts those after it. The renamed entry
        // itself is skipped, so only others with the new name go.
        for (uint32_t i = entries->entries(); i-- > 0;) {
            auto* other = dynamic_cast<GAttributeComposite*>(entries->childAt(i));
            const GStringAttribute* otherName = quickSetNameOf(other);
            if (other != entry && otherName && otherName->value() == newName) delete entries->remove(other);
        }
    }
    nameQuickSet(*entry, newName);
    setCurrentName(newName);
    return 1;
}

// The current name in the settings is not touched; the combo's deleteCurrent() replaces it
// afterwards.
int GQuickSetPool::remove(const RWCString& name)
{
    GAttributeComposite* entries = pool();
    recordPool(entries);
    GAttributeComposite* entry = find(name);
    if (!entry) return 0;
    delete entries->remove(entry);
    return 1;
}

void GQuickSetPool::apply(const RWCString& name)
{
    GAttributeComposite* entry = find(name);
    if (!entry) return;
    setModifiedFlag(0);
    setCurrentName(name);
    // Taken out so that it is not restored as if it were a setting. From here until it is inserted
    // again or deleted, this method owns it.
    MPersistentObject* customSize = entry->removeByKey(kCustomSizeName);
    std::vector<std::unique_ptr<GSavedAttribute>> records;
    for (uint32_t i = 0; i < entry->entries(); ++i) {
        const MPersistentObject* child = entry->childAt(i);
        if (child->key() == eAttr_JobHoldKey) continue;
        records.push_back(std::make_unique<GSavedAttribute>(*child, std::vector<int32_t> {}));
    }
    model()->restoreSaved(records);
    records.clear();

    // The pool may have been replaced by the restore; look the entry up again.
    entry = find(name);
    if (customSize) {
        const auto* sizeName = dynamic_cast<const GStringAttribute*>(customSize);
        const RWCString stored = sizeName ? sizeName->value() : RWCString();
        if (entry)
            entry->insert(customSize);
        else
            delete customSize;
        const GCustomMediaSize* size = m_state->paperSize->findByName(stored);
        const int16_t paperSize = m_state->paperSize->value();
        // If the set was saved with code 16384 but its size name now belongs to 16385 or to no
        // size, the code would select the wrong paper. The paper then becomes code 1 and the set
        // is saved again with it. Codes outside the custom range are left alone.
        if (!(size && size->id() == paperSize) && isCustomCode(paperSize)) {
            m_state->paperSize->setValue(1);
            save(name);
        }
    }
    RWCString watermark;
    RWWString current;
    // When the settings name a watermark but m_watermarks reports no current name, the set is
    // saved again from the settings as they now stand.
    if (model()->settingsOf(eAttr_WatermarkName).getString(eAttr_WatermarkName, watermark) && watermark.length() != 0 &&
        !m_watermarks.currentName(current))
        save(name);
}

bool GQuickSetPool::selectionChanged()
{
    GSettingsAccess settings = model()->documentSettings();
    return settings.wasChanged(eAttr_QuickSetName) || settings.wasChanged(eAttr_QuickSetModified) || poolChanged();
}

bool GQuickSetPool::poolChanged() { return model()->wasChangedInEdit(eAttr_UiQuickSetPool, {}); }

bool GQuickSetPool::writable() { return uiStateValue(eAttr_UiReadOnlySheet) == 0; }

// A null pool is ignored. addDefaultsEntry() and the destructor do not call this, so the defaults'
// entry comes and goes without being reported as a change.
void GQuickSetPool::recordPool(GAttributeComposite* pool)
{
    if (pool) model()->attributeChanged(pool, {});
}
