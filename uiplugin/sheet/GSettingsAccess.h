#pragma once
#include "engine/foundation/MHandle.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWCollectable.h"

#include <cstdint>
#include <vector>

class GAttribute;
class GAttributeComposite;
class GMedia;
class GRangeAttribute;
class GSheetModel;
class GStringAttribute;
class GValueAttribute;
class GValueList;
class MPersistentObject;

// The one typed way the settings pages read and write a settings tree: a
// small value pointing at one node, made on the stack for each use. Lookups
// search the node's descendants depth first, first match wins. Every write
// of a changed value hands the old attribute to the sheet model before the
// new one is stored, so that rules see what changed and undo can put it
// back. A read-only accessor refuses every write and insertion (replace
// excepted). Copying copies the node, the model, the mode and the path.
//
// A key the settings tree places (SettingsTree::placeOf) is seen only by an
// accessor whose path is its place: a key of the root only as the node's own
// child, a key of a group only below an accessor descended into that group
// (GSheetModel::settingsOf makes it). Anywhere else it is absent, and adding
// it is refused, so that no page reads or writes it in another place. The
// configuration's keys that the settings tree's accessors read
// (SettingsTree::readFromConfiguration) are absent to every accessor.
class GSettingsAccess {
public:
    enum Mode : uint32_t {
        eMode_Writable = 0,
        eMode_ReadOnly = 1
    };

    GSettingsAccess(GSheetModel* model, MPersistentObject* node, Mode mode = eMode_Writable)
        : m_node(node), m_model(model), m_mode(mode)
    { }

    // Moves into the composite (class 757 or 764) with that key: 1, else 0
    // and the node stays. Never moves back.
    int descend(const int32_t& key);
    int has(const int32_t& key) const;
    // The node's own child with the key; descendants further down are not
    // searched. The tree keeps it.
    MPersistentObject* findChild(const int32_t& key) const;
    // A child's 16-bit value as getValue answers it.
    int getChildValue(const int32_t& key, int32_t& value) const;
    // The object under the key when its class is `id`; null otherwise or
    // without a node. The tree keeps it.
    MPersistentObject* findAttribute(const int32_t& key, RWClassID id) const;
    GValueAttribute* findValueAttribute(const int32_t& key) const;
    GRangeAttribute* findRangeAttribute(const int32_t& key) const;
    GStringAttribute* findStringAttribute(const int32_t& key) const;
    GAttributeComposite* findEnumAttribute(const int32_t& key) const;
    GAttributeComposite* findComposite(const int32_t& key) const;
    GAttributeComposite* mediaMatchMode() const;
    MPersistentObject* findKey375() const;
    // A deep copy, the caller's; null when the key is absent.
    [[nodiscard]] MPersistentObject* copyAttribute(const int32_t& key) const;
    // Stores a deep copy in place of the object with that key; the argument
    // stays the caller's. Not refused when read-only.
    int replace(const int32_t& key, const MPersistentObject* attribute);

    // A stored 16-bit value, sign-extended: 1, or 0 with `value` 0.
    int getValue(const int32_t& key, int32_t& value) const;
    // Records and replaces when the value differs. The UI-state composite
    // adds a missing key first (without a record); elsewhere a missing key
    // answers 0.
    int setValue(const int32_t& key, int16_t value);
    // Appends a value attribute unless something has the key: 1; 0 when
    // read-only.
    int addValue(int16_t value, const int32_t& key);
    int getString(const int32_t& key, RWWString& text) const;
    int getString(const int32_t& key, RWCString& text) const;
    int setString(const int32_t& key, const RWWString& text);
    int setString(const int32_t& key, const RWCString& text);
    int getRangeMaximum(const int32_t& key, int16_t& value) const;
    int getRangeMinimum(const int32_t& key, int16_t& value) const;
    int getRangeStep(const int32_t& key, int16_t& value) const;
    int getRangeValue(const int32_t& key, int16_t& value) const;
    // The value children of the composite under the key, in order; stops with
    // 0 at the first child of another class, keeping what came before. Key
    // 189 (the media pool) gives its media codes.
    int getValueList(const int32_t& key, GValueList& list) const;
    // Appends a new composite under the key holding one value attribute
    // (key 0) per entry; an existing composite of that key is not looked for.
    int addValueList(const int32_t& key, const GValueList* list);
    // The codes of the pool's media at the settings' orientation and
    // resolution; with fit to size off only those between the sizes of media
    // 17385 and 17384.
    int getMediaCodes(GValueList& list) const;
    // Custom size codes (0x4000 to 17383) are made by the sheet model from
    // the custom size list; others come from the media pool. The handle
    // keeps the medium alive while it is held, also when a later lookup
    // makes another custom medium.
    MHandle<GMedia> findMedia(int16_t code, int32_t orientation, uint16_t xResolution, uint16_t yResolution) const;
    MHandle<GMedia> findMedia(int16_t code, int32_t orientation, uint16_t resolution) const;
    // With the settings' orientation and current resolution.
    MHandle<GMedia> findMedia(int16_t code) const;
    // Whether the sheet model recorded a change of the key at this
    // accessor's path in the current change.
    int wasChanged(const int32_t& key) const;
    int recordChange(const GAttribute* attribute);

    // The settings' current resolution and depth under key 249: x, y and bits
    // per pixel read in that order, stopping at the first missing one, which
    // keeps its default of 600 x 600 at 1 bit. 1 when all three were read.
    int currentResolution(uint16_t& x, uint16_t& y, uint16_t& bits) const;

    MPersistentObject* node() const { return m_node; }
    GSheetModel* model() const { return m_model; }
    Mode mode() const { return m_mode; }
    // The keys descended into, from the node the accessor was made on.
    const std::vector<int32_t>& path() const { return m_path; }

private:
    enum Reach {
        eReach_None,     // a placed key elsewhere: not seen
        eReach_Child,    // a key of the root: the node's own child only
        eReach_Subtree,  // anywhere below the node, depth first
    };
    Reach reachOf(const int32_t& key) const;
    MPersistentObject* lookup(const int32_t& key) const;
    // Stores a copy of `attribute` in place of the object `lookup` finds.
    int replaceFound(const int32_t& key, const MPersistentObject* attribute);
    bool writable() const { return m_mode == eMode_Writable && m_node != nullptr; }
    bool isUiState() const;

    MPersistentObject* m_node;
    GSheetModel* m_model;
    Mode m_mode;
    std::vector<int32_t> m_path;
};
