/*
 * Translates between the driver's settings tree and the bytes of a DEVMODE image in both
 * directions, and also fills, adjusts and checks such images. fromSettings writes the public
 * fields and marks them in the dmFields bits; toSettings takes up marked fields, with collation
 * handled even when unmarked. Duplex depends on the orientation, so both settle the orientation
 * first. Presets and media-type sources have one converter for each direction, which consult the
 * printer's configuration. Configuration, trays and forms come from the driver, which may be null.
 */
#include "driverui/GDevMode.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/EngineVersion.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/MPersistentAssociation.h"

#include <cstring>
#include <optional>

using namespace DevModeLayout;
using DevModeSettings::child;
using DevModeSettings::forEachChild;

namespace {

// Turns the out-parameter form into an optional, so that a missing attribute compares unequal to
// any number. The comparisons with int16_t {1} and with x and y below rely on that.
std::optional<int16_t> modeValue(const MPersistentObject* tree, int32_t key)
{
    int16_t value = 0;
    if (!DevModeSettings::value(tree, key, value)) return std::nullopt;
    return value;
}

bool modeNonZero(const MPersistentObject* tree, int32_t key) { return modeValue(tree, key).value_or(0) != 0; }

// Whether the printer makes a job's copies itself, so that collation is
// offered: the copy mode in the configuration's model information, where
// the printer's options and its answers put it, or in the configuration
// itself.
bool printerMakesCopies(const MPersistentObject* config)
{
    return modeNonZero(DevModeSettings::child(config, eAttr_ModelInfo), eAttr_MopyMode) ||
        modeNonZero(config, eAttr_MopyMode);
}

// These keys are what a preset yields, so resolutionFromPreset does not treat them as conditions.
bool modeIsResolutionKey(int32_t key)
{
    return key == eAttr_XResolution || key == eAttr_YResolution || key == eAttr_BitsPerPixel;
}

// Whether the settings hold `key` with another value than the preset child.
bool modeDiffers(const MPersistentObject* settings, const MPersistentObject* presetChild)
{
    const int32_t key = presetChild->key();
    if (const auto* value = dynamic_cast<const GValueAttribute*>(presetChild)) {
        // A key the settings lack, or hold in another class, counts as no difference. A preset is
        // thus not ruled out by a setting that this tree does not have.
        const auto held = modeValue(settings, key);
        return held && *held != value->value();
    }
    if (const auto* text = dynamic_cast<const GStringAttribute*>(presetChild)) {
        RWCString held;
        return DevModeSettings::text(settings, key, held) && held != text->value();
    }
    return false;
}

// Copies a value or string child of a preset into the settings, when the
// settings hold that key.
void modeCopyInto(MPersistentObject* settings, const MPersistentObject* presetChild)
{
    if (const auto* value = dynamic_cast<const GValueAttribute*>(presetChild))
        DevModeSettings::setValue(settings, presetChild->key(), value->value());
    else if (const auto* text = dynamic_cast<const GStringAttribute*>(presetChild))
        DevModeSettings::setText(settings, presetChild->key(), text->value());
}

// The media type names by media code: the name of the first association
// whose test answers true.
template <class Test>
const MPersistentAssociation* modeFindAssociation(const MPersistentObject* configuration, Test test)
{
    // Without a configuration or without the list the walk makes no calls and the answer stays
    // null. The association found belongs to the configuration.
    const MPersistentAssociation* found = nullptr;
    forEachChild(child(configuration, eAttr_MediaTypeNamesByCode), [&](MPersistentObject* object) {
        const auto* association = dynamic_cast<const MPersistentAssociation*>(object);
        if (association == nullptr || !test(*association)) return true;
        found = association;
        return false;
    });
    return found;
}

const GStringAttribute* modeNameOf(const MPersistentAssociation& association)
{
    return dynamic_cast<const GStringAttribute*>(association.value());
}

// An association pairs a media code, its key object, with a media name, its value. A key object of
// another class gives no code and so matches nothing.
std::optional<int16_t> modeCodeOf(const MPersistentAssociation& association)
{
    const auto* code = dynamic_cast<const GValueAttribute*>(association.keyObject());
    if (code == nullptr) return std::nullopt;
    return code->value();
}

}  // namespace

GDevMode::GDevMode(GDriver* driver) : GDevModeStorage(driver) { presetHeader(); }

MPersistentObject* GDevMode::configuration() const { return driver() ? driver()->configuration() : nullptr; }

// A result of 0 can mean that there is no driver or that the driver's value is 0; callers treat
// both alike.
int16_t GDevMode::cachedValue339() const { return driver() ? static_cast<int16_t>(driver()->cachedValue339()) : 0; }

int GDevMode::setPrinter(GDriver* driver)
{
    GDevModeStorage::setPrinter(driver);
    if (driver != nullptr) {
        const std::u16string& printer = driver->printerName().str();
        // The field holds 31 characters and a NUL, so the name is cut the same way before
        // comparing. A 40-character printer name would otherwise differ from its stored form at
        // each call.
        const std::u16string shown = printer.substr(0, kNameChars - 1);
        if (getName(image(), kDeviceName) != shown) putName(image(), kDeviceName, printer);
    }
    return 1;
}

RWWString GDevMode::deviceName() const { return RWWString(getName(image(), kDeviceName)); }

