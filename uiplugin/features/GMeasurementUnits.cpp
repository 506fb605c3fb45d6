/*
 * Edits one custom paper size that lives as an item in the UI state, next to the list of stored
 * sizes in the document settings. selectSize creates the working item, the setters replace it by a
 * changed copy through changeWorking, saveWorking hands it to the model for storing, and
 * deleteWorking removes the stored size of the same name. Pointers from working() go stale with
 * each such replacement and must be fetched again. The lookups by name and id also reset the
 * cursor that nextStoredSize walks with.
 */
#include "uiplugin/features/GMeasurementUnits.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/ClassIDs.h"
#include "uiplugin/sheet/GCustomSizes.h"
#include "uiplugin/sheet/GLocaleUnits.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <memory>
#include <utility>

namespace {

// The range spans 16384 to 17383, which is 1000 codes with both ends included.
constexpr int16_t kFirstCustomSizeCode = 0x4000;
constexpr int16_t kLastCustomSizeCode = 17383;

// The key is left out on purpose: this decides whether an edit changed anything the user can see,
// and the key only says where the size is kept.
bool sameSize(const GCustomMediaSize& a, const GCustomMediaSize& b)
{
    return a.id() == b.id() && a.name() == b.name() && a.unit() == b.unit() && a.size() == b.size();
}

}  // namespace

bool GMeasurementUnits::isCustomSizeCode(int32_t code)
{
    return code >= kFirstCustomSizeCode && code <= kLastCustomSizeCode;
}

// Both limits start with zeros in inches and keep them when the configuration has no such medium.
GMeasurementUnits::GMeasurementUnits(GSheetModel* model)
    : GValueFeature(model, eAttr_PaperSize),
      m_minimum(GMedia::kSmallestCustomSize, "MinSize", kInches, 0, 0, 0),
      m_maximum(GMedia::kLargestCustomSize, "MaxSize", kInches, 0, 0, 0)
{
    fillFromConfiguration(m_minimum, GMedia::kSmallestCustomSize);
    fillFromConfiguration(m_maximum, GMedia::kLargestCustomSize);
}

int16_t GMeasurementUnits::state()
{
    const int16_t tab = uiStateValue(eAttr_UiPaperTab);
    return tab == 1 || tab == 2 ? tab : 0;
}

int GMeasurementUnits::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    for (int32_t key : {int32_t(eAttr_PaperSize), int32_t(eAttr_CustomMediaSizes),
             int32_t(eAttr_SeparateAlternatePages), int32_t(eAttr_UiWorkingSize)})
        if (settings.wasChanged(key)) return 1;
    return 0;
}

// This getter also writes: when key 285 holds neither 1 nor 2, the locale decides, and setUnits
// then stores the outcome, so later calls find it there.
int32_t GMeasurementUnits::units()
{
    int32_t stored = 0;
    model()->documentSettings().getValue(eAttr_MeasurementUnit, stored);
    int32_t unit = 0;
    if (stored == 1)
        unit = kInches;
    else if (stored == 2)
        unit = kMicrometres;
    else
        unit = GLocaleUnits::measuresInInches() ? kInches : kMicrometres;
    setUnits(unit);
    return unit;
}

// The working size goes through changeWorking and is therefore recorded and replaced; the limits
// and the stored sizes are converted in place.
void GMeasurementUnits::setUnits(int32_t unit)
{
    changeWorking([unit](GCustomMediaSize& size) { size.setUnit(unit); });
    m_minimum.setUnit(unit);
    m_maximum.setUnit(unit);
    if (GAttributeComposite* list = storedList()) {
        for (uint32_t i = 0; i < list->entries(); ++i) {
            GAttribute* child = list->childAt(i);
            if (child->isA() == ClassID::GCustomMediaSize) static_cast<GCustomMediaSize*>(child)->setUnit(unit);
        }
    }
    // Any unit other than inches is written as 2, which units() reads back as micrometres.
    model()->documentSettings().setValue(eAttr_MeasurementUnit, unit != kInches ? 2 : 1);
}

uint32_t GMeasurementUnits::width()
{
    const GCustomMediaSize* size = working();
    return size ? size->size().width : 0;
}

uint32_t GMeasurementUnits::height()
{
    const GCustomMediaSize* size = working();
    return size ? size->size().height : 0;
}

// The height is taken from the copy being changed, so only the width moves. The printer's limits
// are not applied here.
void GMeasurementUnits::setWidth(uint32_t width)
{
    changeWorking([width](GCustomMediaSize& size) { size.setSize(width, size.size().height); });
}

void GMeasurementUnits::setHeight(uint32_t height)
{
    changeWorking([height](GCustomMediaSize& size) { size.setSize(size.size().width, height); });
}

// The bound is converted to the working size's unit so that the result can be compared directly
// with width() and height(). Without a working size it stays in its own unit.
uint32_t GMeasurementUnits::limit(const GCustomMediaSize& bound, bool height)
{
    const GCustomMediaSize* size = working();
    const GCustomMediaSize::Size inUnit = bound.sizeIn(size ? size->unit() : bound.unit());
    return height ? inUnit.height : inUnit.width;
}

