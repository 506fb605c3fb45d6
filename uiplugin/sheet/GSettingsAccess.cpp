/*
 * Reads and writes attributes by key from one node of the settings tree, with m_path holding the
 * keys descended to reach it. lookup asks reachOf whether the key may be found from here and how
 * deep to search, and the typed finders then check the exact class before casting. setValue and
 * setString follow one sequence: find, compare, tell the model about the old attribute, replace
 * it. The media queries combine the pool found here with the orientation and resolution of the
 * document settings, or of this access when it has no model.
 */
#include "uiplugin/sheet/GSettingsAccess.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GMediaPoolIterator.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GValueList.h"

#include <algorithm>
#include <memory>

namespace {

// Custom size codes run from 0x4000 up to the smallest-size code.
constexpr int16_t kFirstCustomCode = 0x4000;
// 0x4000 is 16384, so there are 1000 custom codes, and the two limit codes follow directly after
// them.
constexpr int16_t kLastCustomCode = 17383;
constexpr int16_t kLargestMedium = 17384;
constexpr int16_t kSmallestMedium = 17385;

RWCString narrowed(const RWWString& text) { return text.isAscii() ? text.toAscii() : text.toMultiByte(); }

}  // namespace

// Node and path move together, because reachOf compares the path with a key's place. When the key
// gives no composite both stay put and the access remains where it was.
int GSettingsAccess::descend(const int32_t& key)
{
    GAttributeComposite* child = findComposite(key);
    if (!child) return 0;
    m_node = child;
    m_path.push_back(key);
    return 1;
}

GSettingsAccess::Reach GSettingsAccess::reachOf(const int32_t& key) const
{
    // Keys that belong to the configuration are not looked up in this tree at all.
    if (SettingsTree::readFromConfiguration(key)) return eReach_None;
    const std::optional<std::span<const int32_t>> place = SettingsTree::placeOf(key);
    if (!place) return eReach_Subtree;
    // A key placed under composite A is found after descend(A), and not from the root or from a
    // deeper node.
    if (!std::ranges::equal(*place, m_path)) return eReach_None;
    // An empty place means the root itself. Searching its direct children alone keeps a deeper
    // attribute with the same key from being taken for it.
    return place->empty() ? eReach_Child : eReach_Subtree;
}

MPersistentObject* GSettingsAccess::lookup(const int32_t& key) const
{
    if (!m_node) return nullptr;
    switch (reachOf(key)) {
    case eReach_Subtree:
        return m_node->findByKey(key);
    case eReach_Child:
        return findChild(key);
    default:
        return nullptr;
    }
}

int GSettingsAccess::replaceFound(const int32_t& key, const MPersistentObject* attribute)
{
    MPersistentObject* found = lookup(key);
    return found ? m_node->replace(found, attribute) : 0;
}

int GSettingsAccess::has(const int32_t& key) const { return lookup(key) ? 1 : 0; }

// Looks at direct children even where reachOf allows the whole subtree, so a key that lookup finds
// further down is missed here.
MPersistentObject* GSettingsAccess::findChild(const int32_t& key) const
{
    if (!m_node || reachOf(key) == eReach_None) return nullptr;
    const std::unique_ptr<MIterator> children(m_node->newIterator());
    if (!children) return nullptr;
    while (++*children)
        if (MPersistentObject* child = children->key(); child && child->key() == key) return child;
    return nullptr;
}

int GSettingsAccess::getChildValue(const int32_t& key, int32_t& value) const
{
    const MPersistentObject* found = findChild(key);
    const bool isValue = found && found->isA() == ClassID::GValueAttribute;
    value = isValue ? static_cast<const GValueAttribute*>(found)->value() : 0;
    return isValue ? 1 : 0;
}

// The class must match exactly, which is what makes the casts in the finders below valid; a key
// held by another class answers as if missing.
MPersistentObject* GSettingsAccess::findAttribute(const int32_t& key, RWClassID id) const
{
    MPersistentObject* found = lookup(key);
    return found && found->isA() == id ? found : nullptr;
}

GValueAttribute* GSettingsAccess::findValueAttribute(const int32_t& key) const
{
    return static_cast<GValueAttribute*>(findAttribute(key, ClassID::GValueAttribute));
}

GRangeAttribute* GSettingsAccess::findRangeAttribute(const int32_t& key) const
{
    return static_cast<GRangeAttribute*>(findAttribute(key, ClassID::GRangeAttribute));
}

GStringAttribute* GSettingsAccess::findStringAttribute(const int32_t& key) const
{
    return static_cast<GStringAttribute*>(findAttribute(key, ClassID::GStringAttribute));
}

GAttributeComposite* GSettingsAccess::findEnumAttribute(const int32_t& key) const
{
    return static_cast<GAttributeComposite*>(findAttribute(key, ClassID::GEnumAttribute));
}

