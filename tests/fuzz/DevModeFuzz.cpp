/*
 * Merges arbitrary bytes, cut to a DEVMODE whose sizes fit them, into a GNTDevMode and aborts if
 * the result is not whole. The merged object is written out, validated and unpacked again, and the
 * settings read back must equal those it holds. The raw input then goes through validation and
 * field checks for their memory accesses alone.
 */
#include "tests/fuzz/DevModeFuzz.h"

#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/GAttributeComposite.h"
#include "tests/driverui/DevModeTestDriver.h"
#include "tests/driverui/DevModeTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void devModeCheck(bool condition)
{
    if (!condition) std::abort();
}

struct DevModeFuzzPrinter {
    // Declared before the driver, so the services are made first and destroyed last.
    kv::test::DevModeServices services;
    kv::test::DevModeTestDriver driver;
};

}  // namespace

void fuzzDevMode(const uint8_t* data, size_t size)
{
    using namespace DevModeLayout;
    static DevModeFuzzPrinter printer;

    // The bytes are the whole of the caller's DEVMODE: its sizes may claim
    // no more than that.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < kFields + 4) bytes.resize(kFields + 4, 0);
    const size_t claimedPublic = getU16(bytes.data(), kSize);
    // The public part is cut before the driver part: 300 bytes claiming 400 and 50 keep 300 and 0.
    const size_t publicPart = std::min(claimedPublic, bytes.size());
    putU16(bytes.data(), kSize, static_cast<uint16_t>(publicPart));
    const size_t extra = std::min<size_t>(getU16(bytes.data(), kDriverExtraAt), bytes.size() - publicPart);
    putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(extra));
    bytes.resize(publicPart + extra);
    if (bytes.size() < kFields + 4) return;  // sizes too small to hold the fields they describe
    const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());

    GNTDevMode devmode(printer.driver, nullptr);
    devModeCheck(devmode.mergeFrom(dm) == 1);
    devModeCheck(devmode.settings() != nullptr);
    std::vector<uint8_t> out(kTotalSize);
    devModeCheck(devmode.copyTo(reinterpret_cast<DEVMODEW*>(out.data())) == 1);
    devModeCheck(devmode.validate(reinterpret_cast<const DEVMODEW*>(out.data())) == 1);
    std::unique_ptr<GAttributeComposite> back(devmode.unpackSettings(reinterpret_cast<const DEVMODEW*>(out.data())));
    devModeCheck(back != nullptr && back->isEquivalent(devmode.settings()));

    uint32_t mask = 0;
    // These results are ignored, since arbitrary bytes may rightly be refused.
    devmode.validate(dm);
    devmode.checkFields(1, dm, mask);
    devmode.checkFields(0, dm, mask);
}
