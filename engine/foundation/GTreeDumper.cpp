/*
 * Writes a tree of objects as indented text. DumpTree() prints a node through dumpObject() and
 * then calls itself for the children one level deeper. In mode 1 a GPeripheral is followed by its
 * state, default and configuration parts, ahead of its children. A 0 from any level stops the
 * whole walk.
 */
#include "engine/foundation/GTreeDumper.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentObject.h"

#include <atomic>
#include <memory>

namespace {

// Shared by all dumpers in the process.
std::atomic<GTreeDumper::DevicePartsFunction> gDeviceParts {nullptr};

}  // namespace

void GTreeDumper::setDevicePartsFunction(DevicePartsFunction function) { gDeviceParts = function; }

void GTreeDumper::indent(uint32_t depth)
{
    for (uint32_t level = 0; level < depth; ++level)
        *m_out << "  |";
}

int GTreeDumper::dumpObject(const MPersistentObject* object, uint32_t depth)
{
    if (!m_out) return 0;
    indent(depth);
    if (!object) {
        *m_out << "NULL Composite!\n";
        return m_out->good() ? 1 : 0;
    }
    const int32_t key = object->key();
    // The name field is always empty, so ") = " runs straight into " (".
    *m_out << ' ' << (key == 0 ? "kAnonymousID" : "") << " (" << static_cast<uint32_t>(key) << ") = "
           << " (" << object->isA() << ") @ " << static_cast<const void*>(object) << " R=" << object->references()
           << '\n';
    // Loaded once, so the null test and the call below use the same function even if another
    // thread sets a new one in between.
    const DevicePartsFunction partsOf = gDeviceParts;
    DeviceParts parts;
    if (m_mode == 1 && object->isKindOf(ClassID::GPeripheral) && partsOf != nullptr && partsOf(object, parts)) {
        if (!dumpDevicePart("-State:", parts.state, depth) || !dumpDevicePart("-Default:", parts.defaultState, depth) ||
            !dumpDevicePart("-Config:", parts.configuration, depth))
            return 0;
        *m_out << "----------\n";
    }
    return m_out->good() ? 1 : 0;
}

int GTreeDumper::dumpDevicePart(const char* label, const MPersistentObject* part, uint32_t depth)
{
    indent(depth);
    *m_out << label << '\n';
    // The label stands at this depth, the part one deeper and its children two deeper. A null part
    // still gets its "NULL Composite!" line.
    if (!dumpObject(part, depth + 1)) return 0;
    if (part != nullptr) {
        std::unique_ptr<MIterator> children(part->newIterator());
        // The iterator is advanced before key() is read, and here key() is the current child, not
        // a number.
        while (children && ++*children) {
            if (!DumpTree(children->key(), depth + 2, this)) return 0;
        }
    }
    indent(depth);
    return m_out->good() ? 1 : 0;
}

extern "C" int DumpTree(const MPersistentObject* object, uint32_t depth, GTreeDumper* dumper)
{
    if (!dumper) return 0;
    // Exceptions must not cross the C interface, so they become 0 at the level where they occur,
    // and the callers above pass that on.
    try {
        if (!dumper->dumpObject(object, depth)) return 0;
        // A null object has printed its line and counts as success, but has no children to visit.
        if (!object) return 1;
        std::unique_ptr<MIterator> children(object->newIterator());
        while (children && ++*children) {
            if (!DumpTree(children->key(), depth + 1, dumper)) return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}