// Unlike the device name, this field has one byte per character, so 32 characters take 32 bytes. A
// full field without a NUL ends at the bound.
RWWString GDevMode::driverName() const
{
    std::u16string name;
    for (size_t i = 0; i < kNameChars && image()[kDriverName + i] != 0; ++i)
        name.push_back(static_cast<char16_t>(image()[kDriverName + i]));
    return RWWString(std::move(name));
}

uint16_t GDevMode::driverVersion() const { return kDriverVersion; }

// Writes only into the public part of dm, which the caller owns. Where a setting is missing, the
// field's bit is cleared and, collation apart, its old value stays, so readers must test the bit
// first.
int GDevMode::fromSettings(GAttributeComposite* settings, uint8_t* dm)
{
    if (settings == nullptr || dm == nullptr) return 0;
    const MPersistentObject* config = configuration();

    // Orientation.
    if (const auto angle = modeValue(settings, eAttr_Orientation)) {
        // Two angles share one value: 0 and 180 become 1, 90 and 270 become 2. Which of the two it
        // was is lost in the image, so toSettings works it out from the angle the settings still
        // hold.
        if (*angle == 0 || *angle == 180)
            putI16(dm, kOrientation, 1);
        else if (*angle == 90 || *angle == 270)
            putI16(dm, kOrientation, 2);
        setField(dm, kOrientationBit, true);
    } else {
        setField(dm, kOrientationBit, false);
    }

    // Paper size.
    uint16_t systemSize = 0;
    const auto paper = modeValue(settings, eAttr_PaperSize);
    // The settings hold the printer's own paper code while the field takes the system's number, so
    // the driver translates. A code it cannot translate leaves the field unmarked.
    if (paper && driver() && driver()->unmapResourceID(static_cast<uint16_t>(*paper), &systemSize) == 1) {
        putI16(dm, kPaperSize, static_cast<int16_t>(systemSize));
        setField(dm, kPaperSizeBit, true);
    } else {
        setField(dm, kPaperSizeBit, false);
    }

    // Copies.
    if (const auto copies = modeValue(settings, eAttr_Copies)) {
        putI16(dm, kCopies, *copies);
        setField(dm, kCopiesBit, true);
    } else {
        setField(dm, kCopiesBit, false);
    }

    // Default source: the tray's system id, or the pseudo-source of the
    // media type when the source is the media-type source.
    const auto source = modeValue(settings, eAttr_PaperSource);
    const GResourceMapping* tray = nullptr;
    if (source && driver() && driver()->trayMappings()) tray = driver()->trayMappings()->findByDeviceID(*source);
    if (tray != nullptr) putI16(dm, kDefaultSource, static_cast<int16_t>(tray->systemID()));
    setField(dm, kDefaultSourceBit, tray != nullptr);
    RWCString mediaType;
    int16_t pseudoSource = 0;
    // This runs after the tray lookup so that a pseudo-source replaces a tray's number. It needs
    // both settings: source 19 and a media type name that the configuration knows.
    if (source && *source == kMediaTypeSource && DevModeSettings::text(settings, eAttr_MediaTypeName, mediaType) &&
        mediaTypeToSource(config, mediaType, pseudoSource) == 1) {
        putI16(dm, kDefaultSource, pseudoSource);
        setField(dm, kDefaultSourceBit, true);
    }

    // Resolution, or the print-quality preset that stands for it.
    const auto x = modeValue(settings, eAttr_XResolution);
    const auto y = modeValue(settings, eAttr_YResolution);
    if (x && y) {
        const auto lookup = modeValue(settings, eAttr_ResolutionLookup);
        // A lookup below 1 means that the resolution was chosen as a preset. The preset's number
        // then goes into the print quality and the y field is left unmarked, which toSettings
        // accepts for a negative quality. A missing lookup or one of 1 and above gives a plain
        // pair, such as 600 and 600, with both fields marked.
        if (lookup && *lookup < 1) {
            int16_t preset = 0;
            if (presetFromResolution(settings, *x, *y, preset) == 1) {
                putI16(dm, kPrintQuality, preset);
                putI16(dm, kYResolution, *y);
                setField(dm, kPrintQualityBit, true);
                setField(dm, kYResolutionBit, false);
            }
        } else {
            putI16(dm, kPrintQuality, *x);
            putI16(dm, kYResolution, *y);
            setField(dm, kPrintQualityBit, true);
            setField(dm, kYResolutionBit, true);
        }
    } else {
        setField(dm, kPrintQualityBit, false);
        setField(dm, kYResolutionBit, false);
    }

    // Colour.
    if (!modeNonZero(settings, eAttr_ColorAvailable)) {
        putI16(dm, kColor, 2);
        setField(dm, kColorBit, true);
    } else if (const auto mode = modeValue(settings, eAttr_ColorMode)) {
        // Modes 1 and 3 are written as 1, other modes as 2. The value is written for each kind of
        // printer, but marked only for kinds 0 and 1.
        putI16(dm, kColor, *mode == 1 || *mode == 3 ? 1 : 2);
        const int16_t kind = cachedValue339();
        setField(dm, kColorBit, kind == 0 || kind == 1);
    } else {
        setField(dm, kColorBit, false);
    }

    // Image colour matching.
    if (const auto icm = modeValue(settings, eAttr_IcmEnabled); !icm) {
        setField(dm, kICMMethodBit, false);
    } else if (*icm != 1) {
        // Matching that is switched off is written as method 1, the platform's number for none,
        // and marked, instead of being left open.
        putU32(dm, kICMMethod, 1);
        setField(dm, kICMMethodBit, true);
    } else {
        const auto method = modeValue(settings, eAttr_IcmMethod);
        if (method && *method == 0) {
            putU32(dm, kICMMethod, 1);
            setField(dm, kICMMethodBit, true);
        } else if (method && *method >= 1 && *method <= 3) {
            // Settings 1 to 3 all become method 2, so the image does not keep which one it was;
            // toSettings answers 1 for it.
            putU32(dm, kICMMethod, 2);
            // This intent is only a starting value: the step below overwrites it when the settings
            // hold an intent from 0 to 3.
            putU32(dm, kICMIntent, 2);
            setField(dm, kICMMethodBit, true);
        } else {
            setField(dm, kICMMethodBit, false);
        }
        // Indexed by the intent setting: 0 gives 2, 1 gives 1, 2 gives 3 and 3 gives 4. The table
        // in toSettings is its inverse, so the two must be changed together.
        static constexpr uint32_t kIntents[] = {2, 1, 3, 4};
        const auto intent = modeValue(settings, eAttr_IcmIntent);
        if (intent && *intent >= 0 && *intent <= 3) {
            putU32(dm, kICMIntent, kIntents[*intent]);
            setField(dm, kICMIntentBit, true);
        } else {
            setField(dm, kICMIntentBit, false);
        }
    }

    // Duplex, turned by the orientation.
    const auto duplex = modeValue(settings, eAttr_Duplex);
    // The same setting has a different field value in each orientation, so without a marked
    // orientation duplex cannot be written. Setting 1 becomes 3 when the orientation is 1 and 2
    // when it is 2; setting 2 goes the other way round. Other settings give 1, one-sided.
    if (duplex && hasField(dm, kOrientationBit)) {
        const int16_t orientation = getI16(dm, kOrientation);
        int16_t value = 1;
        if (*duplex == 1)
            value = orientation == 1 ? 3 : 2;
        else if (*duplex == 2)
            value = orientation == 2 ? 3 : 2;
        putI16(dm, kDuplex, value);
        setField(dm, kDuplexBit, true);
    } else {
        setField(dm, kDuplexBit, false);
    }

    // Collation, offered when the printer makes the copies itself.
    if (printerMakesCopies(config)) {
        const auto collate = modeValue(settings, eAttr_Collate);
        putI16(dm, kCollate, collate && *collate == 1 ? 1 : 0);
        setField(dm, kCollateBit, collate.has_value());
    } else {
        // The value is cleared along with the bit, so an earlier 1 does not stay behind in the
        // image.
        setField(dm, kCollateBit, false);
        putI16(dm, kCollate, 0);
    }
    return 1;
}

