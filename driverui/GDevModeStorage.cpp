/*
 * Keeps a printer's DEVMODE image and a settings tree side by side and carries changes from one to
 * the other. Going out, a tree is copied in, its values are written to the public fields, and the
 * whole tree is serialised and packed into the private region. Coming in, a DEVMODE is checked for
 * kinship, its packed tree is restored and filtered, its public fields are laid over that tree,
 * and the image is rebuilt from the result. Image-to-image copies move the public part, the header
 * and the region in turn and leave the tree alone. Status methods return 1 for success.
 */
#include "driverui/GDevModeStorage.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GSettingsPacker.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/SettingsRestore.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/EngineVersion.h"
#include "engine/foundation/GInputStreamWrapper.h"
#include "engine/foundation/GOutputStreamWrapper.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

using namespace DevModeLayout;

namespace {

const uint8_t* storageBytes(const DEVMODEW* devmode) { return reinterpret_cast<const uint8_t*>(devmode); }
uint8_t* storageBytes(DEVMODEW* devmode) { return reinterpret_cast<uint8_t*>(devmode); }

// The low bytes of the first 32 characters of the driver name.
std::array<uint8_t, kNameChars> storageNarrowName(const GDriver* driver)
{
    // Zero-filled, so a short name is padded to the end. A name that fills the array has no
    // terminating zero here; copyHeader puts one into the copies it makes.
    std::array<uint8_t, kNameChars> name {};
    if (driver == nullptr) return name;
    const std::u16string& wide = driver->driverName().str();
    for (size_t i = 0; i < kNameChars && i < wide.size(); ++i)
        name[i] = static_cast<uint8_t>(wide[i] & 0xFF);
    return name;
}

// The public fields with where they end, for the view of a short DEVMODE.
struct StoragePublicField {
    uint32_t bit;
    size_t end;
};
// Each end is the field's offset plus its width: 2 for the 16-bit fields, 4 for the ICM ones, 64
// for the form name's 32 UTF-16 units. A field counts as present only when dmSize reaches that
// end, so a new public field needs an entry here or its bit survives in a short DEVMODE.
constexpr StoragePublicField kStoragePublicFields[] = {
    {kOrientationBit, kOrientation + 2},
    {kPaperSizeBit, kPaperSize + 2},
    {kPaperLengthBit, kPaperLength + 2},
    {kPaperWidthBit, kPaperWidth + 2},
    {0x10, kScale + 2},
    {kCopiesBit, kCopies + 2},
    {kDefaultSourceBit, kDefaultSource + 2},
    {kPrintQualityBit, kPrintQuality + 2},
    {kColorBit, kColor + 2},
    {kDuplexBit, kDuplex + 2},
    {kYResolutionBit, kYResolution + 2},
    {0x4000, kTTOption + 2},
    {kCollateBit, kCollate + 2},
    {kFormNameBit, kFormName + 64},
    {kICMMethodBit, kICMMethod + 4},
    {kICMIntentBit, kICMIntent + 4},
};

// Attributes that name libraries to load: never taken from a DEVMODE.
constexpr int32_t kStorageLibraryLists[] = {eAttr_UiPluginList, eAttr_AddOnList};

}  // namespace

GDevModeStorage::GDevModeStorage(GDriver* driver)
    : m_driver(driver), m_image(new uint8_t[kTotalSize]()), m_imageSize(kTotalSize)
{ }

// The tree is deep-copied because each object deletes its own; the driver pointer is shared. The
// image is copied at full size, so the other object's buffer must hold kTotalSize bytes.
GDevModeStorage::GDevModeStorage(const GDevModeStorage& other)
    : m_driver(other.m_driver), m_image(new uint8_t[kTotalSize]()), m_imageSize(kTotalSize)
{
    std::memcpy(m_image.get(), other.m_image.get(), kTotalSize);
    if (other.m_settings != nullptr) m_settings = dynamic_cast<GAttributeComposite*>(other.m_settings->deepCopy());
}

// Only the tree is owned through a raw pointer; the driver belongs to someone else.
GDevModeStorage::~GDevModeStorage() { delete m_settings; }

size_t GDevModeStorage::totalSize() const { return kTotalSize; }
size_t GDevModeStorage::publicSize() const { return kPublicSize; }
size_t GDevModeStorage::headerSize() const { return kHeaderSize; }
size_t GDevModeStorage::regionSize() const { return kRegionSize; }

