#pragma once
// A printer holding one generator, fed job commands and writing into a
// memory channel: the job test support every output language builds on.
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/graphics/GState.h"
#include "tests/engine/pdl/PdlTestChannel.h"

#include <cstdint>
#include <string>

namespace kv::test {

// A printer whose generator sub-chain is a `Generator` named `name` and made
// with `configuration`, printing into a memory channel the document brings;
// the channel fails from its `failFromWrite`-th write with `failStatus`
// when that is not 0.
template <class Generator>
class PdlJobPrinter {
public:
    PdlJobPrinter(const char* name, GConfiguration* configuration, int failFromWrite, uint16_t failStatus)
        : channel(failFromWrite, failStatus), m_printer(new GPrinter)
    {
        Generator prototype(name, nullptr, configuration, 0, 64, 6, 2);
        (void)prototype.sendTo(m_printer.get());
        generator = dynamic_cast<Generator*>(m_printer->generatorChain());
    }

    // The error code of the result, or -1 when it is not an error command.
    int send(GCommand* command)
    {
        MHandle<GCommand> held(command);
        MHandle<GCommand> result(m_printer->process(held.get()));
        const auto* error = dynamic_cast<const GErrorCommand*>(result.get());
        return error != nullptr ? error->errorCode() : -1;
    }
    // A document of empty settings when none are given.
    int startDocument(GState* settings = nullptr, const char16_t* name = u"Job")
    {
        auto* start = new GDocumentStart(name, u"", nullptr, settings != nullptr ? settings : new GState, 0);
        start->setOutputChannel(&channel);
        return send(start);
    }
    int startPage(GState* settings = nullptr)
    {
        auto* start = new GPageStart(0);
        if (settings != nullptr) start->setState(settings);
        return send(start);
    }
    int endPage(GState* settings = nullptr)
    {
        auto* end = new GPageEnd(0);
        if (settings != nullptr) end->setState(settings);
        return send(end);
    }
    int endDocument(GState* settings = nullptr)
    {
        auto* end = new GDocumentEnd(0);
        end->setState(settings);
        return send(end);
    }
    std::string text() const { return std::string(channel.data.begin(), channel.data.end()); }

    PdlTestChannel channel;
    Generator* generator = nullptr;  // the printer's

private:
    MHandle<GPrinter> m_printer;
};

}  // namespace kv::test
