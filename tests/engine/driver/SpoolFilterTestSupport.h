#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/device/GPeripheral.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GState.h"
#include "platform/host/HostConfig.h"
#include "tests/engine/driver/JobContextTestSupport.h"
#include "tests/engine/driver/PageFilterTestSupport.h"
#include "tests/support/FileBytes.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// A spooling filter ahead of a recording device, with the job context the
// document starts name; the chain's answer to each command is kept.
class SpoolChain {
public:
    SpoolChain(GPeripheral* filter, uint32_t handle) : SpoolChain({filter}, handle) { }
    // The filters in this order; `filter` is the last of them.
    SpoolChain(std::initializer_list<GPeripheral*> filters, uint32_t handle)
        : m_chain(new GPeripheralComposite), filter(*std::prev(filters.end()))
    {
        context.handle = handle;
        for (GPeripheral* each : filters)
            m_chain->insert(each);
        recorder = new RecordingDevice;
        m_chain->insert(recorder);
    }

    MHandle<GCommand> send(GCommand* command)
    {
        const MHandle<GCommand> held(command);
        return MHandle<GCommand>(m_chain->process(command));
    }
    // A document start whose state holds the values given.
    MHandle<GCommand> start(std::vector<std::pair<int32_t, int16_t>> values, bool withContext = true)
    {
        auto* state = new GState(eAttr_DocumentState);
        for (const auto& [key, value] : values)
            state->insert(new GValueAttribute(value, key));
        return send(new GDocumentStart(u"Doc", u"out", withContext ? &context : nullptr, state, 0));
    }
    // A page start (with `state`, or an empty page state), a rectangle keyed
    // `mark` and a page end.
    void page(int32_t mark, GState* state = nullptr)
    {
        send(new GPageStart(state != nullptr ? state : new GState(eAttr_PageState), 0));
        send(new GRectangleGraphic(GRect {0, 0, 10, 10}, nullptr, mark));
        send(new GPageEnd(0));
    }
    // The keys of the rectangles the recorder saw, in order.
    std::vector<int32_t> marks() const
    {
        std::vector<int32_t> found;
        for (const auto& command : recorder->seen)
            if (command->isA() == ClassID::GRectangleGraphic) found.push_back(command->key());
        return found;
    }
    // The classes the recorder saw, without the null commands the pages carry.
    std::vector<RWClassID> brackets() const
    {
        std::vector<RWClassID> found;
        for (const RWClassID id : recorder->classes())
            if (id != ClassID::GNullCommand && id != ClassID::GRectangleGraphic) found.push_back(id);
        return found;
    }

    TestJobContext context;

private:
    MHandle<GPeripheralComposite> m_chain;

public:
    GPeripheral* filter;        // the chain's
    RecordingDevice* recorder;  // the chain's
};

// The names of the files in the job folders of the temporary directory.
inline std::vector<std::string> spooledFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& folder : std::filesystem::directory_iterator(kv::platform::HostConfig::tempDirectory(), ec))
        for (const auto& file : std::filesystem::directory_iterator(folder.path(), ec))
            names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the stored record of the first object of class `id` in a page file
// a class that no program knows (its block's mark, then its class ID), so
// that the file opens and counts its records but that one cannot be read
// back. False when the file holds no such record.
inline bool damageRecordClass(const std::filesystem::path& file, RWClassID id)
{
    std::string bytes = kv::test::fileBytes(file);
    const std::string mark = std::string("\x88\x88\0\0", 4) + static_cast<char>(id & 0xFF) + static_cast<char>(id >> 8);
    const size_t at = bytes.find(mark);
    if (at == std::string::npos) return false;
    bytes[at + 4] = static_cast<char>(~bytes[at + 4]);
    bytes[at + 5] = static_cast<char>(~bytes[at + 5]);
    kv::test::writeFileBytes(file, bytes);
    return true;
}

// Whether the temporary directory holds anything at all.
inline bool temporaryDirectoryEmpty()
{
    std::error_code ec;
    return std::filesystem::is_empty(kv::platform::HostConfig::tempDirectory(), ec);
}

}  // namespace kv::test