// Changes only attributes that the settings already hold, since setValue and setText insert
// nothing. Collation apart, a setting whose field is unmarked keeps its value.
int GDevMode::toSettings(const uint8_t* dm, GAttributeComposite* settings)
{
    if (settings == nullptr || dm == nullptr) return 0;
    const MPersistentObject* config = configuration();
    const bool hasOrientation = hasField(dm, kOrientationBit);
    const int16_t orientation = getI16(dm, kOrientation);

    // Orientation: the angle nearest the current one that the printer allows.
    if (hasOrientation && (orientation == 1 || orientation == 2)) {
        // This entry decides how an angle is carried over from the other orientation. When it is
        // non-zero, a change to orientation 1 takes 90 to 180 and a change to orientation 2 takes
        // 0 to 270; otherwise they go to 0 and 90. Angles 180 and 270 give a turned target either
        // way.
        const bool rotated = modeNonZero(config, eAttr_TrayTemperature929);
        const int16_t current = modeValue(settings, eAttr_Orientation).value_or(0);
        int16_t target = 0;
        int16_t fallback = 0;
        if (orientation == 1) {
            const bool turned = current == 180 || current == 270 || (rotated && current == 90);
            target = turned ? 180 : 0;
            fallback = 0;
        } else {
            const bool turned = current == 180 || current == 270 || (rotated && current == 0);
            target = turned ? 270 : 90;
            fallback = 90;
        }
        // A configuration without an orientation list allows no angle. When neither the target nor
        // the fallback is listed, the settings keep their angle.
        auto allowed = [&](int16_t angle) {
            bool found = false;
            forEachChild(child(config, eAttr_OrientationList), [&](MPersistentObject* object) {
                const auto* value = dynamic_cast<const GValueAttribute*>(object);
                found = value != nullptr && value->value() == angle;
                return !found;
            });
            return found;
        };
        if (allowed(target))
            DevModeSettings::setValue(settings, eAttr_Orientation, target);
        else if (allowed(fallback))
            DevModeSettings::setValue(settings, eAttr_Orientation, fallback);
    }

    // Default source: a tray, else a media type's pseudo-source.
    if (hasField(dm, kDefaultSourceBit)) {
        const int16_t source = getI16(dm, kDefaultSource);
        const GResourceMapping* tray = nullptr;
        if (driver() && driver()->trayMappings())
            tray = driver()->trayMappings()->findBySystemID(static_cast<uint16_t>(source));
        RWCString name;
        // A real tray comes before a media type. For a pseudo-source two settings must change
        // together, the media-type source and the name, because fromSettings needs both to find
        // the number again. A source that is neither changes nothing.
        if (tray != nullptr) {
            DevModeSettings::setValue(settings, eAttr_PaperSource, tray->deviceID());
        } else if (sourceToMediaType(config, source, name) == 1) {
            DevModeSettings::setValue(settings, eAttr_PaperSource, kMediaTypeSource);
            DevModeSettings::setText(settings, eAttr_MediaTypeName, name);
        }
    }

    // Print quality: a preset or a resolution of the printer.
    const int16_t quality = getI16(dm, kPrintQuality);
    // A negative quality is a preset and needs no y value. A positive one is an x resolution and
    // is ignored unless the y field is marked too.
    if (hasField(dm, kPrintQualityBit) && (hasField(dm, kYResolutionBit) || quality < 0)) {
        MPersistentObject* resolution = child(settings, eAttr_Resolution);
        const auto currentX = modeValue(resolution, eAttr_XResolution);
        const auto currentY = modeValue(resolution, eAttr_YResolution);
        int16_t x = currentX.value_or(0);
        int16_t y = currentY.value_or(0);
        std::optional<int16_t> preset;
        if (quality < 0) {
            int16_t bits = 0;
            // The pair was loaded with the current resolution, which remains when the preset is
            // unknown. The depth returned here is not used, since the bits per pixel are chosen
            // from the print modes below.
            resolutionFromPreset(settings, quality, x, y, bits);
            preset = quality;
        } else {
            x = quality;
            y = getI16(dm, kYResolution);
            int16_t found = 0;
            if (presetFromResolution(settings, x, y, found) == 1) {
                preset = found;
            } else {
                // A pair with no preset is dropped in favour of the current one. Asking for 1200 x
                // 1200 with no such preset, while the settings hold 600 x 600, keeps 600 x 600 and
                // looks up its preset instead.
                x = currentX.value_or(0);
                y = currentY.value_or(0);
                if (presetFromResolution(settings, x, y, found) == 1) preset = found;
            }
        }
        // Without a preset for either resolution the lookup keeps its value.
        if (preset) DevModeSettings::setValue(resolution, eAttr_ResolutionLookup, *preset);
        DevModeSettings::setValue(resolution, eAttr_XResolution, x);
        DevModeSettings::setValue(resolution, eAttr_YResolution, y);
        // The top-level pair the public fields are written from follows it.
        DevModeSettings::setValue(settings, eAttr_XResolution, x);
        DevModeSettings::setValue(settings, eAttr_YResolution, y);

        const auto bits = modeValue(resolution, eAttr_BitsPerPixel);
        bool kept = false;
        std::optional<int16_t> last;
        // The current depth stays if a mode with the new resolution offers it; otherwise the last
        // such mode decides. With modes of depth 1 and 8 at that resolution and a current depth of
        // 4, the result is 8. When no mode fits, it is 1.
        forEachChild(child(config, eAttr_ResolutionModes), [&](MPersistentObject* mode) {
            if (modeValue(mode, eAttr_XResolution) != x || modeValue(mode, eAttr_YResolution) != y) return true;
            const auto modeBits = modeValue(mode, eAttr_BitsPerPixel);
            if (bits && modeBits == bits) {
                kept = true;
                return false;
            }
            last = modeBits;
            return true;
        });
        if (!kept) DevModeSettings::setValue(resolution, eAttr_BitsPerPixel, last.value_or(1));
    }

    // Paper size.
    if (hasField(dm, kPaperSizeBit)) {
        uint16_t device = 0;
        // Maps the system's number back to the printer's code. A paper the printer does not know
        // becomes its default paper instead of leaving the old one in place.
        if (driver() && driver()->mapResourceID(static_cast<uint16_t>(getI16(dm, kPaperSize)), &device) == 1)
            DevModeSettings::setValue(settings, eAttr_PaperSize, static_cast<int16_t>(device));
        else if (driver())
            DevModeSettings::setValue(settings, eAttr_PaperSize, static_cast<int16_t>(driver()->defaultPaperCode()));
    }

    if (hasField(dm, kCopiesBit)) DevModeSettings::setValue(settings, eAttr_Copies, getI16(dm, kCopies));

    // Colour.
    if (hasField(dm, kColorBit) && modeValue(settings, eAttr_ColorAvailable) == int16_t {1} &&
        modeValue(settings, eAttr_ColorMode)) {
        const int16_t color = getI16(dm, kColor);
        // The mode depends on the kind as well as the field. Field value 1 gives mode 3 for kind 2
        // and mode 1 otherwise; field value 2 gives mode 0 for kind 1, mode 1 for kind 0 and mode
        // 3 for the rest.
        const int16_t kind = cachedValue339();
        if (color == 1)
            DevModeSettings::setValue(settings, eAttr_ColorMode, kind == 2 ? 3 : 1);
        else if (color == 2)
            DevModeSettings::setValue(settings, eAttr_ColorMode, kind == 1 ? 0 : kind == 0 ? 1 : 3);
    }

    // Image colour matching.
    if (modeValue(settings, eAttr_IcmEnabled) == int16_t {1}) {
        // The image cannot switch matching on: these fields are read only when the settings
        // already have it enabled. Methods 2 to 4 become 1 and other numbers 0.
        if (hasField(dm, kICMMethodBit)) {
            const uint32_t method = getU32(dm, kICMMethod);
            DevModeSettings::setValue(settings, eAttr_IcmMethod, method >= 2 && method <= 4 ? 1 : 0);
        }
        if (hasField(dm, kICMIntentBit)) {
            // Indexed by the field value, undoing the table in fromSettings: 2 gives 0, 1 gives 1,
            // 3 gives 2 and 4 gives 3. Values above 4 must not reach the table and become 0.
            static constexpr int16_t kIntents[] = {0, 1, 0, 2, 3};
            const uint32_t intent = getU32(dm, kICMIntent);
            DevModeSettings::setValue(settings, eAttr_IcmIntent, intent <= 4 ? kIntents[intent] : 0);
        }
    }

    // Duplex, turned by the orientation.
    if (hasField(dm, kDuplexBit) && hasOrientation) {
        // Undoes the turn made in fromSettings: with orientation 1, field value 2 gives setting 2
        // and 3 gives setting 1. Field value 1 and unknown values give 0, one-sided.
        const int16_t duplex = getI16(dm, kDuplex);
        int16_t value = 0;
        if (duplex == 2)
            value = orientation == 1 ? 2 : 1;
        else if (duplex == 3)
            value = orientation == 2 ? 2 : 1;
        DevModeSettings::setValue(settings, eAttr_Duplex, value);
    }

    // Collation, always.
    const int16_t collate = getI16(dm, kCollate);
    // A marked 1 collates only if the printer makes the copies itself. An unmarked field or a 0
    // switches collation off, and a marked value other than 0 and 1 leaves the setting alone.
    if (hasField(dm, kCollateBit) && collate == 1)
        DevModeSettings::setValue(settings, eAttr_Collate, printerMakesCopies(config) ? 1 : 0);
    else if (!(hasField(dm, kCollateBit) && collate != 0))
        DevModeSettings::setValue(settings, eAttr_Collate, 0);
    return 1;
}

