/*
 * Stores the input as printer data and lets a GZeldarQuery read it into a hand-built
 * configuration. The printer is made once and lives as long as the process, so each run first
 * deletes the values an earlier one may have left. The input is then cut into records, each
 * setting one value under a name the query knows. Two read passes follow over the same
 * configuration, and after each the status and the memory range are checked.
 */
#include "tests/fuzz/ZeldarReadFuzz.h"

#include "driverui/GZeldarProvider.h"
#include "driverui/GZeldarQuery.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void zeldarFuzzCheck(bool condition)
{
    if (!condition) std::abort();
}

const char16_t kZeldarFuzzPrinter[] = u"Zeldar Fuzz";

// Every value name the read pass looks at.
std::vector<std::u16string> zeldarFuzzNames()
{
    std::vector<std::u16string> names {u"MODEL_NAME", u"HOST-APPLICATION-AVAILABLE-MEMORY", u"prtMediaPathType2",
        u"hrMemorySize", u"MOPY_MODE", u"HELD-JOB-ENABLE"};
    // Each pattern yields three names, such as PHD1-MODEL to PHD3-MODEL. With the six fixed names
    // above that makes 24.
    for (const char* pattern : {"PHD%-MODEL", "PHD%-DEVICE-MEMORY", "prtInputMaxCapacity%", "prtOutputName%",
             "MEDIA%-NAME", "hrDiskStorageMedia%"}) {
        for (int n = 1; n <= 3; ++n) {
            std::string name = pattern;
            name.replace(name.find('%'), 1, std::to_string(n));
            names.push_back(kv::platform::utf8ToUtf16(name));
        }
    }
    return names;
}

// A printer of a private state root, made once per process.
void zeldarFuzzPrinter()
{
    // The static's initializer runs the lambda on the first call only, so later inputs reuse the
    // printer.
    static const bool made = [] {
        // A state root already set by the caller is kept. Otherwise a private one is made, so the
        // fuzzer's printer stays out of other state.
        if (std::getenv("KV_ROOT") == nullptr) {
            // mkdtemp writes the folder's name over the X characters, so this must be a writable
            // array and not a pointer to a literal.
            char root[] = "/tmp/kv-zeldar-fuzz-XXXXXX";
            if (mkdtemp(root) != nullptr) setenv("KV_ROOT", root, 1);
        }
        kv::platform::spooler::PrinterRecord printer;
        printer.name = kZeldarFuzzPrinter;
        printer.portName = u"LPT1:";
        printer.driverName = u"KV Quillmark Q30/Q80";
        kv::platform::SpoolerControl::putPrinter(printer);
        return true;
    }();
    (void)made;
}

// Wraps one bin or one tray in a composite. The capacity matters for a tray only, as a bin is
// built without it.
GAttributeComposite* zeldarFuzzEntry(int16_t code, int32_t capacity, bool output)
{
    auto* entry = new GAttributeComposite(0);
    if (output)
        entry->insert(new GBin("Bin", code, 0));
    else
        entry->insert(new GTray("Tray", code, 0, 0, capacity, 0, nullptr, 0));
    return entry;
}

