#pragma once
// A job sent through the n-up filter to a test printer, as the driver's
// chain sends it: every command passes the filter, then the printer.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/device/GMedia.h"
#include "engine/driver/GNupFilter.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GState.h"

#include <cstdint>

namespace kv::test {

// Letter at 600 dpi with 100-dot margins.
inline GMedia* nupLetter()
{
    return new GMedia("Letter", GPoint(5100, 6600), GPoint(4900, 6400), GPoint(100, 100), 0, 1, 600, 600,
        eAttr_PageMedia, 0, nullptr, nullptr);
}

// Adds to `settings` a portrait Letter document printed `pages` to a sheet,
// without frames.
inline GState* withNup(GState* settings, int16_t pages)
{
    settings->insert(nupLetter());
    settings->insert(new GValueAttribute(0, eAttr_Orientation));
    auto* group = new GAttributeComposite(eAttr_NupSettings);
    group->insert(new GValueAttribute(pages, eAttr_PagesPerSheet));
    group->insert(new GValueAttribute(0, eAttr_NupOption268));
    group->insert(new GValueAttribute(0, eAttr_NupOption267));
    settings->insert(group);
    return settings;
}

// Feeds `printer` (a test printer with a `send` and a `channel`) through an
// n-up filter.
template <class Printer>
class NupFeed {
public:
    explicit NupFeed(Printer& printer)
        : m_printer(printer), m_filter(new GNupFilter("Nup", nullptr, nullptr, 0, nullptr))
    {
        m_filter->reset();
    }

    // The printer's answer for what the filter makes of `command`.
    int send(GCommand* command)
    {
        const MHandle<GCommand> held(command);
        const MHandle<GCommand> placed(m_filter->process(command));
        return m_printer.send(placed.get());
    }
    int startDocument(GState* settings, int16_t pages)
    {
        auto* start = new GDocumentStart(u"Job", u"", nullptr, withNup(settings, pages), 0);
        start->setOutputChannel(&m_printer.channel);
        return send(start);
    }

private:
    Printer& m_printer;
    MHandle<GNupFilter> m_filter;
};

}  // namespace kv::test