// Leaves the capacity field alone. While that is zero, copyTo and copyFrom move no region bytes
// and unpackSettings finds no tree.
void GDevModeStorage::presetHeader()
{
    uint8_t* image = m_image.get();
    putU16(image, kTotalSizeAt, static_cast<uint16_t>(kTotalSize));
    putU16(image, kHeaderSizeAt, static_cast<uint16_t>(kHeaderSize));
    putU32(image, kAppFlags, 0);
    putU16(image, kTimeZone, 0);
    putU16(image, kFormatAt, kFormat);
    putU16(image, kEngineFormat, EngineFormatNumber);
    putU16(image, kUsedLength, 0);
}

// The names match only if they agree up to and including a zero byte, so a stored "AB" does not
// pass for "ABC". On a match the stored bytes stay untouched, including those after the zero. A
// null driver gives an empty name.
int GDevModeStorage::setPrinter(GDriver* driver)
{
    const auto name = storageNarrowName(driver);
    uint8_t* stored = m_image.get() + kDriverName;
    bool same = false;
    for (size_t i = 0; i < kNameChars; ++i) {
        if (stored[i] != name[i]) break;
        if (stored[i] == 0) {
            same = true;
            break;
        }
    }
    if (!same) std::memcpy(stored, name.data(), kNameChars);
    m_driver = driver;
    return 1;
}

void GDevModeStorage::copyHeader(uint8_t* to, const uint8_t* from)
{
    for (size_t at : {kTotalSizeAt, kHeaderSizeAt, kTimeZone, kFormatAt, kEngineFormat, kUsedLength, kCapacityAt})
        putU16(to, at, getU16(from, at));
    putU32(to, kAppFlags, getU32(from, kAppFlags));
    std::memmove(to + kDriverName, from + kDriverName, kNameChars);
    // Forces termination, so at most kNameChars - 1 characters survive a copy.
    to[kDriverName + kNameChars - 1] = 0;
}

// No buffer size is passed in: the caller must provide room for the public part, the header and up
// to kCapacity region bytes.
int GDevModeStorage::copyTo(DEVMODEW* out)
{
    if (out == nullptr) return 0;
    if (const int result = copyPublicTo(out); result != 1) return result;
    uint8_t* bytes = storageBytes(out);
    copyHeader(bytes, m_image.get());
    // Never more than the region holds, whatever an adopted image says.
    const size_t length = std::min<size_t>(getU16(m_image.get(), kCapacityAt), kCapacity);
    return copyRegion(bytes + kSettings, m_image.get() + kSettings, length);
}

int GDevModeStorage::copyFrom(const GDevModeStorage& other)
{
    if (&other == this) return 1;
    if (const int result = copyPublicFrom(reinterpret_cast<const DEVMODEW*>(other.image())); result != 1) return result;
    copyHeader(m_image.get(), other.image());
    // copyHeader has just brought over the other image's capacity, so this is the source's length,
    // not the old one of this image.
    const size_t length = std::min<size_t>(getU16(m_image.get(), kCapacityAt), kCapacity);
    return copyRegion(m_image.get() + kSettings, other.image() + kSettings, length);
}

int GDevModeStorage::copyRegion(uint8_t* to, const uint8_t* from, size_t length)
{
    if (length != 0) std::memmove(to, from, length);
    return 1;
}

int GDevModeStorage::copyBytes(uint8_t* to, const uint8_t* from, size_t length)
{
    if (length != 0) std::memmove(to, from, length);
    return 1;
}

int GDevModeStorage::copyPublicTo(DEVMODEW* out) { return copyBytes(storageBytes(out), m_image.get(), kPublicSize); }

// Reads kPublicSize bytes whatever dmSize says, so the source must hold a whole public part. Input
// that may be shorter goes through publicView instead.
int GDevModeStorage::copyPublicFrom(const DEVMODEW* in)
{
    return copyBytes(m_image.get(), storageBytes(in), kPublicSize);
}

// The size the DEVMODE claims for itself: 220 public bytes and 1000 extra give 1220. Two 16-bit
// values add up to 131070 at most, so the sum cannot wrap.
size_t GDevModeStorage::extentOf(const DEVMODEW* devmode)
{
    const uint8_t* bytes = storageBytes(devmode);
    return size_t(getU16(bytes, kSize)) + getU16(bytes, kDriverExtraAt);
}

