#pragma once
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <functional>

class GRangeAttribute;
class MPersistentObject;

// Reading and writing the settings and configuration trees the DEVMODE
// mapping consults. Every attribute is looked up among the direct children
// of the tree it belongs to, and only one of the expected class counts: an
// absent tree, key or a child of another class reads as missing and is
// never written, so trees from outside cannot make a step misbehave. A
// configuration also counts the entries of the configurations it holds (a
// printer's own and its links'), in order.
namespace DevModeSettings {

MPersistentObject* child(const MPersistentObject* tree, int32_t key);
// A 16-bit value attribute.
bool value(const MPersistentObject* tree, int32_t key, int16_t& out);
bool setValue(MPersistentObject* tree, int32_t key, int16_t value);
bool text(const MPersistentObject* tree, int32_t key, RWCString& out);
bool setText(MPersistentObject* tree, int32_t key, const RWCString& value);
GRangeAttribute* range(const MPersistentObject* tree, int32_t key);
// A direct child of the tree with the key, whatever the tree's class, found
// through the tree's iterator; none when it has no such child.
MPersistentObject* directChild(const MPersistentObject& tree, int32_t key);
// Calls `visit` for each direct child in order until it answers false.
void forEachChild(const MPersistentObject* tree, const std::function<bool(MPersistentObject*)>& visit);
// Removes every attribute with the key anywhere below the tree.
void removeEverywhere(MPersistentObject* tree, int32_t key);
// Copies each document value among the tree's direct children into the group
// a job reads it from, in place of the group's own: orientation, paper size,
// resolution, duplex, pages per sheet, scale, fitting to a paper, the page
// order, the media pool and the margins into the document group (362);
// copies, collation, colour mode, paper source and media type, with the
// later pages' own paper, into the job group (364). A value or group the tree
// lacks is passed over. On a black-and-white printer (its options' 518) the
// document group prints grey (277 = 1) whatever the document view says.
void copyDocumentValuesIntoGroups(MPersistentObject& tree);

}  // namespace DevModeSettings