// Writes the defaults into the object's own image. The field mask is reset before any field is
// marked, and adjustColor comes last because it works on the colour chosen here.
int GDevMode::applyDefaults()
{
    uint8_t* dm = image();
    const MPersistentObject* config = configuration();
    putName(dm, kDeviceName, driver() ? driver()->printerName().str() : std::u16string());
    putU16(dm, kSpecVersionAt, specVersion());
    putU16(dm, kDriverVersionAt, driverVersion());
    putU16(dm, kSize, static_cast<uint16_t>(publicSize()));
    // With the sizes of the layout this is 46 + 906 = 952, the bytes that follow the 220 public
    // ones.
    putU16(dm, kDriverExtraAt, static_cast<uint16_t>(headerSize() + regionSize()));

    // setField reads the mask and changes one bit, so clearing it any later would lose the marks
    // set below.
    putU32(dm, kFields, 0);
    // Paper size 1 is Letter in the platform's numbering, the same paper as the form name below.
    // Only the form name is marked.
    putI16(dm, kPaperSize, 1);
    putI16(dm, kPaperLength, 0);
    putI16(dm, kPaperWidth, 0);
    putName(dm, kFormName, u"Letter");
    setField(dm, kFormNameBit, true);
    putI16(dm, kCollate, 0);
    if (modeValue(config, eAttr_IcmEnabled) == int16_t {1}) {
        setField(dm, kICMMethodBit, true);
        setField(dm, kICMIntentBit, true);
    }
    putI16(dm, kScale, 100);
    putI16(dm, kTTOption, 0);
    putU16(dm, kLogPixels, 0);
    // Clears the thirteen 32-bit fields at the end of the public part: 220 - 168 = 52 bytes.
    std::memset(dm + kBitsPerPel, 0, kPublicSize - kBitsPerPel);

    if (modeNonZero(config, eAttr_ColorAvailable) && cachedValue339() != 1) {
        putI16(dm, kColor, 1);
        setField(dm, kColorBit, false);
    } else {
        putI16(dm, kColor, 2);
        setField(dm, kColorBit, true);
    }
    putI16(dm, kDuplex, 1);
    setField(dm, kDuplexBit, true);

    putU16(dm, kTotalSizeAt, static_cast<uint16_t>(totalSize()));
    putU16(dm, kHeaderSizeAt, static_cast<uint16_t>(headerSize()));
    putU32(dm, kAppFlags, 0);
    putU16(dm, kTimeZone, 0);
    // The name length serves as a byte count here because the driver name has one byte per
    // character.
    std::memset(dm + kDriverName, 0, kNameChars);
    // Calls the storage class directly, since the device name that this class's setPrinter would
    // add was written at the start.
    GDevModeStorage::setPrinter(driver());
    putU16(dm, kFormatAt, kFormat);
    putU16(dm, kEngineFormat, EngineFormatNumber);
    putU16(dm, kCapacityAt, static_cast<uint16_t>(regionSize() - 4));
    // A zero byte cannot begin a zlib stream, whose first byte holds 8 in its low four bits.
    dm[kSettings] = 0;
    return adjustColor();
}

