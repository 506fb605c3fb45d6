#pragma once
// A printer holding the PostScript generator, fed job commands and writing
// into a memory channel, and the parts of its jobs the tests compare.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/postscript/GPostScript.h"
#include "tests/engine/pdl/PdlJobPrinter.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// A state of value attributes; error handler off, as every rendered test
// job has it, unless the entries name it.
inline GState* psSettings(std::initializer_list<std::pair<int32_t, int16_t>> entries = {})
{
    auto* state = new GState;
    for (const auto& [key, value] : entries)
        state->insert(new GValueAttribute(value, key));
    if (state->findByKey(eAttr_PostScriptErrorHandler) == nullptr)
        state->insert(new GValueAttribute(0, eAttr_PostScriptErrorHandler));
    return state;
}

// A printer whose generator sub-chain is a PostScript generator made with
// `configuration`, printing into a memory channel the document brings.
class PostScriptPrinter : public PdlJobPrinter<GPostScript> {
public:
    explicit PostScriptPrinter(GConfiguration* configuration = nullptr, int failFromWrite = 0, uint16_t failStatus = 0)
        : PdlJobPrinter("POSTSCRIPT", configuration, failFromWrite, failStatus)
    { }

    // A document of the PostScript settings when none are given.
    int startDocument(GState* settings = nullptr, const char16_t* name = u"Job")
    {
        return PdlJobPrinter::startDocument(settings != nullptr ? settings : psSettings(), name);
    }
    const std::vector<uint8_t>& job() const { return channel.data; }
};

// What a page holds between its page setup and its showing, without the
// device-dot matrix a Letter page without a transform of its own starts
// with (its scale, 72 over the resolution, is the one line that differs
// between resolutions).
inline std::string pageBody(const std::string& job, int page = 1)
{
    const std::string dotsStart = "AF\r\n0 792 AE\r\n";
    const std::string comment = "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\r\n";
    const size_t start = job.find(comment);
    if (start == std::string::npos) return "(no page " + std::to_string(page) + ")";
    const std::string setupEnd = "%%EndPageSetup\r\n";
    const size_t body = job.find(setupEnd, start);
    const size_t end = job.find("AS\r\ngrestore\r\n(%%[Page: ", body);
    if (body == std::string::npos || end == std::string::npos) return "(page " + std::to_string(page) + " unended)";
    std::string text = job.substr(body + setupEnd.size(), end - body - setupEnd.size());
    if (!text.starts_with(dotsStart)) return text;
    const size_t scaleEnd = text.find("\r\n", dotsStart.size());
    if (scaleEnd == std::string::npos || !text.substr(dotsStart.size(), scaleEnd - dotsStart.size()).ends_with(" AC"))
        return text;
    return text.substr(scaleEnd + 2);
}

// The page body that `draw` writes in a one-page job made with `settings`
// and `configuration`.
inline std::string drawnOnPage(const std::function<void(PostScriptPrinter&)>& draw, GState* settings = nullptr,
    GConfiguration* configuration = nullptr)
{
    PostScriptPrinter printer(configuration);
    if (printer.startDocument(settings) != -1 || printer.startPage() != -1) return "(no page)";
    draw(printer);
    if (printer.endPage() != -1 || printer.endDocument() != -1) return "(no end)";
    return pageBody(printer.text());
}

// A one-page job whose page `draw` fills.
inline std::vector<uint8_t> onePageJob(const std::function<void(PostScriptPrinter&)>& draw, GState* settings = nullptr,
    GState* page = nullptr, GConfiguration* configuration = nullptr)
{
    PostScriptPrinter printer(configuration);
    if (printer.startDocument(settings) != -1 || printer.startPage(page) != -1) return {};
    draw(printer);
    if (printer.endPage() != -1 || printer.endDocument() != -1) return {};
    return printer.job();
}

}  // namespace kv::test
