#include "engine/foundation/GTreeDumper.h"

#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentObject.h"

#include <memory>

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
    return m_out->good() ? 1 : 0;
}

extern "C" int DumpTree(const MPersistentObject* object, uint32_t depth, GTreeDumper* dumper)
{
    if (!dumper) return 0;
    try {
        if (!dumper->dumpObject(object, depth)) return 0;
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
