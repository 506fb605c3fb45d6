#include "tools/kvprint/PrintJobContext.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostServerKey.h"

namespace kvprint {

namespace {

constexpr int16_t kLetter = 1;
constexpr int16_t kResolution = 600;

}  // namespace

PrintJobContext::PrintJobContext(
    const kv::host::HostServerKey& key, DocumentValues documentValues, DocumentGroups documentGroups)
    : m_documentValues(std::move(documentValues)), m_documentGroups(std::move(documentGroups))
{
    setPrinterName(key.printerName());
    setDriverName(key.driverName());
    setPortName(key.portName());
}

void PrintJobContext::refreshApplicationFlags() { setApplicationFlags(0); }

void PrintJobContext::updateMediaSettings() { }

// The job settings (one uncollated copy), the document group (portrait
// Letter at 600 dpi, in colour: the generators take 0 under key 277 for
// colour output), the page group (one page copy) and the printer's copy
// support.
GAttributeComposite* PrintJobContext::newSettings()
{
    auto* tree = new GAttributeComposite(0);
    auto* job = new GAttributeComposite(eAttr_JobSettings);
    job->insert(new GValueAttribute(1, eAttr_Copies));
    job->insert(new GValueAttribute(0, eAttr_Collate));
    tree->insert(job);
    auto* document = new GState(eAttr_DocumentSettings);
    document->insert(new GValueAttribute(0, eAttr_Orientation));
    document->insert(new GValueAttribute(kLetter, eAttr_PaperSize));
    document->insert(new GValueAttribute(kResolution, eAttr_XResolution));
    document->insert(new GValueAttribute(kResolution, eAttr_YResolution));
    document->insert(new GValueAttribute(0, eAttr_GrayscaleOutput));
    for (const auto& [key, value] : m_documentValues)
        document->insert(new GValueAttribute(value, key));
    for (const auto& [groupKey, values] : m_documentGroups) {
        auto* group = new GAttributeComposite(groupKey);
        for (const auto& [key, value] : values)
            group->insert(new GValueAttribute(value, key));
        document->insert(group);
    }
    tree->insert(document);
    auto* page = new GState(eAttr_PageSettings);
    page->insert(new GValueAttribute(1, eAttr_PageCopies));
    tree->insert(page);
    auto* printer = new GAttributeComposite(eAttr_PrinterOptions);
    printer->insert(new GValueAttribute(0, eAttr_CollationAvailable));
    tree->insert(printer);
    return tree;
}

GServerKey* PrintJobContext::key() { return new kv::host::HostServerKey(printerName(), driverName(), portName()); }

GAttributeComposite* PrintJobContext::documentSettings() { return settings(); }

}  // namespace kvprint