// Acts only when the driver runs in monochrome mode, and then changes a colour field of 2 to 1 for
// kinds 0 and 2. Other kinds keep the value. It returns 1 whether or not it changed something.
int GDevMode::adjustColor()
{
    if (driver() == nullptr || (driver()->applicationFlags() & ApplicationFlag::kMonochromeMode) == 0) return 1;
    uint8_t* dm = image();
    const int16_t kind = cachedValue339();
    if (getI16(dm, kColor) == 2 && (kind == 0 || kind == 2)) {
        putI16(dm, kColor, 1);
        setField(dm, kColorBit, true);
    }
    return 1;
}

int GDevMode::adjustCollate(uint8_t* dm)
{
    if (dm == nullptr) return 0;
    const uint16_t spec = getU16(dm, kSpecVersionAt);
    // Only images of version 0x400 or 0x401 that state at least 220 bytes are adjusted. Others are
    // left as they are, which still counts as success.
    if (spec < 0x30A || getU16(dm, kSize) <= 219 || (spec != 0x400 && spec != 0x401)) return 1;
    if (printerMakesCopies(configuration())) {
        // Where collation is offered, an unmarked field is switched on and a marked value other
        // than 0 and 1 becomes 1. A marked 0 is a choice and stays.
        if (!hasField(dm, kCollateBit)) {
            setField(dm, kCollateBit, true);
            putI16(dm, kCollate, 1);
        } else if (const int16_t collate = getI16(dm, kCollate); collate != 0 && collate != 1) {
            putI16(dm, kCollate, 1);
        }
    } else {
        setField(dm, kCollateBit, false);
        putI16(dm, kCollate, 0);
    }
    return 1;
}

