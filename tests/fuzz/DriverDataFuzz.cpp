/*
 * Loads arbitrary bytes as a printer's driver objects and questions the driver that results.
 * DriverDataFactory stands in for the platform services, so that whatever object the loader opens
 * is the input. A failed load must leave neither device model nor mappings; a successful one must
 * give both, and driverDataQuestions then runs under three different settings. The factory and
 * server last for the whole process, the ProbeDriver for one input.
 */
#include "tests/fuzz/DriverDataFuzz.h"

#include "engine/driver/GDriverServer.h"
#include "engine/foundation/GInputStream.h"
#include "engine/host/HostOSFactory.h"
#include "tests/engine/driver/DriverTestSupport.h"

#include <cstdlib>
#include <memory>
#include <span>

namespace {

void driverDataCheck(bool condition)
{
    if (!condition) std::abort();
}

// Platform services whose stored objects are the bytes under test.
class DriverDataFactory : public kv::host::HostOSFactory {
public:
    RWWString& objectName(RWWString& name, GHostContext*) override { return name = RWWString(u"driver data"); }
    GInputStreamWrapper* newInputStream(const RWWString&, int kind) override
    {
        // The name is ignored, so every object opened by name starts at the first input byte.
        return new GInputStream(bytes.data(), bytes.size(), kind);
    }
    using HostOSFactory::newInputStream;

    // Borrowed from the current fuzz call and replaced by the next; it must be set before
    // loadDriver opens a stream.
    std::span<const uint8_t> bytes;
};

DriverDataFactory& driverDataFactory()
{
    // Installed once, on the first call; later inputs only change its bytes.
    static DriverDataFactory* factory = [] {
        auto* made = new DriverDataFactory;
        (void)GOSFactory::install(made);
        return made;
    }();
    return *factory;
}

int driverDataMedia(GMedia*, GResourceMapping*, uint32_t*, void*, int32_t* found)
{
    *found = 1;
    return 1;
}

int driverDataTrays(GTray*, GResourceMapping*, uint32_t*, void*, int32_t* found)
{
    *found = 1;
    return 1;
}

int driverDataForms(GResourceMapping*, uint32_t*, void*, int32_t* found, GAttribute*)
{
    *found = 1;
    return 1;
}

void driverDataQuestions(kv::test::ProbeDriver& driver)
{
    const uint16_t resolution[2] = {600, 600};
    int user = 0;
    for (int32_t mapIDs = 0; mapIDs < 2; ++mapIDs) {
        for (int32_t bounded = 0; bounded < 2; ++bounded) {
            // Counting without a callback and walking with one must agree in result and count, for
            // each of the four flag pairs.
            uint32_t counted = 0, walked = 0;
            const int32_t a = driver.enumerateMedia(nullptr, nullptr, 0, resolution, mapIDs, bounded, &counted);
            const int32_t b = driver.enumerateMedia(driverDataMedia, &user, 0, resolution, mapIDs, bounded, &walked);
            driverDataCheck(a == b && counted == walked);
        }
        uint32_t trays = 0, forms = 0;
        (void)driver.enumerateInputs(driverDataTrays, &user, mapIDs, &trays);
        (void)driver.enumerateForms(driverDataForms, &user, mapIDs, &forms);
    }
    (void)driver.matchForm(0, resolution, 1, 9);
    (void)driver.isInputInstalled(15);
    (void)driver.isResolutionSupported(600, 600);
    (void)driver.isMediaCodeSupported(nullptr, 1, 0, 600, 600);
    (void)driver.cachedValue339();
    (void)driver.lookupByName(RWWString(u"Draft"), nullptr);
    // The returned string belongs to the caller.
    delete driver.stringSetting401();
    (void)driver.generator();
    uint16_t id = 0;
    (void)driver.mapResourceID(1, &id);
    (void)driver.unmapResourceID(1, &id);
    (void)driver.isFormIdKnown(300);
}

}  // namespace

void fuzzDriverData(const uint8_t* data, size_t size)
{
    using namespace kv::test;
    static GDriverServer* server = new GDriverServer;
    driverDataFactory().bytes = std::span<const uint8_t>(data, size);

    ProbeDriver driver(u"fuzz");
    if (server->loadDriver(&driver) == 0) {
        // A refused load must not leave a half-filled driver behind.
        driverDataCheck(driver.deviceModel() == nullptr && driver.customMappings() == nullptr);
        return;
    }
    driverDataCheck(driver.deviceModel() != nullptr && driver.customMappings() != nullptr);
    driverDataQuestions(driver);
    // Edge-to-edge media, the alternate pool and installed options.
    driver.setSettings(testSettings({"Plain"}, {valueAttribute(eAttr_MarginAdjustedMedia, 1)}));
    driverDataQuestions(driver);
    driver.setSettings(testSettings({}, {valueAttribute(eAttr_MediaPoolSelect711, 1)}));
    driverDataQuestions(driver);
    // The options name a tray "Lower" and mark it installed, whether or not the loaded model has
    // one.
    MHandle<GAttributeComposite> options(compositeOf(eAttr_PrinterOptions,
        {valueAttribute(eAttr_InstalledMemory, 8), new GStringAttribute("Lower", eAttr_InputDeviceName),
            valueAttribute(eAttr_LowerTrayInstalled, 1)}));
    (void)driver.reconcileSettings(options.get());
}
