#pragma once
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/driver/GJobContext.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/GPdlGenerator.h"
#include "tests/engine/driver/DriverTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {

// A generator that draws nothing and has no fonts to remove.
class SilentGenerator : public GPdlGenerator {
public:
    uint16_t setPenPattern(GRasterPaint*) override { return 0; }
    uint16_t setPenColor(GColorPaint*) override { return 0; }
    uint16_t setBrushPattern(GRasterPaint*) override { return 0; }
    uint16_t setBrushColor(GColorPaint*) override { return 0; }
    void removeFont(const RWCString&) override { }
};

// The settings every job needs: job settings (364) with the copy count and
// collation, the document group (362), the page group (363) with its page
// copies and the printer's copy support (365).
inline GAttributeComposite* NewJobSettings(int16_t copies = 1, int16_t collate = 0, int16_t jobCopySupport = 0)
{
    auto* tree = new GAttributeComposite(0);
    auto* job = new GAttributeComposite(eAttr_JobSettings);
    job->insert(new GValueAttribute(copies, eAttr_Copies));
    job->insert(new GValueAttribute(collate, eAttr_Collate));
    tree->insert(job);
    tree->insert(new GState(eAttr_DocumentSettings));
    auto* page = new GState(eAttr_PageSettings);
    page->insert(new GValueAttribute(1, eAttr_PageCopies));
    tree->insert(page);
    auto* printer = new GAttributeComposite(eAttr_PrinterOptions);
    printer->insert(new GValueAttribute(jobCopySupport, eAttr_CollationAvailable));
    tree->insert(printer);
    return tree;
}

// The device part of a rendering driver, as small as a job needs: its
// settings come from a function, the device status and the handle are set
// by the test, and the path calls it gets are logged.
class TestJobContext : public GJobContext {
public:
    TestJobContext() : makeSettings([] { return NewJobSettings(); }) { }

    void refreshApplicationFlags() override { }
    void updateMediaSettings() override { }
    GAttributeComposite* newSettings() override { return makeSettings(); }
    GServerKey* key() override { return new TestServerKey(u"KV Test"); }
    GAttributeComposite* documentSettings() override { return document; }
    uint32_t serverHandle() const override { return handle; }
    uint16_t deviceStatus() override { return status; }
    void endOutermostPath(uint32_t request) override { pathCalls.push_back("outermost " + std::to_string(request)); }
    int32_t closesFigure(uint32_t request) override { return request == 1 ? 1 : 0; }

    std::function<GAttributeComposite*()> makeSettings;
    GAttributeComposite* document = nullptr;  // borrowed
    uint32_t handle = 0;
    uint16_t status = 0;
    std::vector<std::string> pathCalls;
};

}  // namespace kv::test