// Answers 1 when no marked field is refused. In mode 1 the mask gathers the bits of all refused
// fields; in other modes it holds those of the first one. A null, too old or too short image gives
// 0 with an empty mask, so the mask alone does not show success.
int GDevMode::checkFields(int mode, const DEVMODEW* devmode, uint32_t& mask)
{
    mask = 0;
    if (devmode == nullptr) return 0;
    uint8_t dm[kPublicSize];
    publicView(devmode, dm);
    const uint16_t spec = getU16(dm, kSpecVersionAt);
    const uint16_t size = getU16(dm, kSize);
    if (spec < 0x30A || size < 68) return 0;
    const MPersistentObject* config = configuration();
    const bool all = mode == 1;
    // Records the bits and tells the caller whether to stop. It has to stay the last operand of
    // each condition below, because calling it already counts the field as refused.
    auto fail = [&](uint32_t bits) {
        mask |= bits;
        return !all;  // true: stop here
    };
    // Read even when unmarked, because the paper, duplex and form name checks use it. The paper
    // and form name checks take a value other than 1 as 90 degrees.
    const int16_t orientation = getI16(dm, kOrientation);

    if (hasField(dm, kOrientationBit) && orientation != 1 && orientation != 2 && fail(kOrientationBit)) return 0;

    // Starts as this object's own resolution and is replaced by the one the image asks for. It
    // must be settled before the paper and form name checks, which match forms at this resolution.
    uint16_t resolution[2] = {static_cast<uint16_t>(xResolution()), static_cast<uint16_t>(yResolution())};
    if (hasField(dm, kPrintQualityBit)) {
        const int16_t quality = getI16(dm, kPrintQuality);
        if (quality > 0 && hasField(dm, kYResolutionBit)) {
            const int16_t y = getI16(dm, kYResolution);
            resolution[0] = static_cast<uint16_t>(quality);
            resolution[1] = static_cast<uint16_t>(y);
            const bool supported = driver() && driver()->isResolutionSupported(resolution[0], resolution[1]) == 1;
            if (!supported && fail(kPrintQualityBit | kYResolutionBit)) return 0;
        } else {
            int16_t x = 0;
            int16_t y = 0;
            int16_t bits = 0;
            // Reached for presets and also for a positive quality without a marked y field, which
            // passes only if a preset has that number.
            if (resolutionFromPreset(settings(), quality, x, y, bits) == 1) {
                resolution[0] = static_cast<uint16_t>(x);
                resolution[1] = static_cast<uint16_t>(y);
            } else if (fail(getU32(dm, kFields) & (kPrintQualityBit | kYResolutionBit))) {
                return 0;
            }
        }
    }

    if (hasField(dm, kPaperLengthBit) || hasField(dm, kPaperWidthBit)) {
        // Free paper dimensions are not accepted: marking either one refuses both.
        if (fail(kPaperLengthBit | kPaperWidthBit)) return 0;
    }

    if (hasField(dm, kPaperSizeBit)) {
        const int32_t angle = orientation == 1 ? 0 : 90;
        const auto paper = static_cast<uint16_t>(getI16(dm, kPaperSize));
        bool matched = driver() && driver()->matchForm(angle, resolution, 1, paper) == 1;
        // The second, looser attempt is made only when the configuration asks for it.
        if (!matched && modeNonZero(config, eAttr_RelaxedFormMatching))
            matched = driver() && driver()->matchForm(angle, resolution, 0, paper) == 1;
        if (!matched && fail(kPaperSizeBit)) return 0;
    }

    if (hasField(dm, kDefaultSourceBit)) {
        const int16_t source = getI16(dm, kDefaultSource);
        const auto* trays = dynamic_cast<const GFormToTrayDatabase*>(child(config, eAttr_FormToTrayDatabase));
        bool valid = false;
        // With custom tray assignments the form source, 15, is the only one accepted. Without them
        // 15 is refused, and the number must be an installed input or a known form.
        if (trays != nullptr && trays->hasCustomAssignments() == 1)
            valid = source == kFormSource;
        else if (source != kFormSource && driver())
            valid = driver()->isInputInstalled(static_cast<uint16_t>(source)) == 1 ||
                driver()->isFormIdKnown(static_cast<uint16_t>(source)) == 1;
        if (!valid && fail(kDefaultSourceBit)) return 0;
    }

    if (hasField(dm, kCopiesBit)) {
        const GRangeAttribute* copies = SettingsTree::copiesRange(config);
        // Without a range in the configuration any number of copies passes.
        if (copies != nullptr && !copies->contains(getI16(dm, kCopies)) && fail(kCopiesBit)) return 0;
    }

    if (hasField(dm, kColorBit)) {
        const int16_t color = getI16(dm, kColor);
        if (color != 1 && color != 2 && fail(kColorBit)) return 0;
    }

    if (hasField(dm, kDuplexBit)) {
        const int16_t duplex = getI16(dm, kDuplex);
        // The range holds setting values, so the field is first converted as in toSettings: field
        // value 2 with orientation 1 is tested as 2, with orientation 2 as 1. A number outside 1
        // to 3 stays empty and is refused even when there is no range.
        std::optional<int16_t> value;
        if (duplex == 1)
            value = 0;
        else if (duplex == 2)
            value = orientation == 1 ? 2 : 1;
        else if (duplex == 3)
            value = orientation == 2 ? 2 : 1;
        const GRangeAttribute* range = DevModeSettings::range(config, eAttr_DuplexRange);
        const bool valid = value && (range == nullptr || range->contains(*value));
        if (!valid && fail(kDuplexBit)) return 0;
    }

    if (size > 219 && (spec == 0x400 || spec == 0x401)) {
        const int16_t collate = getI16(dm, kCollate);
        if (hasField(dm, kCollateBit) && collate != 0) {
            const bool valid = collate == 1 && printerMakesCopies(config);
            if (!valid && fail(kCollateBit)) return 0;
        }
        if (hasField(dm, kFormNameBit)) {
            int16_t paper = 0;
            const int16_t angle = orientation == 1 ? 0 : 90;
            const bool valid = matchFormName(dm, paper, static_cast<int16_t>(resolution[0]),
                                   static_cast<int16_t>(resolution[1]), angle) != 0;
            if (!valid && fail(kFormNameBit)) return 0;
        }
    }
    return mask == 0 ? 1 : 0;
}