void GDevModeStorage::publicView(const DEVMODEW* devmode, uint8_t* view)
{
    std::memset(view, 0, kPublicSize);
    const uint8_t* bytes = storageBytes(devmode);
    const size_t size = std::min<size_t>(getU16(bytes, kSize), kPublicSize);
    // The size fields themselves are always there.
    std::memcpy(view, bytes, std::max<size_t>(size, kFields));
    if (size < kFields + 4) return;  // no dmFields: nothing is set
    // A field cut off partway loses its bit just like one that is wholly absent, so its partial
    // bytes are not taken for a setting.
    for (const StoragePublicField& field : kStoragePublicFields)
        if (field.end > size) setField(view, field.bit, false);
}

// Tells whether the private part was laid out for the same driver name, format and capacity, not
// whether the settings agree. The extent test comes first because the header reads below need the
// full size.
int GDevModeStorage::isEqual(const DEVMODEW* devmode) const
{
    if (devmode == nullptr || extentOf(devmode) < kTotalSize) return 0;
    const uint8_t* other = storageBytes(devmode);
    const uint8_t* own = m_image.get();
    for (size_t i = 0; i < kNameChars; ++i) {
        if (other[kDriverName + i] != own[kDriverName + i]) return 0;
        if (own[kDriverName + i] == 0) break;
    }
    for (size_t at : {kTotalSizeAt, kHeaderSizeAt, kFormatAt, kEngineFormat, kCapacityAt})
        if (getU16(other, at) != getU16(own, at)) return 0;
    return 1;
}

// writeFields must run first: it installs the tree that is packed here and clears its serial
// numbers. An image below full size has no private region to fill and is finished after the public
// fields. With no tree held, packing yields 0 and so does this method.
int GDevModeStorage::writeSettings(const GAttributeComposite* settings)
{
    const int result = writeFields(settings);
    if (result != 1) return result;
    if (m_imageSize < kTotalSize) return result;
    const size_t packed = packSettings(m_image.get(), m_settings);
    if (packed == 0) return 0;
    putU16(m_image.get(), kUsedLength, static_cast<uint16_t>(packed));
    return result;
}

int GDevModeStorage::writeFields(const GAttributeComposite* settings)
{
    // Null, or the held tree itself, means keep the current settings. Any other tree is
    // deep-copied, so the caller keeps its own.
    if (settings != nullptr && settings != m_settings)
        replaceSettings(dynamic_cast<GAttributeComposite*>(settings->deepCopy()));
    const int result = fromSettings(m_settings, m_image.get());
    if (result != 1) return result;
    if (m_imageSize < kTotalSize) return result;
    putU16(m_image.get(), kFormatAt, kFormat);
    putU16(m_image.get(), kEngineFormat, EngineFormatNumber);
    // Serial numbers mean nothing outside the process: an image depends on
    // the settings alone.
    if (m_settings != nullptr) m_settings->clearSerialNumbers();
    return result;
}

size_t GDevModeStorage::packSettings(uint8_t* image, const GAttributeComposite* tree)
{
    GOSFactory* services = GOSFactory::instance();
    if (image == nullptr || tree == nullptr || services == nullptr) return 0;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMaxSerialised]);
    if (!buffer) return 0;
    std::unique_ptr<GOutputStreamWrapper> wrapper(services->newOutputStream(buffer.get(), kMaxSerialised, 0));
    RWvostream* stream = wrapper ? wrapper->stream() : nullptr;
    if (stream == nullptr || !stream->good()) return 0;
    *stream << static_cast<const RWCollectable*>(tree);
    // Flushed before the position is read and the state tested again, so that buffered bytes are
    // counted and a late write error is noticed.
    stream->flush();
    const int32_t written = wrapper->position();
    if (!stream->good() || written <= 0) return 0;
    return GSettingsPacker::shared().pack(buffer.get(), size_t(written), image + kSettings, kCapacity);
}