uint32_t GMeasurementUnits::minimumWidth() { return limit(m_minimum, false); }
uint32_t GMeasurementUnits::minimumHeight() { return limit(m_minimum, true); }
uint32_t GMeasurementUnits::maximumWidth() { return limit(m_maximum, false); }
uint32_t GMeasurementUnits::maximumHeight() { return limit(m_maximum, true); }

// Reads the medium in dots at the document's resolution and turns the dots into hundredths of an
// inch. Without a matching medium the size keeps what it had.
void GMeasurementUnits::fillFromConfiguration(GCustomMediaSize& size, int16_t code)
{
    int32_t resolution = 0;
    // An absent, zero or negative resolution becomes 600, which also keeps the division below from
    // dividing by zero.
    if (!model()->documentSettings().getValue(eAttr_XResolution, resolution) || resolution <= 0) resolution = 600;
    const auto r = static_cast<uint16_t>(resolution);
    const MHandle<GMedia> media = model()->configurationAccess().findMedia(code, 0, r, r);
    if (!media) return;
    const int32_t unit = size.unit();
    // The numbers set below are hundredths of an inch, so the size must be in inches first; the
    // last line converts it back to its former unit.
    size.setUnit(kInches);
    // Adding 0.5 before the cut rounds to the nearest: 4961 dots at 600 give 826.83, then 827.33,
    // stored as 827. A negative result becomes 0 instead of being cast to unsigned.
    const auto hundredths = [r](int32_t dots) {
        const double value = static_cast<double>(dots) / r * 100.0 + 0.5;
        return value > 0 ? static_cast<uint32_t>(value) : 0u;
    };
    size.setSize(hundredths(media->paperSize().x()), hundredths(media->paperSize().y()));
    size.setUnit(unit);
}

// The old working size is recorded and removed before the new one is built, so a custom code
// without a stored list leaves no working size at all.
void GMeasurementUnits::selectSize(int16_t code)
{
    if (GCustomMediaSize* old = working()) {
        model()->attributeChanged(old, {});
        model()->removeUiItem(eAttr_UiWorkingSize);
    }
    std::unique_ptr<GCustomMediaSize> fresh;
    if (!isCustomSizeCode(code)) {
        fresh = std::make_unique<GCustomMediaSize>(0, RWCString(), kInches, 0, 0, 0);
        fillFromConfiguration(*fresh, code);
    } else if (GAttributeComposite* list = storedList()) {
        // A copy is edited, so the list entry stays as it is until the size is saved.
        if (const GCustomMediaSize* stored = findCustomSize(list, code)) {
            fresh = std::make_unique<GCustomMediaSize>(*stored);
        } else {
            fresh = std::make_unique<GCustomMediaSize>(0, RWCString(), kInches, 0, 0, 0);
            fillFromConfiguration(*fresh, 1);
        }
    }
    if (!fresh) return;
    // working() finds the item by this key, so it has to be set before the insertion.
    fresh->setKey(eAttr_UiWorkingSize);
    model()->insertUiItem(fresh.release());
}

int GMeasurementUnits::saveWorking()
{
    GCustomMediaSize* current = working();
    if (!current) return 0;
    // A size of 1100 by 850 is turned to 850 by 1100 before it is stored.
    if (current->size().height < current->size().width)
        changeWorking([](GCustomMediaSize& size) { size.setSize(size.size().height, size.size().width); });
    // The turn above may have replaced the item, so the earlier pointer can no longer be used.
    current = working();
    GAttributeComposite* list = storedList();
    // Both the working size and the list are recorded before either is touched, so that an undo
    // finds their former contents.
    model()->attributeChanged(current, {});
    if (list) model()->attributeChanged(list, {});
    MPersistentObject* state = model()->uiState().node();
    // The item is taken out of the UI state and owned here, because it may move into the list
    // itself.
    std::unique_ptr<GCustomMediaSize> taken(
        state ? static_cast<GCustomMediaSize*>(state->removeByKey(eAttr_UiWorkingSize)) : nullptr);
    if (!taken) return 0;
    // Stored sizes carry key 0, as the driver object lists them.
    taken->setKey(0);
    const int stored = list ? model()->addCustomSize(taken.get(), list) : 0;
    if (stored) {
        // The list holds the stored size now; the working size is a copy.
        GCustomMediaSize* kept = taken.release();
        taken = std::make_unique<GCustomMediaSize>(*kept);
    }
    // Stored or not, a working size goes back under its own key, so editing can go on after a
    // save.
    taken->setKey(eAttr_UiWorkingSize);
    model()->insertUiItem(taken.release());
    return stored;
}

