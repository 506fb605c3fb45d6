#pragma once
// A printer holding the PCL 5e generator, fed job commands and writing into
// a memory channel, and the fixed parts of a job spelled out as PCL text.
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
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "tests/engine/pdl/PdlJobPrinter.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace kv::test {

// A job's opening at 600 dpi without pixel placement.
inline const std::string kPclJobStart = "\x1b"
                                        "E\x1b&u600D\x1b*t600R";
// The set-up of a page without a medium: the cursor to the first dot.
inline const std::string kPclPlainPage = "\x1b&l0O\x1b&l0E\x1b*p1x14Y\x1b*pR";
inline const std::string kPclPageEnd = "\x1b&l1X\x0c";
// The vector set-up of the first drawing on a page without a medium.
inline const std::string kVectorSetUp =
    "\x1b*c0x0Y\x1b*p0x0Y\x1b*cT\x1b%BSC0,1.6934,0,-1.6934,2RO0IR0,100,0,100WUAC1,4SP1PW0TD1IW";
inline const std::string kBackToPcl = "\x1b%0A";

inline GState* valuesState(std::initializer_list<std::pair<int32_t, int16_t>> entries)
{
    auto* state = new GState;
    for (const auto& [key, value] : entries)
        state->insert(new GValueAttribute(value, key));
    return state;
}

// A printer whose generator sub-chain is a PCL 5e generator made with
// `configuration`, printing into a memory channel the document brings.
class Pcl5ePrinter : public PdlJobPrinter<GPcl5e> {
public:
    explicit Pcl5ePrinter(GConfiguration* configuration = nullptr, int failFromWrite = 0, uint16_t failStatus = 0)
        : PdlJobPrinter("PCL", configuration, failFromWrite, failStatus)
    { }
};

// What `draw` adds to the page of a one-page job without a medium: the bytes
// between the page's set-up and its copies and form feed; "?" when the job
// does not have the expected frame.
inline std::string drawnOnPage(const std::function<void(Pcl5ePrinter&)>& draw, GConfiguration* configuration = nullptr)
{
    Pcl5ePrinter printer(configuration);
    if (printer.startDocument() != -1 || printer.startPage() != -1) return "?";
    draw(printer);
    if (printer.endPage() != -1 || printer.endDocument() != -1) return "?";
    const std::string all = printer.text();
    const std::string head = kPclJobStart + kPclPlainPage;
    if (all.size() < head.size() + kPclPageEnd.size() || all.compare(0, head.size(), head) != 0 ||
        all.compare(all.size() - kPclPageEnd.size(), kPclPageEnd.size(), kPclPageEnd) != 0)
        return "?";
    return all.substr(head.size(), all.size() - head.size() - kPclPageEnd.size());
}

}  // namespace kv::test
