/*
 * Builds the list of input devices to pick from and stores the pick by name. The list comes from
 * the printer configuration, while the pick lives in the document settings, so the stored name is
 * the link between the two. Storing a different name also resets the paper sources, because they
 * were chosen for the previous device.
 */
#include "uiplugin/features/GOptionalDeviceFeature.h"

#include "driverui/GDisplayStringLoader.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/foundation/MIterator.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <memory>

namespace {

constexpr UINT kNoDeviceString = 11150;
constexpr UINT kPlaceholderDeviceString = 11192;
constexpr const char* kPlaceholderDeviceName = "XXXX1";
constexpr int16_t kAutomaticSource = 19;

RWWString displayString(UINT id)
{
    RWWString text;
    GUIResources::loadString(id, text);
    return text;
}

}  // namespace

std::vector<GOptionalDeviceFeature::Entry> GOptionalDeviceFeature::devices()
{
    // This entry goes in before the configuration is looked at, so the list holds it even when
    // there are no devices.
    std::vector<Entry> entries {{displayString(kNoDeviceString), RWCString()}};
    const MPersistentObject* configuration = model()->configurationAccess().node();
    const MPersistentObject* devices = configuration ? configuration->findByKey(eAttr_PaperHandlingDevices) : nullptr;
    std::unique_ptr<MIterator> it(devices ? devices->newIterator() : nullptr);
    // The iterator stands before the first child, so it is advanced before its key is read.
    while (it && ++*it) {
        const auto* device = dynamic_cast<const GPaperHandlingDevice*>(it->key());
        if (!device || device->isOptional() != 1 || device->kind() != GPaperHandlingDevice::eKind_Input) continue;
        const RWCString name = device->name();
        RWWString shown = GDisplayStringLoader(GUIResources::resourceModule(), &device->displayString()).text();
        if (shown.length() == 0) {
            if (name.length() == 0)
                shown = displayString(kNoDeviceString);
            else if (name == kPlaceholderDeviceName)
                shown = displayString(kPlaceholderDeviceString);
            else
                shown = RWWString(name.data(), RWWString::multiByte);
        }
        entries.push_back({shown, name});
    }
    return entries;
}

RWCString GOptionalDeviceFeature::name()
{
    RWCString text;
    model()->documentSettings().getString(eAttr_InputDeviceName, text);
    return text;
}

int GOptionalDeviceFeature::setName(const RWCString& name)
{
    // The old name must be read before the write, or the comparison below would find no
    // difference.
    const RWCString before = this->name();
    GSettingsAccess settings = model()->documentSettings();
    const int written = settings.setString(eAttr_InputDeviceName, name);
    // A refused write or an unchanged name leaves the user's paper sources alone.
    if (!written || before == name) return written;
    settings.setValue(eAttr_SeparateAlternatePages, 0);
    settings.setValue(eAttr_PaperSource, kAutomaticSource);
    settings.setValue(eAttr_AlternatePaperSource, kAutomaticSource);
    // Reconciling comes last so that it sees the new device together with the reset sources.
    model()->reconcileSettings();
    return written;
}

int GOptionalDeviceFeature::changedInEdit() { return model()->documentSettings().wasChanged(eAttr_InputDeviceName); }
