/*
 * Keeps one printer's DEVMODE image and its settings tree in step with the spooler. The
 * constructor fills the image from the printer's own default DEVMODE when the header matches this
 * driver, otherwise from the defaults, and makes sure a settings tree is asked for. When the paper
 * source is the form source, the paper size travels as a form name: packing turns a media code
 * into a form number and then a name, and unpacking goes the other way. Header sizes are compared
 * before private fields are read, because they say whether those bytes are there.
 */
#include "driverui/GNTDevMode.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTPrinterServices.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/EngineVersion.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

using namespace DevModeLayout;

namespace {

char16_t ntFolded(char16_t c)
{
    // ASCII letters are folded by arithmetic, so their result does not hang on the C locale: 0x41
    // becomes 0x61. Other characters are folded one UTF-16 unit at a time.
    return c < 0x80 ? static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c)
                    : static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

bool ntSameName(const std::u16string& a, const std::u16string& b)
{
    // The sizes must be compared first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return ntFolded(x) == ntFolded(y); });
}

}  // namespace

GNTDevMode::GNTDevMode(GNTPrinterServices& printer, HANDLE printerHandle)
    : GDevMode(&printer.driver()), m_printer(&printer)
{
    if (printerHandle != nullptr && adoptPrinterDevMode(printerHandle) == 1) {
        // The tree is unpacked from the image that adoptPrinterDevMode has just filled, so the two
        // calls cannot change places.
        replaceSettings(unpackSettings(reinterpret_cast<const DEVMODEW*>(image())));
        adjustColor();
    } else {
        applyDefaults();
    }
    // Covers both paths above, as either may leave the object without a tree.
    if (settings() == nullptr) replaceSettings(m_printer->defaultSettings());
}

int GNTDevMode::isUsable() const { return 1; }

uint16_t GNTDevMode::specVersion() const { return kSpecVersion; }

int GNTDevMode::copyTo(DEVMODEW* out)
{
    if (out == nullptr) return 0;
    if (driver() != nullptr && (driver()->applicationFlags() & ApplicationFlag::kPublicPartOnly) != 0) {
        copyPublicTo(out);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
        // Readers take a DEVMODE to be dmSize + dmDriverExtra bytes long, so both fields must
        // describe the shortened copy: 220 + 0.
        putU16(bytes, kDriverExtraAt, 0);
        putU16(bytes, kSize, static_cast<uint16_t>(kPublicSize));
        return 1;
    }
    return GDevMode::copyTo(out);
}

int GNTDevMode::adoptPrinterDevMode(HANDLE printerHandle)
{
    const std::vector<uint8_t> bytes = m_printer->printerDevMode(printerHandle);
    // The public part must be present before its header fields can be read.
    if (bytes.size() < kPublicSize) return 0;
    const uint8_t* dm = bytes.data();
    if (getU16(dm, kSpecVersionAt) != specVersion() || getU16(dm, kDriverExtraAt) != kDriverExtra ||
        getU16(dm, kDriverVersionAt) != driverVersion() || getU16(dm, kSize) != kPublicSize)
        return 0;
    // The header says 1172 bytes; the printer's answer must hold them.
    if (bytes.size() < kTotalSize) return 0;
    if (getU16(dm, kFormatAt) != kFormat || getU16(dm, kEngineFormat) != EngineFormatNumber) return 0;
    // The image is overwritten only after the last check, so a refused DEVMODE leaves it as it
    // was.
    std::memcpy(image(), dm, kTotalSize);
    setAdopted(1);
    return 1;
}

// No length comes with the pointer, so dmSize and dmDriverExtra have to match before anything in
// the private part is read.
int GNTDevMode::validate(const DEVMODEW* devmode)
{
    if (devmode == nullptr) return 0;
    const auto* dm = reinterpret_cast<const uint8_t*>(devmode);
    if (getU16(dm, kSpecVersionAt) != kSpecVersion || getU16(dm, kDriverVersionAt) != kDriverVersion) return 0;
    if (getU16(dm, kSize) != kPublicSize || getU16(dm, kDriverExtraAt) != kDriverExtra) return 0;
    // From here the DEVMODE holds the whole image.
    if (getU16(dm, kTotalSizeAt) != kTotalSize || getU16(dm, kHeaderSizeAt) != kHeaderSize) return 0;
    if (getU16(dm, kFormatAt) != kFormat || getU16(dm, kEngineFormat) != EngineFormatNumber) return 0;
    // The recorded capacity must be exactly 4 below the region size: a region of 100 bytes would
    // need 96 here.
    return regionSize() - getU16(dm, kCapacityAt) == 4 ? 1 : 0;
}