std::unique_ptr<GAttributeComposite> zeldarFuzzConfiguration()
{
    auto config = std::make_unique<GAttributeComposite>();
    // The 1 and 3 in these ranges match the numbers that zeldarFuzzNames puts into its value
    // names. Both places must change together, or the input can no longer reach every name read.
    config->insert(new GRangeAttribute(1, 3, 1, 1, eAttr_PaperHandlingDeviceInfo));
    config->insert(new GRangeAttribute(1, 3, 1, 1, eAttr_InputTrays));
    config->insert(new GRangeAttribute(1, 3, 1, 1, eAttr_OutputBins));
    config->insert(new GRangeAttribute(1, 3, 1, 1, eAttr_DiskStorageItem));
    config->insert(new GRangeAttribute(1, 3, 1, 1, eAttr_MediaNameEntry));
    auto* names = new GAttributeComposite(eAttr_AgentModelNames);
    names->insert(new GStringAttribute("Q", 0));
    config->insert(names);
    auto* model = new GAttributeComposite(eAttr_ModelInfo);
    model->insert(new GStringAttribute("Q", eAttr_ModelName));
    model->insert(new GRangeAttribute(0, 100, 1, 5, eAttr_AvailableMemory));
    model->insert(new GValueAttribute(0, eAttr_DuplexUnit));
    model->insert(new GValueAttribute(0, eAttr_PrinterMemory));
    model->insert(new GValueAttribute(0, eAttr_MopyMode));
    model->insert(new GValueAttribute(0, eAttr_DiskStorage));
    model->insert(new GValueAttribute(0, eAttr_HeldJobEnable));
    model->insert(new GValueAttribute(0, eAttr_DeviceQueriesAvailable));
    model->insert(new GAttributeComposite(eAttr_MediaNames));
    auto* devices = new GAttributeComposite(eAttr_PaperHandlingDevices);
    // Kind 1 marks the device whose entries are bins. "Unit" and "unit" differ only in case and in
    // their detection, so name matching meets near duplicates.
    const struct {
        const char* name;
        int32_t kind, detection, entryRule;
    } made[] = {{"Feeder", 0, 3, 0}, {"Unit", 0, 1, 1}, {"unit", 0, 2, 1}, {"Stacker", 1, 1, 0}};
    for (const auto& m : made) {
        auto* device = new GPaperHandlingDevice(m.name, m.kind, 1, 0, m.detection, m.entryRule, 0);
        // Ids 0, 2 and 4 leave gaps between entries. They give codes 1, 3 and 5, and capacities 0,
        // 200 and 400 for trays.
        for (uint16_t id = 0; id < 6; id += 2)
            device->addEntry(id, zeldarFuzzEntry(static_cast<int16_t>(id + 1), 100 * id, m.kind == 1));
        devices->insert(device);
    }
    model->insert(devices);
    config->insert(model);
    return config;
}

}  // namespace

void fuzzZeldarRead(const uint8_t* data, size_t size)
{
    zeldarFuzzPrinter();
    static const std::vector<std::u16string> names = zeldarFuzzNames();
    // A local copy, because OpenPrinterW takes a pointer to characters that are not const.
    std::u16string printerName = kZeldarFuzzPrinter;
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    zeldarFuzzCheck(OpenPrinterW(printerName.data(), &printer, &access) != FALSE);
    // Without this the outcome would depend on earlier inputs, and a crash could not be repeated
    // from its input alone. Deleting a value that is absent fails, which does not matter here.
    for (const auto& name : names)
        (void)DeletePrinterDataW(printer, name.c_str());
    // Records: the name's index, the type, a length byte, that many bytes.
    const DWORD types[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_SZ, 7};
    // A record needs its three leading bytes, so one or two bytes left at the end are ignored.
    for (size_t at = 0; at + 3 <= size;) {
        // The remainder makes every byte a valid index: with 24 names, byte 25 picks the second
        // one. A name may come up again, and its later record then replaces the earlier.
        const std::u16string& name = names[data[at] % names.size()];
        const DWORD type = types[data[at + 1] % 5];
        // The length is cut to what the input still holds. In an input of 10 bytes, a first record
        // claiming 200 gets 7, and the loop then ends at 10. A length of 0 is allowed and still
        // advances by three.
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        (void)SetPrinterDataW(printer, name.c_str(), type, data + at + 3, static_cast<DWORD>(length));
        at += 3 + length;
    }
    ClosePrinter(printer);

    GZeldarProvider provider;
    const auto config = zeldarFuzzConfiguration();
    GZeldarQuery query(&provider, GZeldarProvider::kRegisteredName, nullptr, RWWString(printerName));
    zeldarFuzzCheck(query.printer() != nullptr);
    auto* model = static_cast<GAttributeComposite*>(config->findByKey(eAttr_ModelInfo));
    // Both flags use the same configuration, so the second pass starts from whatever the first
    // left in it.
    for (uint32_t flag : {0u, 1u}) {
        const uint16_t read = query.readAnswers(config.get(), flag);
        // Arbitrary data may well make the read fail, so every one of these statuses is accepted
        // and only some other value aborts.
        zeldarFuzzCheck(read == GZeldarQuery::kDone || read == GZeldarQuery::kFailed ||
            read == GZeldarQuery::kUnknownModel || read == GZeldarQuery::kNoHandler);
        const auto* memory = dynamic_cast<const GRangeAttribute*>(model->findByKey(eAttr_AvailableMemory));
        // Checked whatever the status was, since a pass that failed midway must not leave a value
        // outside the range either.
        zeldarFuzzCheck(memory != nullptr && memory->contains(memory->value()));
    }
}
