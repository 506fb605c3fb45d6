#pragma once
#include "engine/commands/GCommand.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GOutputChannel.h"
#include "tests/engine/device/AttributeTestSupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::test {

// A wide string as stored in a file: the count, then UTF-16LE characters.
inline std::string wide(const std::u16string& s)
{
    std::string out = u32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s)
        out += u16(static_cast<uint16_t>(c));
    return out;
}

// The root part: version word, key, serial number.
inline std::string rootPart(int32_t key, uint32_t serial)
{
    return u32(1) + u32(static_cast<uint32_t>(key)) + u32(serial);
}

// An empty GState (class 758) written in full: its attribute, composite and
// state parts.
inline std::string emptyState(int32_t key, uint32_t serial, int32_t changed = 1)
{
    return object(758, attributePart(key, serial, changed) + u32(1) + u32(0) + u32(1));
}

inline const std::string kNil = reference(0);

// A channel that takes every byte and keeps none.
class NullChannel : public GOutputChannel {
public:
    explicit NullChannel(const RWWString& name) : GOutputChannel(name) { }
    uint16_t write(const void*, uint32_t length, uint32_t& written) override
    {
        written = length;
        return 0;
    }
    bool isGood() const override { return true; }
};

// A device that logs the command hooks it is called through, with the
// command's address, and answers the status scripted for a hook.
class HookLog : public GPeripheral {
public:
    HookLog* newSpecies() const override { return new HookLog; }
    HookLog* copy() const override { return new HookLog(*this); }
    int32_t capabilities() const override { return 0; }

    uint16_t visitDocumentStart(GDocumentStart* c) override { return log("documentStart", c); }
    uint16_t visitDocumentEnd(GDocumentEnd* c) override { return log("documentEnd", c); }
    uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* c) override { return log("firstHalf", c); }
    uint16_t visitPageStart(GPageStart* c) override { return log("pageStart", c); }
    uint16_t visitPageEnd(GPageEnd* c) override { return log("pageEnd", c); }
    uint16_t visitJobAbort(GJobAbort* c) override { return log("jobAbort", c); }
    uint16_t visitErrorCommand(GErrorCommand* c) override { return log("error", c); }

    struct Call {
        std::string hook;
        const void* command;
    };
    std::vector<Call> calls;
    std::map<std::string, uint16_t> answers;

private:
    uint16_t log(const char* hook, const void* command)
    {
        calls.push_back({hook, command});
        const auto it = answers.find(hook);
        return it == answers.end() ? 0 : it->second;
    }
};

}  // namespace kv::test