// References to the stored size are moved away first, while its id can still be read; only then is
// it removed from the list.
void GMeasurementUnits::deleteWorking()
{
    GCustomMediaSize* stored = findByName(workingName());
    GAttributeComposite* list = storedList();
    if (!stored || !list) return;
    // Paper code 1 stands in when the device defaults name no paper size.
    int32_t fallback = 1;
    if (!model()->deviceDefaultsAccess().getValue(eAttr_PaperSize, fallback)) fallback = 1;
    GSettingsAccess settings = model()->documentSettings();
    if (stored->id() == value()) setValue(static_cast<int16_t>(fallback));
    int32_t target = 0;
    if (settings.getValue(eAttr_FitToSizePaperSize, target) && stored->id() == target)
        settings.setValue(eAttr_FitToSizePaperSize, static_cast<int16_t>(fallback));
    model()->attributeChanged(list, {});
    const int16_t paper = value();
    // Only a paper that is another stored size needs its name kept; a standard code is not
    // affected by the renumbering.
    const GCustomMediaSize* current = isCustomSizeCode(paper) ? findCustomSize(list, paper) : nullptr;
    if (!current) {
        model()->removeCustomSize(stored, list);
        return;
    }
    // Removal renumbers the stored sizes: the paper follows its name.
    const RWCString name = current->name();
    model()->removeCustomSize(stored, list);
    // If the paper was 0x4001 and removing 0x4000 shifts the ids, the lookup by name yields the id
    // that size has now.
    if (const GCustomMediaSize* renamed = findByName(name)) setValue(renamed->id());
}

void GMeasurementUnits::rename(const RWCString& name)
{
    changeWorking([&name](GCustomMediaSize& size) { size.setName(name); });
}

RWCString GMeasurementUnits::workingName()
{
    const GCustomMediaSize* size = working();
    return size ? size->name() : RWCString();
}

int16_t GMeasurementUnits::workingId()
{
    const GCustomMediaSize* size = working();
    return size ? size->id() : 0;
}

void GMeasurementUnits::setWorkingId(int16_t id)
{
    changeWorking([id](GCustomMediaSize& size) { size.setID(id); });
}

// The type is checked before the cast, so an item of another class under this key counts as no
// working size.
GCustomMediaSize* GMeasurementUnits::working()
{
    MPersistentObject* item = model()->findUiItem(eAttr_UiWorkingSize);
    return item && item->isA() == ClassID::GCustomMediaSize ? static_cast<GCustomMediaSize*>(item) : nullptr;
}

// Restarts the nextStoredSize walk even when nothing is found. With duplicate names the first in
// list order wins.
GCustomMediaSize* GMeasurementUnits::findByName(const RWCString& name)
{
    m_next = 0;
    GAttributeComposite* list = storedList();
    if (!list) return nullptr;
    for (uint32_t i = 0; i < list->entries(); ++i) {
        GAttribute* child = list->childAt(i);
        if (child->isA() != ClassID::GCustomMediaSize) continue;
        auto* size = static_cast<GCustomMediaSize*>(child);
        if (size->name() == name) return size;
    }
    return nullptr;
}

GCustomMediaSize* GMeasurementUnits::findById(int16_t id)
{
    m_next = 0;
    return findCustomSize(storedList(), id);
}

// Children of other classes are skipped. At the end name and id stay untouched and the cursor
// returns to the start. Calling findByName, findById or isSaved inside the loop would begin the
// walk again.
int GMeasurementUnits::nextStoredSize(RWCString& name, int16_t& id)
{
    GAttributeComposite* list = storedList();
    while (list && m_next < list->entries()) {
        GAttribute* child = list->childAt(m_next++);
        if (child->isA() != ClassID::GCustomMediaSize) continue;
        const auto* size = static_cast<const GCustomMediaSize*>(child);
        name = size->name();
        id = size->id();
        return 1;
    }
    m_next = 0;
    return 0;
}

// The stored size is looked up by name first, so a working size whose name is not in the list
// counts as unsaved whatever its measures.
int GMeasurementUnits::isSaved()
{
    const GCustomMediaSize* current = working();
    if (!current) return 0;
    const GCustomMediaSize* stored = findByName(current->name());
    if (!stored) return 0;
    // The working size carries the UI-state key; compare it under the list's.
    GCustomMediaSize probe(*current);
    probe.setKey(stored->key());
    return stored->isEquivalent(&probe) ? 1 : 0;
}

int GMeasurementUnits::listChanged() { return model()->documentSettings().wasChanged(eAttr_CustomMediaSizes); }

int GMeasurementUnits::writable() { return uiStateValue(eAttr_UiReadOnlySheet) == 0 ? 1 : 0; }

GAttributeComposite* GMeasurementUnits::storedList()
{
    return model()->documentSettings().findComposite(eAttr_CustomMediaSizes);
}

// The change is tried on a copy, so setting a width to the value it already has records nothing.
// Otherwise the old item must be recorded before it is removed, or there would be nothing to
// restore.
void GMeasurementUnits::changeWorking(const std::function<void(GCustomMediaSize&)>& change)
{
    GCustomMediaSize* current = working();
    if (!current) return;
    auto changed = std::make_unique<GCustomMediaSize>(*current);
    change(*changed);
    if (sameSize(*changed, *current)) return;
    model()->attributeChanged(current, {});
    model()->removeUiItem(eAttr_UiWorkingSize);
    model()->insertUiItem(changed.release());
}
