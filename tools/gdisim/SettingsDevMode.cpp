/*
 * Builds a complete DEVMODE in memory from a printer's stored driver data. The default settings
 * are copied out of the restored tree, trimmed, changed by the named values and serialised; the
 * result is then compressed into a zeroed image of fixed size behind the public part and the
 * header fields. Each failure sets the problem text and returns nothing, so no partly filled image
 * gets out.
 */
#include "tools/gdisim/SettingsDevMode.h"

#include "driverui/DevModeLayout.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/EngineVersion.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/files/InputFile.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWpostream.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace kv::gdi {
namespace {

using namespace DevModeLayout;

// The largest driver data file read.
constexpr size_t kMaxDriverDataBytes = 16u << 20;

// Writes two bytes, low byte first, without a range check: at + 2 must not exceed the image's
// size.
void put16(std::vector<uint8_t>& image, size_t at, uint16_t value)
{
    kv::platform::StoreLittleEndian16(image.data() + at, value);
}

}  // namespace

std::optional<std::vector<uint8_t>> settingsDevMode(const std::u16string& printer,
    const std::vector<uint8_t>& publicPart, const std::vector<std::pair<std::string, int16_t>>& values,
    std::string& problem)
{
    const kv::platform::InputBytes bytes =
        kv::platform::readInputFile(kv::platform::driverDataFile(printer), kMaxDriverDataBytes);
    // The comma expression stores the message and then yields the empty result; the later failures
    // return in the same way.
    if (!bytes) return (problem = "cannot read the printer's driver data: " + bytes.problem(), std::nullopt);
    std::istringstream in(bytes.bytes);
    RWbistream stream(in);
    MPersistentObject* restored = nullptr;
    stream >> restored;
    const std::unique_ptr<MPersistentObject> root(restored);
    const auto* deviceModel =
        dynamic_cast<const GPeripheral*>(root && stream.good() ? root->findByKey(eAttr_DeviceModel) : nullptr);
    const auto* device =
        dynamic_cast<const GPeripheral*>(deviceModel ? deviceModel->findByKey(eAttr_Printer) : nullptr);
    const GConfiguration* configuration = device != nullptr ? device->configuration() : nullptr;
    const MPersistentObject* defaults =
        configuration != nullptr ? configuration->findByKey(eAttr_DefaultSettings) : nullptr;
    if (defaults == nullptr) return (problem = "the printer's driver data has no default settings", std::nullopt);

    // The defaults belong to the restored tree and are const here, so the changes are made on a
    // deep copy with its own owner.
    const std::unique_ptr<MPersistentObject> tree(defaults->deepCopy());
    tree->setKey(eAttr_NamedSettingsValues);
    // What a DEVMODE never carries.
    for (const int32_t key : {eAttr_SheetState, eAttr_StoredSettings, eAttr_StoredDefinitions, eAttr_PrinterOptions})
        delete tree->removeByKey(key);
    // Values are applied in the order given, so a later value for the same existing setting
    // replaces the earlier one. An unknown name ends the whole call, whereas a known key that the
    // tree lacks is added.
    for (const auto& [name, value] : values) {
        int32_t key = 0;
        if (!attributeKeyFromName(name, key)) return (problem = "no setting " + name, std::nullopt);
        // RenderMode:3, for instance, sets 3 on the attribute already in the tree. If the key is
        // absent or holds another kind of object, a new attribute goes into the document settings,
        // or to the root of the copy when that group is missing.
        if (auto* found = dynamic_cast<GValueAttribute*>(tree->findByKey(key))) {
            found->setValue(value);
            continue;
        }
        MPersistentObject* group = tree->findByKey(eAttr_DocumentSettings);
        (group != nullptr ? group : tree.get())->insert(new GValueAttribute(value, key));
    }
    tree->clearSerialNumbers();
    std::ostringstream out;
    RWpostream portable(out);
    portable << static_cast<const RWCollectable*>(tree.get());
    portable.flush();
    const std::string serialised = out.str();
    // This limit is on the size before compression; the packed size has its own limit at
    // compress2.
    if (!portable.good() || serialised.size() > kMaxSerialised)
        return (problem = "the settings do not fit a DEVMODE", std::nullopt);

    // The zero fill pads a short public part, a short driver name and the space after the packed
    // settings.
    std::vector<uint8_t> image(kTotalSize, 0);
    // Copied before the fields below, so that the version and size values written there replace
    // those of the caller.
    std::memcpy(image.data(), publicPart.data(), std::min(publicPart.size(), kPublicSize));
    put16(image, kSpecVersionAt, kSpecVersion);
    put16(image, kDriverVersionAt, kDriverVersion);
    put16(image, kSize, kPublicSize);
    put16(image, kDriverExtraAt, kDriverExtra);
    put16(image, kTotalSizeAt, kTotalSize);
    put16(image, kHeaderSizeAt, kHeaderSize);
    const std::string driver = deviceModel->name().data();
    std::memcpy(image.data() + kDriverName, driver.data(), std::min(driver.size(), kNameChars));
    put16(image, kFormatAt, kFormat);
    put16(image, kEngineFormat, EngineFormatNumber);
    put16(image, kCapacityAt, kCapacity);
    // Goes in as the room available and comes back as the bytes used. compress2 fails rather than
    // write past that room, so the length stored afterwards is at most kCapacity.
    uLongf packed = kCapacity;
    if (compress2(image.data() + kSettings, &packed, reinterpret_cast<const Bytef*>(serialised.data()),
            serialised.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return (problem = "the packed settings do not fit a DEVMODE", std::nullopt);
    put16(image, kUsedLength, static_cast<uint16_t>(packed));
    return image;
}

}  // namespace kv::gdi
