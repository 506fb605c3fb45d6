/*
 * Follows one document through the job-hook library. startDoc collects the settings, names and
 * output into a job record and opens the job; endPage reports pages; endDoc and abortDoc close it
 * and drop the binding. m_library is the only state, and a null one turns the later events into
 * no-ops, which is how a failed start leaves printing undisturbed.
 */
#include "driverui/GJobKeys.h"

#include "driverui/GJobKeysLibrary.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/EngineVersion.h"
#include "engine/foundation/GConfiguration.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/dc/WinGdi.h"

#include <new>

namespace {

constexpr uint32_t kJobRecordWord4 = 4;
constexpr int16_t kJobRecordDefaultCopies = 1;
constexpr int16_t kJobRecordDefaultPrinterValue = 2;

}  // namespace

GJobKeys::GJobKeys() = default;

GJobKeys::~GJobKeys() = default;

// The fields are written in offset order and their sizes must add up to the record size: 4 + 4 + 2
// + 2 + 2 + 2 + 12 + 4 = 32.
std::vector<uint8_t> GJobKeys::jobRecord(const GDriver& driver, const GAttributeComposite* settings)
{
    uint32_t first = 0, second = 0;
    EngineVersion(&first, &second);
    const std::optional<int16_t> copies = SettingsTree::documentCopies(settings);
    const std::optional<int16_t> printerValue =
        AttributeNumber(SettingEntry(driver.configuration(), eAttr_JobHookPrinterValue));

    std::vector<uint8_t> record;
    kv::platform::ByteWriter out(record);
    out.writeU32(0);
    out.writeU32(kJobRecordWord4);
    // The major version is the high word: 0x00030002 gives 3.
    out.writeU16(static_cast<uint16_t>(first >> 16));
    out.writeI16(copies.value_or(kJobRecordDefaultCopies));
    out.writeI16(printerValue.value_or(kJobRecordDefaultPrinterValue));
    out.writeU16(0);
    out.skip(12);
    out.writeU32(second);
    return record;
}

void GJobKeys::startDoc(GDriver& driver, const GAttributeComposite* settings, const DOCINFOW* document)
{
    // The replaced binding is destroyed here, which unloads its library without reporting an end
    // for its job.
    m_library.reset(new (std::nothrow) GJobKeysLibrary());
    if (!m_library) return;
    const std::vector<uint8_t> record = jobRecord(driver, settings);
    // The document's output, such as a file name, wins over the port; a null document or a null
    // lpszOutput falls back to the port name.
    const RWWString output(document && document->lpszOutput ? RWWString(document->lpszOutput) : driver.portName());
    const RWWString name(document ? document->lpszDocName : nullptr);
    // The record and strings are locals, so their pointers are good only for the duration of this
    // call. A 0 answer drops the binding, and the page and end events then do nothing.
    if (m_library->beginJob(
            u"Application", name.data(), driver.printerName().data(), output.data(), output.data(), record.data()) == 0)
        m_library.reset();
}

void GJobKeys::endPage(GDriver&, const GAttributeComposite*)
{
    if (m_library) (void)m_library->endPage();
}

void GJobKeys::endDoc(GDriver&, const GAttributeComposite*)
{
    if (!m_library) return;
    (void)m_library->endJob(0);
    // Dropped whatever endJob answered, so a second end or abort finds no binding.
    m_library.reset();
}

void GJobKeys::abortDoc(GDriver&, const GAttributeComposite*)
{
    // Differs from endDoc only in the flag: 1 tells the library that the job was aborted.
    if (!m_library) return;
    (void)m_library->endJob(1);
    m_library.reset();
}