int GNTDevMode::fromSettings(GAttributeComposite* settings, uint8_t* dm)
{
    const int result = GDevMode::fromSettings(settings, dm);
    if (result != 1) return result;
    int16_t paper = 0;
    uint16_t form = 0;
    // formCount must run before formName: GNTDriver rereads the spooler's forms on the count and
    // takes names from that reading. Form numbers start at 1, so form 3 is name 2.
    if (getI16(dm, kDefaultSource) == kFormSource && DevModeSettings::value(settings, eAttr_PaperSize, paper) &&
        driver()->unmapResourceID(static_cast<uint16_t>(paper), &form) == 1 && form >= 1 &&
        m_printer->formCount() >= form) {
        putName(dm, kFormName, m_printer->formName(form - 1u).str());
        setField(dm, kFormNameBit, true);
    } else {
        // Clearing the bit keeps toSettings from trusting a name left in the image by an earlier
        // paper size.
        setField(dm, kFormNameBit, false);
    }
    return result;
}

int GNTDevMode::strictForms() const
{
    // Starts at 0, so matching is strict unless the configuration supplies a nonzero value.
    int16_t relaxed = 0;
    DevModeSettings::value(configuration(), eAttr_RelaxedFormMatching, relaxed);
    return relaxed == 0 ? 1 : 0;
}

int GNTDevMode::toSettings(const uint8_t* dm, GAttributeComposite* settings)
{
    const int result = GDevMode::toSettings(dm, settings);
    if (result != 1 || getI16(dm, kDefaultSource) != kFormSource || !hasField(dm, kFormNameBit)) return result;
    int16_t index = 0;
    uint16_t device = 0;
    // Runs after the base class has filled the tree and replaces its paper size. A name that is
    // unknown, not offered or without a media code gives the default paper.
    if (findFormForOrientation(RWWString(getName(dm, kFormName)), index, strictForms()) == 1 &&
        driver()->mapResourceID(static_cast<uint16_t>(index), &device) == 1)
        DevModeSettings::setValue(settings, eAttr_PaperSize, static_cast<int16_t>(device));
    else
        DevModeSettings::setValue(settings, eAttr_PaperSize, static_cast<int16_t>(driver()->defaultPaperCode()));
    return result;
}

int GNTDevMode::findForm(const RWWString& name, int16_t& index, int16_t x, int16_t y, int16_t angle, int strict)
{
    const uint32_t count = m_printer->formCount();
    for (uint32_t i = 0; i < count; ++i) {
        // The first form of that name decides, even when it is not offered; index is written only
        // on success.
        if (!ntSameName(m_printer->formName(i).str(), name.str())) continue;
        const int offered = m_printer->isFormOffered(i, x, y, angle, strict);
        if (offered == 1) index = static_cast<int16_t>(i + 1);
        return offered;
    }
    return 0;
}

int GNTDevMode::findFormForOrientation(const RWWString& name, int16_t& index, int strict)
{
    // An orientation other than landscape is looked at upright.
    const int16_t angle = getI16(image(), kOrientation) == 2 ? 90 : 0;
    return findForm(name, index, xResolution(), yResolution(), angle, strict);
}

int GNTDevMode::matchFormName(const uint8_t* dm, int16_t& paperSize, int16_t x, int16_t y, int16_t angle)
{
    if (dm == nullptr) return 0;
    int16_t index = 0;
    if (findForm(RWWString(getName(dm, kFormName)), index, x, y, angle, strictForms()) != 1) return 0;
    // The value handed back is the form's number from 1, not a media code.
    paperSize = index;
    return 1;
}

int GNTDevMode::writeExtensionBlock(DEVMODEW* out)
{
    if (out == nullptr) return 0;
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    const size_t size = getU16(bytes, kSize);
    // The output holds dmSize + dmDriverExtra bytes: the block must fit them.
    if (getU16(bytes, kDriverExtraAt) < kExtensionSize) return 0;
    std::memset(bytes + size, 0, kExtensionSize);
    std::memcpy(bytes + size, "VKVK", 4);
    putU16(bytes, size + 4, static_cast<uint16_t>(kExtensionSize));
    const size_t rest = size < kTotalSize ? kTotalSize - size : 0;
    // With a dmSize of 220 the rest is 1172 - 220 = 952, which is more than 152 and is stored.
    // With a dmSize of 1172 the rest is 0 and 152 is stored.
    putU16(bytes, kDriverExtraAt, static_cast<uint16_t>(std::max(rest, kExtensionSize)));
    return 1;
}