// Finds the resolution for a preset and returns 1 on success. Only outputs the entry holds are
// written, so callers load their fallbacks first. On the way it may change the settings, because a
// preset can carry further values to copy into them.
int GDevMode::resolutionFromPreset(
    GAttributeComposite* settings, int16_t preset, int16_t& x, int16_t& y, int16_t& bitsPerPixel)
{
    const MPersistentObject* config = configuration();
    auto writeOutputs = [&](const MPersistentObject* from) {
        if (const auto value = modeValue(from, eAttr_XResolution)) x = *value;
        if (const auto value = modeValue(from, eAttr_YResolution)) y = *value;
        if (const auto value = modeValue(from, eAttr_BitsPerPixel)) bitsPerPixel = *value;
    };
    // Once the configuration has a preset list, that list alone decides: no match gives 0 and the
    // print modes are not consulted.
    if (const MPersistentObject* presets = child(config, eAttr_PrintQualityPresets)) {
        bool answered = false;
        forEachChild(presets, [&](MPersistentObject* candidate) {
            // The order of items in a preset matters. Those before its number are conditions on
            // the settings, those after it are values to apply. For a preset holding A, -3, B, A
            // must agree with the settings, -3 must be the number asked for, and B is then copied
            // into the settings. The first preset that passes ends the search.
            bool conditions = true;
            bool found = false;
            bool abandoned = false;
            forEachChild(candidate, [&](MPersistentObject* item) {
                const int32_t key = item->key();
                if (modeIsResolutionKey(key)) return true;
                if (key == eAttr_ResolutionLookup) {
                    const auto* value = dynamic_cast<const GValueAttribute*>(item);
                    found = value != nullptr && value->value() == preset;
                    conditions = false;
                    abandoned = !found;
                    return found;
                }
                if (conditions) {
                    abandoned = modeDiffers(settings, item);
                    return !abandoned;
                }
                // Reached only after the number has matched, so a preset ruled out by a condition
                // leaves the settings untouched.
                modeCopyInto(settings, item);
                return true;
            });
            if (!found || abandoned) return true;
            writeOutputs(candidate);
            answered = true;
            return false;
        });
        return answered ? 1 : 0;
    }
    // Without presets the print modes stand for them by position.
    if (preset < -4 || preset > -1) return 0;
    const MPersistentObject* modes = child(config, eAttr_ResolutionModes);
    const size_t wanted = static_cast<size_t>(preset + 4);  // -4 the first ... -1 the fourth
    const MPersistentObject* taken = nullptr;
    size_t index = 0;
    // Stops at the wanted position or at the last mode if there are fewer. With two modes, -1 asks
    // for position 3 and gets the second one.
    forEachChild(modes, [&](MPersistentObject* mode) {
        taken = mode;
        return index++ < wanted;
    });
    if (taken == nullptr) return 0;
    writeOutputs(taken);
    return 1;
}

