/*
 * Builds a driver whose model, mappings and default settings are fixed, so that tests can predict
 * exact numbers. The constructor hands a device model and three mapping lists to the driver, and
 * makeDefaultSettings creates a separate settings tree on each call. The query methods answer from
 * constants or from the forms and offeredForms lists. The numbers depend on one another across
 * these places: a changed tray or form mapping also affects the default settings and the matching
 * query.
 */
#include "tests/driverui/DevModeTestDriver.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"

#include <algorithm>

namespace kv::test {

namespace {

// Returns a new mode that the caller must put into a tree. The preset is stored under the same key
// that the resolution in the default settings uses, which is how the two can be matched.
GAttributeComposite* testMode(int16_t x, int16_t y, int16_t bits, int16_t preset)
{
    auto* mode = new GAttributeComposite(0);
    mode->insert(new GValueAttribute(x, eAttr_XResolution));
    mode->insert(new GValueAttribute(y, eAttr_YResolution));
    mode->insert(new GValueAttribute(bits, eAttr_BitsPerPixel));
    mode->insert(new GValueAttribute(preset, eAttr_ResolutionLookup));
    return mode;
}

// Each pair is the system's number followed by the device's, so {7, 107} ties system tray 7 to
// device tray 107. The caller takes over the returned list.
GResourceMappingList* testMappings(int32_t key, std::initializer_list<std::pair<uint16_t, int16_t>> pairs)
{
    auto* list = new GResourceMappingList(key);
    for (const auto& [system, device] : pairs)
        list->insert(new GResourceMapping(0, system, device, 0));
    return list;
}

}  // namespace

DevModeTestDriver::DevModeTestDriver()
{
    setPrinterName(RWWString(u"KV Test Printer"));
    setDriverName(RWWString(u"KV Test Driver"));
    setPortName(RWWString(u"LPT1:"));

    auto* model = new MPersistentComposite(eAttr_DeviceModel);
    auto* printer = new GPrinter("KV Test Printer", nullptr, nullptr, eAttr_Printer);
    model->insert(printer);
    setDeviceModel(model);
    // The configuration belongs to the printer inside the model, so what is inserted from here on
    // becomes part of the model already set.
    GConfiguration* config = printer->configuration();
    config->insert(new GValueAttribute(1, eAttr_ConfigValue339));
    config->insert(new GValueAttribute(1, eAttr_MopyMode));
    config->insert(new GValueAttribute(1, eAttr_ColorAvailable));
    config->insert(new GValueAttribute(1, eAttr_IcmEnabled));
    // 180 degrees is left out, so it can serve as an orientation the device lacks.
    auto* angles = new GAttributeComposite(eAttr_OrientationList);
    for (int16_t angle : {0, 90, 270})
        angles->insert(new GValueAttribute(angle, 0));
    config->insert(angles);
    // The presets rise with the resolution, from -4 at 150 dpi to -1 at 1200 dpi.
    auto* modes = new GAttributeComposite(eAttr_ResolutionModes);
    modes->insert(testMode(150, 150, 1, -4));
    modes->insert(testMode(300, 300, 1, -3));
    modes->insert(testMode(600, 600, 1, -2));
    modes->insert(testMode(1200, 1200, 1, -1));
    config->insert(modes);
    config->insert(new GRangeAttribute(1, 99, 1, 1, eAttr_CopiesRange));
    config->insert(new GRangeAttribute(0, 2, 1, 0, eAttr_DuplexRange));
    // Code 3 is the only one with a name, so the default medium "Plain" has no code in this list.
    auto* media = new MAssociationList(eAttr_MediaTypeNamesByCode);
    media->addAssociation(new MPersistentAssociation(new GValueAttribute(3, 0), new GStringAttribute("Glossy", 0), 0));
    config->insert(media);

    // The default paper size 2 is the device number for system form 1, and the default source 107
    // belongs to system tray 7. Custom form 300 shares device number 3 with system form 5.
    setResourceMappings(testMappings(eAttr_ResourceMappings, {{1, 2}, {5, 3}, {9, 26}}));
    setTrayMappings(testMappings(eAttr_DriverStoredObject, {{1, 100}, {2, 101}, {4, 104}, {7, 107}, {15, 115}}));
    setCustomMappings(testMappings(eAttr_CustomFormMappings, {{300, 3}}));
}

DevModeTestDriver::~DevModeTestDriver() = default;

GConfiguration& DevModeTestDriver::config() { return *configuration(); }

// The caller owns the returned tree and must delete it or hand it on.
GAttributeComposite* DevModeTestDriver::makeDefaultSettings()
{
    auto* settings = new GAttributeComposite(0);
    settings->insert(new GValueAttribute(0, eAttr_Orientation));
    settings->insert(new GValueAttribute(2, eAttr_PaperSize));
    settings->insert(new GValueAttribute(1, eAttr_Copies));
    settings->insert(new GValueAttribute(107, eAttr_PaperSource));
    settings->insert(new GStringAttribute("Plain", eAttr_MediaTypeName));
    auto* resolution = new GAttributeComposite(eAttr_Resolution);
    resolution->insert(new GValueAttribute(600, eAttr_XResolution));
    resolution->insert(new GValueAttribute(600, eAttr_YResolution));
    resolution->insert(new GValueAttribute(1, eAttr_BitsPerPixel));
    resolution->insert(new GValueAttribute(-2, eAttr_ResolutionLookup));  // the 600 dpi mode's preset
    settings->insert(resolution);
    settings->insert(new GValueAttribute(600, eAttr_XResolution));
    settings->insert(new GValueAttribute(600, eAttr_YResolution));
    // At the top level this key holds 1, but inside the resolution composite it holds -2. A lookup
    // at the wrong depth therefore gives a visibly different number.
    settings->insert(new GValueAttribute(1, eAttr_ResolutionLookup));
    settings->insert(new GValueAttribute(1, eAttr_ColorAvailable));
    settings->insert(new GValueAttribute(0, eAttr_ColorMode));
    settings->insert(new GValueAttribute(1, eAttr_IcmEnabled));
    settings->insert(new GValueAttribute(1, eAttr_IcmMethod));
    settings->insert(new GValueAttribute(0, eAttr_IcmIntent));
    settings->insert(new GValueAttribute(0, eAttr_Duplex));
    settings->insert(new GValueAttribute(0, eAttr_Collate));
    auto* plugins = new GAttributeComposite(eAttr_UiPluginList);
    plugins->insert(new GStringAttribute("KVUIPLG", 0));
    settings->insert(plugins);
    return settings;
}

// Forms 1, 5 and 9, the ones in the resource mappings, match whatever custom is. Others match only
// if custom is 0 and the number is above 0x3FFF: 0x4000 then gives 1, while 300 gives 0.
int32_t DevModeTestDriver::matchForm(int32_t, const uint16_t*, int32_t custom, uint16_t formID)
{
    if (formID == 1 || formID == 5 || formID == 9) return 1;
    return custom == 0 && formID > 0x3FFF ? 1 : 0;
}

// Accepts the same five trays that the constructor maps, so tray 3, for instance, is reported as
// not installed.
int32_t DevModeTestDriver::isInputInstalled(uint16_t systemID)
{
    return systemID == 1 || systemID == 2 || systemID == 4 || systemID == 7 || systemID == 15 ? 1 : 0;
}

// The index counts from 0, and one past the end gives an empty name instead of reading outside the
// list.
RWWString DevModeTestDriver::formName(uint32_t index)
{
    return index < forms.size() ? RWWString(forms[index]) : RWWString();
}

// A form is offered if its name also appears in offeredForms, so its position there does not
// matter. The range check has to come first because forms[index] is read afterwards.
int DevModeTestDriver::isFormOffered(uint32_t index, int16_t, int16_t, int16_t, int)
{
    if (index >= forms.size()) return 0;
    return std::find(offeredForms.begin(), offeredForms.end(), forms[index]) != offeredForms.end() ? 1 : 0;
}

}  // namespace kv::test
