/*
 * Turns a driver data file into an installed printer. The file is read and its object tree
 * restored first, both to prove that it is usable and to reach the default settings, so a bad
 * model is answered with its problem before anything is written. Then the printer record, the
 * file's own bytes and the settings groups are stored in that order, and the first step that fails
 * ends the work with a message.
 */
#include "tools/gdisim/PrinterInstall.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentObject.h"
#include "engine/host/ChunkedPrinterData.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/PrintableName.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWpostream.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/text/TextConversion.h"

#include <memory>
#include <sstream>

namespace kv::gdi {
namespace {

// The largest driver data file taken.
constexpr size_t kMaxModelBytes = 16u << 20;

// An existing file wins over a model name: "M1" gives the file M1 if there is one, else M1.kvm in
// the models directory. The result may not exist, which the reading step then reports.
std::filesystem::path modelFile(const std::string& model, const std::filesystem::path& modelsDirectory)
{
    // With an error code the test answers false instead of throwing on a path it cannot examine.
    std::error_code ec;
    if (std::filesystem::is_regular_file(model, ec)) return model;
    return modelsDirectory / (model + ".kvm");
}

}  // namespace

std::optional<std::string> installPrinter(
    const std::u16string& printer, const std::string& model, const std::filesystem::path& modelsDirectory)
{
    const std::filesystem::path file = modelFile(model, modelsDirectory);
    const std::string shown = kv::platform::printableName(file.string());
    const kv::platform::InputBytes bytes = kv::platform::readInputFile(file, kMaxModelBytes);
    if (!bytes) return "cannot read the model " + shown + ": " + bytes.problem();

    // The driver data file as the driver server reads it: one stored object.
    std::istringstream in(bytes.bytes);
    RWbistream stream(in);
    // Stays null if the stream restores nothing, and the owner below then holds nothing.
    MPersistentObject* restored = nullptr;
    stream >> restored;
    const std::unique_ptr<MPersistentObject> root(restored);
    // The pointers from here on are borrowed from the restored tree, so root must outlive them.
    // Each lookup passes a null on, which lets the single test of the configuration cover a failed
    // read, a missing key and an object of the wrong type.
    const auto* deviceModel =
        dynamic_cast<const GPeripheral*>(root && stream.good() ? root->findByKey(eAttr_DeviceModel) : nullptr);
    const auto* device =
        dynamic_cast<const GPeripheral*>(deviceModel ? deviceModel->findByKey(eAttr_Printer) : nullptr);
    const GConfiguration* configuration = device != nullptr ? device->configuration() : nullptr;
    if (configuration == nullptr) return "the model " + shown + " is no driver data file";

    kv::platform::spooler::PrinterRecord record;
    record.name = printer;
    record.portName = u"FILE:";
    record.driverName = kv::platform::utf8ToUtf16(deviceModel->name().data());
    kv::platform::SpoolerControl::putPrinter(record);
    if (!kv::platform::replaceFile(kv::platform::driverDataFile(printer), bytes.bytes))
        return "cannot store the driver data of printer " +
            kv::platform::printableName(kv::platform::utf16ToUtf8(printer));

    // Each group as the platform services store objects: the class library's
    // portable stream, chunked under the key's decimal name.
    kv::platform::PrinterDataStore store(kv::platform::utf16ToUtf8(printer));
    const MPersistentObject* defaults = configuration->findByKey(eAttr_DefaultSettings);
    // A group that the model lacks is skipped and is no error. A key of 365 is stored under the
    // name "365"; its digits are ASCII, so widening them one by one gives valid UTF-16.
    for (const int32_t key : {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings}) {
        const MPersistentObject* group = defaults != nullptr ? defaults->findByKey(key) : nullptr;
        if (group == nullptr) continue;
        std::ostringstream out;
        RWpostream portable(out);
        portable << static_cast<const RWCollectable*>(group);
        // Flushed before the text is taken and the stream's state tested, so that both cover the
        // whole object.
        portable.flush();
        const std::string stored = out.str();
        const std::string name = std::to_string(key);
        if (!portable.good() ||
            kv::host::ChunkedPrinterData(store).set(
                std::u16string(name.begin(), name.end()), stored.data(), stored.size()) != 1)
            return "cannot store settings group " + name + " of printer " +
                kv::platform::printableName(kv::platform::utf16ToUtf8(printer));
    }
    return std::nullopt;
}

}  // namespace kv::gdi
