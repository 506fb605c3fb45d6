#pragma once
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace kv::test {

// A command as the recursive save writes it into a file: the 0x8888 marker,
// the class ID, then the object's parts.
inline std::string storedCommand(const MPersistentObject& object)
{
    std::string bytes;
    EXPECT_TRUE(recursiveSaveToFileBytes(object, bytes));
    return bytes;
}

// The object those bytes hold, the caller's; null when they hold none.
inline std::unique_ptr<MPersistentObject> restoredCommand(const std::string& bytes)
{
    RWCollectable* object = recursiveRestoreFromFileBytes(
        bytes, [](const RWCollectable& c) { return dynamic_cast<const MPersistentObject*>(&c) != nullptr; });
    return std::unique_ptr<MPersistentObject>(static_cast<MPersistentObject*>(object));
}

// The key the engine gives every command it makes.
inline const int32_t kNoKey = 0;

// What precedes every command's own fields in a file: the marker, the class
// ID, the root part (version, key 0, serial number) and the command part
// (version, nil state reference).
inline std::string commandHeader(uint16_t classID, uint32_t serial)
{
    return kFileMarker + u16(classID) + rootPart(0, serial) + u32(1) + kNil;
}

// An empty bitmap handle (class 551) written in full: the root part, version
// 1 and a nil body.
inline std::string emptyBitmap(uint32_t serial) { return object(551, rootPart(0, serial) + u32(1) + kNil); }

// Rectangles as stored one after the other: left, top, right, bottom, signed
// 16-bit each.
inline std::string storedRects(std::initializer_list<GRect> rects)
{
    std::string out;
    for (const GRect& r : rects)
        for (int16_t v : {r.left(), r.top(), r.right(), r.bottom()})
            out += u16(static_cast<uint16_t>(v));
    return out;
}

}  // namespace kv::test
