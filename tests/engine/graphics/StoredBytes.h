#pragma once
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <sstream>
#include <string>

namespace kv::test {

// An object's own part as saveGuts writes it to a binary stream.
inline std::string savedGuts(const MPersistentObject& object)
{
    std::ostringstream bytes;
    {
        RWbostream out(bytes);
        object.saveGuts(out);
    }
    return bytes.str();
}

inline void restoreGutsFrom(MPersistentObject& object, const std::string& bytes)
{
    std::istringstream in(bytes);
    RWbistream source(in);
    object.restoreGuts(source);
}

// An object as the recursive save writes it to a binary stream.
inline std::string storedObject(const RWCollectable& object)
{
    std::ostringstream bytes;
    {
        RWbostream out(bytes);
        out << object;
    }
    return bytes.str();
}

// The recursive restore of such bytes; null when it failed.
inline RWCollectable* restoredObject(const std::string& bytes)
{
    std::istringstream in(bytes);
    RWbistream source(in);
    return recursiveRestoreFrom(source);
}

}  // namespace kv::test