// Returns a tree the caller must delete or hand to replaceSettings, or null when there is none to
// restore.
GAttributeComposite* GDevModeStorage::unpackSettings(const DEVMODEW* devmode)
{
    GOSFactory* services = GOSFactory::instance();
    if (devmode == nullptr || services == nullptr) return nullptr;
    const uint8_t* bytes = storageBytes(devmode);
    const size_t extent = extentOf(devmode);
    // Besides rejecting a DEVMODE without a region, this keeps the read of the first region byte
    // within the extent and the subtraction below from wrapping.
    if (extent <= kSettings) return nullptr;
    if (getU16(bytes, kCapacityAt) == 0 || bytes[kSettings] == 0) return nullptr;
    // The used length is the image's word: bounded by the region and by
    // what the caller's buffer holds.
    const size_t used = std::min({size_t(getU16(bytes, kUsedLength)), kCapacity, extent - kSettings});
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMaxSerialised]);
    if (!buffer) return nullptr;
    size_t inflated = 0;
    if (!GSettingsPacker::shared().unpack(bytes + kSettings, used, buffer.get(), kMaxSerialised, inflated))
        return nullptr;
    // A terminating zero when there is room for it; the stream reads no
    // further than the inflated bytes either way.
    if (inflated < kMaxSerialised) buffer[inflated] = 0;
    std::unique_ptr<GInputStreamWrapper> wrapper(services->newInputStream(buffer.get(), inflated, 0));
    RWvistream* stream = wrapper ? wrapper->stream() : nullptr;
    if (stream == nullptr || !stream->good()) return nullptr;
    // Held by the smart pointer until its type is known, so an object of another class is
    // destroyed on the early return.
    std::unique_ptr<MPersistentObject> object(SettingsRestore::restore(*stream));
    auto* tree = dynamic_cast<GAttributeComposite*>(object.get());
    if (tree == nullptr) return nullptr;
    object.release();
    return tree;
}

void GDevModeStorage::sanitise(GAttributeComposite* tree) const
{
    for (int32_t key : kStorageLibraryLists) {
        std::vector<MPersistentObject*> given;
        // Matches are gathered first and changed afterwards, so the top level is not altered while
        // it is being walked.
        DevModeSettings::forEachChild(tree, [&](MPersistentObject* object) {
            // Below the top level a list has no business at all.
            if (object->key() == key)
                given.push_back(object);
            else
                DevModeSettings::removeEverywhere(object, key);
            return true;
        });
        // At the top level the held settings' list takes the first one's
        // place; any other goes.
        const MPersistentObject* own = DevModeSettings::child(m_settings, key);
        // With two lists given and one held, the first is replaced by the held one and the second
        // is removed and deleted. With none held, or if the replacement fails, the first goes too.
        for (size_t i = 0; i < given.size(); ++i)
            if (i != 0 || own == nullptr || tree->replace(given[i], own) != 1) delete tree->remove(given[i]);
        // An incoming tree without the list still gets a copy of the held one, so omitting it does
        // not drop it.
        if (given.empty() && own != nullptr) tree->insert(own->deepCopy());
    }
}

int GDevModeStorage::mergeFrom(const DEVMODEW* in)
{
    if (in == nullptr) return 0;
    GAttributeComposite* tree = nullptr;
    // Only a matching image has its private part read; from any other DEVMODE just the public
    // fields are taken.
    if (isEqual(in)) {
        const uint8_t* bytes = storageBytes(in);
        putU32(m_image.get(), kAppFlags, getU32(bytes, kAppFlags));
        putU16(m_image.get(), kTimeZone, getU16(bytes, kTimeZone));
        tree = unpackSettings(in);
    }
    uint8_t view[kPublicSize];
    publicView(in, view);
    if (tree != nullptr) {
        sanitise(tree);
        // Applied after the restore so that the public fields win over the packed tree, as an
        // application may have changed them without touching the private part.
        toSettings(view, tree);
        replaceSettings(tree);
    } else if (m_settings != nullptr) {
        toSettings(view, m_settings);
    }
    // Null keeps the tree just updated and rebuilds both the public fields and the packed region
    // from it.
    writeSettings(nullptr);
    return 1;
}

// Takes ownership of the tree. The identity test matters: without it the held tree would be
// deleted and then kept as a dangling pointer.
void GDevModeStorage::replaceSettings(GAttributeComposite* tree)
{
    if (tree == m_settings) return;
    delete m_settings;
    m_settings = tree;
}

int16_t GDevModeStorage::xResolution() const
{
    int16_t value = 0;
    DevModeSettings::value(m_settings, eAttr_XResolution, value);
    return value;
}

int16_t GDevModeStorage::yResolution() const
{
    int16_t value = 0;
    DevModeSettings::value(m_settings, eAttr_YResolution, value);
    return value;
}
