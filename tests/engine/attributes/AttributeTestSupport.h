#pragma once
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GPeripheral.h"
#include "platform/rw/RWCollectable.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kv::test {

// Little-endian pieces of an expected stored form.
inline std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string u32(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
        static_cast<char>(v >> 24)};
}
inline std::string text(const std::string& s) { return u32(static_cast<uint32_t>(s.size())) + s; }
// The root part and the attribute part: versions, key, serial, changed flag.
inline std::string attributePart(int32_t key, uint32_t serial, int32_t changed)
{
    return u32(1) + u32(static_cast<uint32_t>(key)) + u32(serial) + u32(1) + u32(static_cast<uint32_t>(changed));
}
// A new object in a file save: its class ID, then its body.
inline std::string object(uint16_t classID, const std::string& body) { return u16(classID) + body; }
inline std::string reference(int32_t number) { return u16(0xFFFF) + u32(static_cast<uint32_t>(number)); }
inline const std::string kFileMarker = u32(0x8888);

inline std::string hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// Saves objects to and restores them from a file under a private state root.
class FileForm {
public:
    std::string save(const RWCollectable* object)
    {
        {
            RWFile file(path().c_str(), "wb+");
            file << object;
        }
        return fileBytes(path());
    }

    // The restored object, or null with the reason in `reason`.
    template <class T = RWCollectable>
    std::unique_ptr<T> restore(const std::string& bytes, std::string* reason = nullptr)
    {
        writeFileBytes(path(), bytes);
        RWFile file(path().c_str(), "rb");
        RWCollectable* object = recursiveRestoreFrom(file);
        if (reason) *reason = file.failReason();
        return std::unique_ptr<T>(dynamic_cast<T*>(object));
    }

    std::string path() const { return (m_root.path() / "object.rw").string(); }

private:
    TempStateRoot m_root;
};

// A peripheral that records what its attribute hooks receive and answers the
// status scripted for the attribute's key (0 when none).
class RecordingPeripheral : public GPeripheral {
public:
    RecordingPeripheral* newSpecies() const override { return new RecordingPeripheral; }
    RecordingPeripheral* copy() const override { return new RecordingPeripheral(*this); }
    uint16_t sendTo(GVisitor*) override { return 0; }
    int32_t capabilities() const override { return 0; }

    uint16_t visitValueAttribute(GValueAttribute* a) override { return record("value", a); }
    uint16_t visitStringAttribute(GStringAttribute* a) override { return record("string", a); }
    uint16_t visitRangeAttribute(GRangeAttribute* a) override { return record("range", a); }
    uint16_t visitEnumAttribute(GEnumAttribute* a) override { return record("enum", a); }

    std::vector<std::string> calls;
    std::map<int32_t, uint16_t> answers;

private:
    uint16_t record(const char* kind, const GAttribute* attribute)
    {
        calls.push_back(std::string(kind) + " " + std::to_string(attribute->key()));
        const auto it = answers.find(attribute->key());
        return it == answers.end() ? 0 : it->second;
    }
};

}  // namespace kv::test