// The way back from a resolution to its preset number. It only reads the settings, and writes
// preset only when it returns 1.
int GDevMode::presetFromResolution(GAttributeComposite* settings, int16_t x, int16_t y, int16_t& preset)
{
    const MPersistentObject* config = configuration();
    if (const MPersistentObject* presets = child(config, eAttr_PrintQualityPresets)) {
        bool answered = false;
        forEachChild(presets, [&](MPersistentObject* candidate) {
            bool matched = false;
            int16_t number = 0;
            forEachChild(candidate, [&](MPersistentObject* item) {
                const int32_t key = item->key();
                if (key == eAttr_ResolutionLookup) {
                    const auto* value = dynamic_cast<const GValueAttribute*>(item);
                    matched = value != nullptr;
                    number = value ? value->value() : 0;
                    // The walk goes on after the number, so items on both sides of it must agree
                    // here, unlike in resolutionFromPreset, where the later ones are values to
                    // apply. A later item that differs takes the match back.
                    return matched;
                }
                // The resolution is compared with the pair asked for, other items with the
                // settings. Bits per pixel are passed over, so presets are not told apart by
                // depth. A resolution item missing from the preset is not tested.
                bool differs = false;
                if (key == eAttr_XResolution)
                    differs = modeValue(candidate, key) != x;
                else if (key == eAttr_YResolution)
                    differs = modeValue(candidate, key) != y;
                else if (key != eAttr_BitsPerPixel)
                    differs = modeDiffers(settings, item);
                if (!differs) return true;
                matched = false;
                return false;
            });
            if (!matched) return true;
            preset = number;
            answered = true;
            return false;
        });
        return answered ? 1 : 0;
    }
    bool answered = false;
    forEachChild(child(config, eAttr_ResolutionModes), [&](MPersistentObject* mode) {
        // In this direction a print mode needs a lookup number of its own, and modes without one
        // are passed over.
        const auto number = modeValue(mode, eAttr_ResolutionLookup);
        if (modeValue(mode, eAttr_XResolution) != x || modeValue(mode, eAttr_YResolution) != y || !number) return true;
        preset = *number;
        answered = true;
        return false;
    });
    return answered ? 1 : 0;
}

int GDevMode::matchFormName(const uint8_t*, int16_t&, int16_t, int16_t, int16_t) { return 0; }

int GDevMode::reservedCheck(int32_t, int32_t) { return 0; }

// Goes from the media name to its code and from there to a system number. Source is written only
// when the result is 1.
int GDevMode::mediaTypeToSource(const MPersistentObject* config, const RWCString& name, int16_t& source)
{
    const MPersistentAssociation* association = modeFindAssociation(config, [&](const MPersistentAssociation& a) {
        const GStringAttribute* text = modeNameOf(a);
        return text != nullptr && text->value() == name;
    });
    if (association == nullptr || driver() == nullptr) return 0;
    const auto code = modeCodeOf(*association);
    if (!code) return 0;
    const GResourceMapping* mapping = nullptr;
    if (GResourceMappingList* custom = driver()->customMappings()) mapping = custom->findByDeviceID(*code);
    if (mapping == nullptr) {
        GResourceMappingList fresh;
        driver()->addFormMappings(fresh);
        // The list lives only in this block, so the number is taken from the mapping before the
        // list goes away.
        if (const GResourceMapping* added = fresh.findByDeviceID(*code)) {
            source = static_cast<int16_t>(added->systemID());
            return 1;
        }
        // The name is known but no mapping offers its media code.
        return 0;
    }
    source = static_cast<int16_t>(mapping->systemID());
    return 1;
}

int GDevMode::sourceToMediaType(const MPersistentObject* config, int16_t source, RWCString& name)
{
    if (driver() == nullptr) return 0;
    const GResourceMappingList* custom = driver()->customMappings();
    // A custom mapping settles the answer: if its code has no name in the configuration, the
    // result is 0 and the form mappings are not tried.
    if (const GResourceMapping* mapping = custom ? custom->findBySystemID(static_cast<uint16_t>(source)) : nullptr) {
        const MPersistentAssociation* association = modeFindAssociation(
            config, [&](const MPersistentAssociation& a) { return modeCodeOf(a) == mapping->deviceID(); });
        const GStringAttribute* text = association ? modeNameOf(*association) : nullptr;
        if (text == nullptr) return 0;
        name = text->value();
        return 1;
    }
    GResourceMappingList fresh;
    const GAttributeComposite* names = driver()->addFormMappings(fresh);
    const GResourceMapping* wanted = fresh.findBySystemID(static_cast<uint16_t>(source));
    if (wanted == nullptr || names == nullptr) return 0;
    // The nth mapping goes with the nth media name.
    size_t position = 0;
    bool seen = false;
    // Counts the mappings ahead of the wanted one, which is recognised by its address in this same
    // list. If it is the third, position is 2 and the name is taken from index 2.
    forEachChild(&fresh, [&](MPersistentObject* object) {
        if (object == wanted) {
            seen = true;
            return false;
        }
        ++position;
        return true;
    });
    // There may be fewer names than mappings, so the position is checked before it is used as an
    // index.
    if (!seen || position >= names->entries()) return 0;
    const auto* text = dynamic_cast<const GStringAttribute*>(names->childAt(static_cast<uint32_t>(position)));
    if (text == nullptr) return 0;
    name = text->value();
    return 1;
}