GAttributeComposite* GSettingsAccess::findComposite(const int32_t& key) const
{
    MPersistentObject* found = lookup(key);
    if (!found) return nullptr;
    const RWClassID id = found->isA();
    return id == ClassID::GAttributeComposite || id == ClassID::GEnumAttribute
        ? static_cast<GAttributeComposite*>(found)
        : nullptr;
}

GAttributeComposite* GSettingsAccess::mediaMatchMode() const { return findEnumAttribute(eAttr_MediaMatchMode); }

MPersistentObject* GSettingsAccess::findKey375() const
{
    // Searches the whole subtree without asking reachOf, so the key's recorded place does not
    // matter here.
    return m_node ? m_node->findByKey(eAttr_QuickSetTemplate) : nullptr;
}

MPersistentObject* GSettingsAccess::copyAttribute(const int32_t& key) const
{
    MPersistentObject* found = lookup(key);
    return found ? found->deepCopy() : nullptr;
}

int GSettingsAccess::replace(const int32_t& key, const MPersistentObject* attribute)
{
    return replaceFound(key, attribute);
}

int GSettingsAccess::getValue(const int32_t& key, int32_t& value) const
{
    const GValueAttribute* found = findValueAttribute(key);
    value = found ? found->value() : 0;
    return found ? 1 : 0;
}

bool GSettingsAccess::isUiState() const { return m_node && m_node->key() == eAttr_SheetState; }

int GSettingsAccess::setValue(const int32_t& key, int16_t value)
{
    if (!writable()) return 0;
    // UI-state keys are made at their first write. Elsewhere a missing key makes the write fail
    // with 0, so setValue cannot add settings a document lacks.
    if (isUiState() && !has(key)) addValue(value, key);
    GValueAttribute* found = findValueAttribute(key);
    if (!found) return 0;
    // An equal value succeeds without recording, so the model is not told of a change.
    if (found->value() == value) return 1;
    // Comes before the replacement, while the attribute still holds the old value and is still in
    // the tree.
    recordChange(found);
    // The copy keeps the key and the changed mark; the tree stores a copy
    // of it in place of the old attribute.
    GValueAttribute updated(*found);
    updated.setValue(value);
    return replaceFound(key, &updated) ? 1 : 0;
}

int GSettingsAccess::addValue(int16_t value, const int32_t& key)
{
    if (!writable() || reachOf(key) == eReach_None) return 0;
    // A key already there keeps its value: adding 1 over a held 0 answers 1 and leaves the 0.
    if (has(key)) return 1;
    m_node->insert(new GValueAttribute(value, key));
    return 1;
}

int GSettingsAccess::getString(const int32_t& key, RWWString& text) const
{
    const GStringAttribute* found = findStringAttribute(key);
    text = found ? RWWString(found->value().data(), RWWString::ascii) : RWWString();
    return found ? 1 : 0;
}

int GSettingsAccess::getString(const int32_t& key, RWCString& text) const
{
    const GStringAttribute* found = findStringAttribute(key);
    text = found ? found->value() : RWCString();
    return found ? 1 : 0;
}

int GSettingsAccess::setString(const int32_t& key, const RWWString& text) { return setString(key, narrowed(text)); }

int GSettingsAccess::setString(const int32_t& key, const RWCString& text)
{
    // Unlike setValue, this does not add a missing key, even in the UI state.
    if (!writable()) return 0;
    GStringAttribute* found = findStringAttribute(key);
    if (!found) return 0;
    if (found->value() == text) return 1;
    recordChange(found);
    const GStringAttribute updated(text, key);
    return replaceFound(key, &updated) ? 1 : 0;
}

int GSettingsAccess::getRangeMaximum(const int32_t& key, int16_t& value) const
{
    const GRangeAttribute* found = findRangeAttribute(key);
    value = found ? found->maximum() : 0;
    return found ? 1 : 0;
}

int GSettingsAccess::getRangeMinimum(const int32_t& key, int16_t& value) const
{
    const GRangeAttribute* found = findRangeAttribute(key);
    value = found ? found->minimum() : 0;
    return found ? 1 : 0;
}

int GSettingsAccess::getRangeStep(const int32_t& key, int16_t& value) const
{
    const GRangeAttribute* found = findRangeAttribute(key);
    value = found ? found->step() : 0;
    return found ? 1 : 0;
}

int GSettingsAccess::getRangeValue(const int32_t& key, int16_t& value) const
{
    const GRangeAttribute* found = findRangeAttribute(key);
    value = found ? found->value() : 0;
    return found ? 1 : 0;
}

int GSettingsAccess::getValueList(const int32_t& key, GValueList& list) const
{
    // The pool is not a composite of plain values, so its codes come from a filtered search.
    if (key == eAttr_MediaPool) return getMediaCodes(list);
    const GAttributeComposite* composite = findComposite(key);
    if (!composite) return 0;
    list.clear();
    for (uint32_t i = 0; i < composite->entries(); ++i) {
        const GAttribute* child = composite->childAt(i);
        // A child of another class ends the call with 0, and the list then holds just the values
        // before it.
        if (child->isA() != ClassID::GValueAttribute) return 0;
        list.append(static_cast<const GValueAttribute*>(child)->value());
    }
    return 1;
}

int GSettingsAccess::addValueList(const int32_t& key, const GValueList* list)
{
    if (!writable() || reachOf(key) == eReach_None) return 0;
    auto* composite = new GAttributeComposite(key);
    // A null list makes an empty composite. The children are keyed eAttr_None, as getValueList
    // reads them by position.
    if (list) {
        for (int16_t value : *list)
            composite->insert(new GValueAttribute(value, eAttr_None));
    }
    m_node->insert(composite);
    return 1;
}

int GSettingsAccess::currentResolution(uint16_t& x, uint16_t& y, uint16_t& bits) const
{
    // The defaults hold for whatever is not read: without a Y resolution, x comes from the
    // settings while y stays 600 and bits 1.
    x = 600;
    y = 600;
    bits = 1;
    // A copy descends, so this access keeps its node and path.
    GSettingsAccess resolution(*this);
    if (!resolution.descend(eAttr_Resolution)) return 0;
    int32_t value = 0;
    const int32_t keys[] = {eAttr_XResolution, eAttr_YResolution, eAttr_BitsPerPixel};
    uint16_t* targets[] = {&x, &y, &bits};
    for (size_t i = 0; i < 3; ++i) {
        if (!resolution.getValue(keys[i], value)) return 0;
        *targets[i] = static_cast<uint16_t>(value);
    }
    return 1;
}

int GSettingsAccess::getMediaCodes(GValueList& list) const
{
    const auto* pool = static_cast<const GMediaPool*>(findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
    list.clear();
    if (!pool) return 0;
    // The filter values come from the document settings when there is a model, since this access
    // may stand on another node.
    GSettingsAccess settings = m_model ? m_model->documentSettings() : *this;
    int32_t orientation = 0;
    settings.getValue(eAttr_Orientation, orientation);
    uint16_t x = 0, y = 0, bits = 0;
    settings.currentResolution(x, y, bits);
    // These limits span 0 to 0x7FFF both ways; each stays so when the pool has no medium for it,
    // and both do when fit to size is on.
    GPoint lower(0, 0), upper(0x7FFF, 0x7FFF);
    int32_t fit = 0;
    settings.getValue(eAttr_FitToSize, fit);
    if (fit == 0) {
        if (const GMedia* smallest = pool->findMedia(kSmallestMedium, orientation, x, y)) lower = smallest->paperSize();
        if (const GMedia* largest = pool->findMedia(kLargestMedium, orientation, x, y)) upper = largest->paperSize();
    }
    std::unique_ptr<GMediaPoolIterator> media(pool->matchIterator(orientation, x, y, lower, upper));
    int result = 1;
    while (media && ++*media) {
        const auto* medium = static_cast<const GMedia*>(media->key());
        if (!medium) {
            // One missing medium makes the answer 0, but the remaining codes are still collected.
            result = 0;
            continue;
        }
        list.append(medium->mediaCode());
    }
    return result;
}

MHandle<GMedia> GSettingsAccess::findMedia(
    int16_t code, int32_t orientation, uint16_t xResolution, uint16_t yResolution) const
{
    // Code 16384 is made by the model, while 17384 is looked up in the pool. Without a model a
    // custom code gives a null handle.
    if (code >= kFirstCustomCode && code <= kLastCustomCode)
        return MHandle<GMedia>(m_model ? m_model->makeCustomSize(code, xResolution, yResolution) : nullptr);
    const auto* pool = static_cast<const GMediaPool*>(findAttribute(eAttr_MediaPool, ClassID::GMediaPool));
    return MHandle<GMedia>(pool ? pool->findMedia(code, orientation, xResolution, yResolution) : nullptr);
}

MHandle<GMedia> GSettingsAccess::findMedia(int16_t code, int32_t orientation, uint16_t resolution) const
{
    return findMedia(code, orientation, resolution, resolution);
}

MHandle<GMedia> GSettingsAccess::findMedia(int16_t code) const
{
    GSettingsAccess settings = m_model ? m_model->documentSettings() : *this;
    int32_t orientation = 0;
    settings.getValue(eAttr_Orientation, orientation);
    uint16_t x = 0, y = 0, bits = 0;
    settings.currentResolution(x, y, bits);
    return findMedia(code, orientation, x, y);
}

int GSettingsAccess::wasChanged(const int32_t& key) const
{
    // The path goes along so that the question is about the key at this place; without a model
    // nothing counts as changed.
    return m_model && m_model->wasChangedInEdit(key, m_path) ? 1 : 0;
}

int GSettingsAccess::recordChange(const GAttribute* attribute)
{
    if (m_model) m_model->attributeChanged(attribute, m_path);
    return 1;
}
