/*
 * Connects a printer's settings and paper forms to the Windows spooler. Settings travel as
 * attribute trees: a DEVMODE object holds the document's tree, other groups are read from stored
 * printer data, and defaults are built from the configuration and the printer's default state.
 * Form queries go through formList, which asks the spooler unless holdForms has kept a copy. A
 * form's place in that list yields its media code, so indexes and codes hold only against an
 * unchanged list. Until loadDevMode or exchangeDevModes supplies a DEVMODE object, putIntoDevMode
 * writes nothing and documentSettings answers null.
 */
#include "render/GDeviceSettingsNT.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsRestore.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPrinter.h"
#include "engine/device/MediaFromCustomSize.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GInputStreamWrapper.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/osfactry.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWvistream.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// These two are media codes, not lengths: formFits looks them up in the media pool and takes the
// paper sizes found as its bounds.
constexpr int16_t kLargestCustomSize = 17384;
constexpr int16_t kSmallestCustomSize = 17385;
// Dots become micrometres as dots * 25400 / dpi: 5100 dots at 600 dpi give 215900.
constexpr int32_t kMicrometresPerInch = 25400;
constexpr int32_t kMicrometres = 3;  // the custom size unit of micrometres
// Stored groups up to this size (whole chunks of the printer data) are read
// without asking their size first.
constexpr uint32_t kUsualGroupBytes = 64 * 248;
const char16_t kBaseSetting[] = u"Base";
// Compared with the answer in defaultSettings: a base setting of this name, or an empty one, means
// no lookup.
const char16_t kNoBase[] = u"<none>";

// The value name of a stored group: its key in decimal.
RWWString groupName(int32_t key)
{
    // Decimal digits are ASCII, so widening them one by one gives valid UTF-16.
    const std::string digits = std::to_string(key);
    return RWWString(std::u16string(digits.begin(), digits.end()));
}

// A buffer that holds the spooler's usual answers (a printer record with
// its DEVMODE, the form list) in one call.
constexpr DWORD kUsualRecordBytes = 8192;

// The spooler's answer of a two-step call, in a buffer aligned for its
// records: into a buffer of the usual size when the answer fits it, which
// takes one call; else the size (a failure with ERROR_INSUFFICIENT_BUFFER is
// expected), then the records into a buffer of that size.
template <class Call>
std::vector<uint64_t> twoStepRecords(Call call, DWORD& needed)
{
    needed = 0;
    // The records point into the buffer: it is handed back itself, never a
    // copy.
    std::vector<uint64_t> buffer(kUsualRecordBytes / sizeof(uint64_t));
    if (call(reinterpret_cast<LPBYTE>(buffer.data()), kUsualRecordBytes, &needed)) {
        // A call that succeeds but reports no bytes yields an empty buffer, which the callers take
        // as no answer.
        if (needed == 0) buffer.clear();
        return buffer;
    }
    // Only a size beyond the first buffer is worth a second call; any other failure ends with an
    // empty buffer.
    if (EngGetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= kUsualRecordBytes) return {};
    // Rounded up to whole 8-byte units: 8193 bytes need (8193 + 7) / 8 = 1025 units, 8200 bytes.
    // The call is still told 8193.
    buffer.assign((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    if (!call(reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) return {};
    return buffer;
}

// Copies the name out of the record, whose pointer leads into the spooler's buffer, so the form
// outlives that buffer. A null name becomes an empty one.
GDeviceSettingsNT::Form formOf(const FORM_INFO_1W& info)
{
    GDeviceSettingsNT::Form form;
    form.flags = info.Flags;
    form.name = info.pName != nullptr ? std::u16string(info.pName) : std::u16string();
    form.size = info.Size;
    form.area = info.ImageableArea;
    return form;
}

// Micrometres of a length in dots.
int32_t micrometres(int32_t dots, uint16_t dpi) { return dpi == 0 ? 0 : EngMulDiv(dots, kMicrometresPerInch, dpi); }

}  // namespace

GDeviceSettingsNT::GDeviceSettingsNT() = default;

GDeviceSettingsNT::~GDeviceSettingsNT() = default;

// Builds the DEVMODE object afresh, settles its settings, then merges the caller's DEVMODE if
// there is one. Returns 0 only when the object cannot be allocated.
int GDeviceSettingsNT::loadDevMode(const DEVMODEW* devmode)
{
    // The old object goes before the new one is made, so while the constructor runs with this
    // object in hand, m_devMode is null and documentSettings answers null.
    m_devMode.reset();
    m_devMode.reset(new (std::nothrow) GNTDevMode(*this, printerHandle()));
    if (!m_devMode) return 0;
    if (m_devMode->isAdopted() == 0) {
        // Without an adopted image the DEVMODE object was made holding a
        // fresh tree of the default settings: that tree is written, rather
        // than a second one built from the same configuration and forms.
        std::unique_ptr<GAttributeComposite> defaults(m_devMode->releaseSettings());
        if (!defaults) defaults.reset(defaultSettings());
        // A DEVMODE to merge packs the settings anew: the defaults are not
        // packed before it.
        if (defaults) (void)putIntoDevMode(defaults.get(), devmode == nullptr);
    } else if (const std::unique_ptr<GAttributeComposite> options(loadSettingsForKey(eAttr_PrinterOptions)); options) {
        (void)reconcileSettings(options.get());
        (void)m_devMode->adjustCollate(m_devMode->image());
    }
    int result = 1;
    if (devmode != nullptr) {
        result = m_devMode->mergeFrom(devmode);
        // A merge result of 0 is turned into 1, since 0 is this method's sign that there is no
        // DEVMODE object at all.
        if (result == 0) result = 1;
    }
    // Read from the image after the merge, so that the flags and the time zone are those the
    // caller's DEVMODE left there.
    setApplicationFlags(DevModeLayout::getU32(m_devMode->image(), DevModeLayout::kAppFlags));
    if (GOSFactory* factory = GOSFactory::instance())
        factory->setTimeValue(
            static_cast<int16_t>(DevModeLayout::getU16(m_devMode->image(), DevModeLayout::kTimeZone)));
    return result;
}

int GDeviceSettingsNT::writeDevMode(GAttributeComposite* tree) { return putIntoDevMode(tree, true); }

// Writes the tree without the sheet state and the stored groups, which are lifted out for the
// write and put back after it. The tree stays the caller's but comes back changed: its custom
// sizes are emptied and its serial numbers cleared.
int GDeviceSettingsNT::putIntoDevMode(GAttributeComposite* tree, bool packed)
{
    if (tree == nullptr || !m_devMode) return 0;
    if (MPersistentObject* sizes = tree->findByKey(eAttr_CustomMediaSizes)) sizes->clear();
    // Owns the groups while they are out of the tree, so they are freed if anything throws before
    // they return.
    std::vector<std::unique_ptr<MPersistentObject>> removed;
    for (const int32_t key : {eAttr_SheetState, eAttr_StoredSettings, eAttr_StoredDefinitions, eAttr_PrinterOptions})
        removed.emplace_back(tree->removeByKey(key));
    tree->clearSerialNumbers();
    const int written = packed ? m_devMode->writeSettings(tree) : m_devMode->writeFields(tree);
    // An empty entry stands for a group the tree did not have. The others go back in the order
    // they were taken, and release gives each one up to the tree again.
    for (std::unique_ptr<MPersistentObject>& child : removed)
        if (child) tree->insert(child.release());
    return written != 0 ? 1 : 0;
}

// Reads a stored group back as an object the caller owns. Null covers every failure alike: no
// factory, no data, a bad stream, or an object of another class.
GAttributeComposite* GDeviceSettingsNT::loadSettingsForKey(int32_t key)
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return nullptr;
    const RWWString name = groupName(key);
    // A group of usual size is read in one call, its chunk count read once;
    // only a larger one (or one that cannot be read so) asks its size first.
    std::vector<uint8_t> bytes(kUsualGroupBytes);
    uint32_t read = 0;
    // A count above the buffer's size is treated as a failed read, because it is later used as the
    // length of the stream over these bytes.
    if (factory->binaryData(this, name, bytes.data(), kUsualGroupBytes, read) != 1 || read > kUsualGroupBytes) {
        uint32_t total = 0;
        // A null buffer of size 0 asks for the size alone; a group of no bytes counts as absent.
        if (factory->binaryData(this, name, nullptr, 0, total) != 1 || total == 0) return nullptr;
        bytes.assign(total, 0);
        read = 0;
        if (factory->binaryData(this, name, bytes.data(), total, read) != 1 || read > total) return nullptr;
    }
    // The stream is made over the bytes, which are declared earlier and therefore outlive it.
    const std::unique_ptr<GInputStreamWrapper> input(factory->newInputStream(bytes.data(), read, 0));
    RWvistream* stream = input ? input->stream() : nullptr;
    if (stream == nullptr || !stream->good()) return nullptr;
    std::unique_ptr<MPersistentObject> object(SettingsRestore::restore(*stream));
    // The class is checked before the static_cast below; an object of another class is freed here
    // by its holder.
    if (!object || object->isA() != ClassID::GAttributeComposite) return nullptr;
    return static_cast<GAttributeComposite*>(object.release());
}

// Files the group under its own key in decimal, the same name loadSettingsForKey reads, so the key
// must be set before storing.
int GDeviceSettingsNT::storeSettings(const GAttributeComposite& group)
{
    GOSFactory* factory = GOSFactory::instance();
    return factory != nullptr ? factory->storeObject(this, groupName(group.key()), &group) : 0;
}

// Layers the defaults: the configuration's tree first, then copies of the printer's document and
// page states, then the named base setting, then the user forms' sizes. The sources are only
// copied, and the caller owns the result.
GAttributeComposite* GDeviceSettingsNT::defaultSettings()
{
    GPrinter* device = printer();
    const GConfiguration* config = configuration();
    std::unique_ptr<GAttributeComposite> tree;
    if (const MPersistentObject* defaults = config != nullptr ? config->findByKey(eAttr_DefaultSettings) : nullptr) {
        std::unique_ptr<MPersistentObject> copy(defaults->deepCopy());
        // Ownership passes from the copy to the tree only when the cast succeeds; otherwise the
        // copy is freed and an empty tree is made below.
        if (auto* composite = dynamic_cast<GAttributeComposite*>(copy.get())) {
            copy.release();
            tree.reset(composite);
        }
    }
    if (!tree) tree = std::make_unique<GAttributeComposite>(eAttr_NamedSettingsValues);
    // A copied tree comes from under the default-settings key, so the root is given its own key
    // whichever way it was made.
    tree->setKey(eAttr_NamedSettingsValues);

    const GState* state = device != nullptr ? device->defaultState() : nullptr;
    if (const MPersistentObject* document = state != nullptr ? state->findByKey(eAttr_DocumentState) : nullptr) {
        std::unique_ptr<MPersistentObject> copy(document->deepCopy());
        // The page media is taken out of the copy, and of its contents only the paper size goes
        // back in, set to the default paper code.
        const std::unique_ptr<MPersistentObject> media(copy->removeByKey(eAttr_PageMedia));
        if (const auto* size =
                dynamic_cast<const GValueAttribute*>(media != nullptr ? media->findByKey(eAttr_PaperSize) : nullptr)) {
            // A new object is needed because the original size belongs to the media, which is
            // freed at the end of this block.
            auto* paper = new GValueAttribute(*size);
            paper->setValue(static_cast<int16_t>(defaultPaperCode()));
            copy->insert(paper);
        }
        // Filed under the settings key, not the state key it was copied with: jobSettings looks
        // for its groups under the settings keys.
        copy->setKey(eAttr_DocumentSettings);
        tree->insert(copy.release());
    }
    if (const MPersistentObject* page = state != nullptr ? state->findByKey(eAttr_PageState) : nullptr) {
        MPersistentObject* copy = page->deepCopy();
        copy->setKey(eAttr_PageSettings);
        tree->insert(copy);
    }

    RWWString base;
    if (GOSFactory* factory = GOSFactory::instance())
        factory->stringData(base, this, RWWString(kBaseSetting), RWWString(kNoBase));
    // The base is applied after the document and page groups have joined the tree, so the lookup
    // gets a tree that already holds them.
    if (base.length() != 0 && base.str() != kNoBase) (void)lookupByName(base, tree.get());
    (void)fillUserFormSizes(*tree);
    return tree.release();
}

// Prefers a copy of the DEVMODE's tree completed with the stored groups, and falls back to the
// default settings as soon as one required group is missing. The caller owns the result either
// way.
GAttributeComposite* GDeviceSettingsNT::jobSettings()
{
    // The printer options are read once: reconciling reads them without
    // changing them, and the same group then joins the tree.
    std::unique_ptr<GAttributeComposite> options(loadSettingsForKey(eAttr_PrinterOptions));
    if (options) (void)reconcileSettings(options.get());
    GAttributeComposite* document = documentSettings();
    if (document != nullptr) {
        // The tree belongs to the DEVMODE object, so the groups are exchanged in a copy.
        std::unique_ptr<MPersistentObject> copy(document->deepCopy());
        auto* tree = dynamic_cast<GAttributeComposite*>(copy.get());
        bool whole = tree != nullptr;
        for (const int32_t key : {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings}) {
            if (!whole) break;
            // The copy's own group is dropped first, so the stored one replaces it instead of
            // standing beside it; deleting null is harmless when there was none.
            delete tree->removeByKey(key);
            // The options read above are handed over on the first pass; the other two groups are
            // read from the store here.
            GAttributeComposite* group = key == eAttr_PrinterOptions ? options.release() : loadSettingsForKey(key);
            if (group == nullptr)
                whole = false;
            else
                tree->insert(group);
        }
        // The three settings groups must be direct children of the root; one found deeper does not
        // count.
        for (const int32_t key : {eAttr_DocumentSettings, eAttr_PageSettings, eAttr_JobSettings})
            if (whole && DevModeSettings::directChild(*tree, key) == nullptr) whole = false;
        if (whole) {
            // The tree and the copy are the same object, so the holder must let go before the tree
            // is returned.
            copy.release();
            DevModeSettings::copyDocumentValuesIntoGroups(*tree);
            (void)fillUserFormSizes(*tree);
            return tree;
        }
    }
    // An incomplete copy has been freed by now, along with any groups already inserted. The user
    // form sizes are not filled again, as defaultSettings has done it.
    GAttributeComposite* defaults = defaultSettings();
    if (defaults != nullptr) DevModeSettings::copyDocumentValuesIntoGroups(*defaults);
    return defaults;
}

void GDeviceSettingsNT::refreshApplicationFlags() { setApplicationFlags(0); }

// The form index counts from 1, and the resolution points to two values, x then y. An index
// outside the list gives 0 even when no size check is asked for.
int32_t GDeviceSettingsNT::matchForm(int32_t orientation, const uint16_t* resolution, int32_t check, uint16_t formIndex)
{
    const std::vector<Form> forms = formList();
    if (resolution == nullptr || formIndex < 1 || formIndex > forms.size()) return 0;
    return formFits(forms[formIndex - 1u], static_cast<int16_t>(resolution[0]), static_cast<int16_t>(resolution[1]),
        orientation, check);
}

int32_t GDeviceSettingsNT::printerExists()
{
    DWORD needed = 0;
    const HANDLE printer = printerHandle();
    const std::vector<uint64_t> buffer = twoStepRecords(
        [&](LPBYTE bytes, DWORD size, LPDWORD out) { return EngGetPrinter(printer, 2, bytes, size, out); }, needed);
    if (needed < sizeof(PRINTER_INFO_2W) || buffer.empty()) return 0;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return info->pPrinterName != nullptr && info->pPrinterName[0] != u'\0' ? 1 : 0;
}

// Paper codes are places in the form list counted from 1. User forms map to kFirstUserFormCode
// upwards: paper code 120, if a user form, becomes kFirstUserFormCode + 119. Built-in forms are
// left to the base class.
int32_t GDeviceSettingsNT::mapResourceID(uint16_t paperCode, uint16_t* mediaCode)
{
    const std::vector<Form> forms = formList();
    if (mediaCode == nullptr || paperCode < 1 || paperCode > forms.size()) return 0;
    if (forms[paperCode - 1u].builtIn()) return GDriver::mapResourceID(paperCode, mediaCode);
    *mediaCode = static_cast<uint16_t>(paperCode + kFirstUserFormCode - 1);
    return 1;
}

// Undoes mapResourceID. Codes in the user range are only shifted back, without a look at the form
// list, so the index may lie past its end; mediaForFormIndex checks that itself.
int32_t GDeviceSettingsNT::unmapResourceID(uint16_t mediaCode, uint16_t* paperCode)
{
    if (paperCode == nullptr) return 0;
    if (mediaCode >= kFirstUserFormCode) {
        *paperCode = static_cast<uint16_t>(mediaCode - kFirstUserFormCode + 1);
        return 1;
    }
    if (GDriver::unmapResourceID(mediaCode, paperCode) != 0) return 1;
    const GDevModeStorage* image = m_devMode.get();
    const GMediaPool* pool = currentMediaPool();
    if (pool == nullptr || image == nullptr) return 0;
    // In a DEVMODE, orientation 1 is portrait; any other value is looked up as turned by 90
    // degrees.
    const int32_t angle = DevModeLayout::getI16(image->image(), DevModeLayout::kOrientation) == 1 ? 0 : 90;
    const GMedia* media = pool->findMedia(static_cast<int16_t>(mediaCode), angle,
        static_cast<uint16_t>(image->xResolution()), static_cast<uint16_t>(image->yResolution()));
    if (media == nullptr) return 0;
    const std::vector<Form> forms = formList();
    for (size_t i = 0; i < forms.size(); ++i) {
        // The base class has already failed to map the code, so only user forms are compared, by
        // size. The first match wins when several have the same size.
        if (forms[i].builtIn() || !formMatchesMedia(forms[i], *media)) continue;
        *paperCode = static_cast<uint16_t>(i + 1);
        return 1;
    }
    return 0;
}

int32_t GDeviceSettingsNT::addCustomSize(GCustomMediaSize*, GAttributeComposite*) { return 0; }

int32_t GDeviceSettingsNT::removeCustomSize(GCustomMediaSize*, GAttributeComposite*) { return 0; }

int32_t GDeviceSettingsNT::isMediaCodeSupported(
    GAttributeComposite* settings, uint16_t code, int32_t orientation, uint16_t xResolution, uint16_t yResolution)
{
    uint16_t index = 0;
    // A code that maps to a form is replaced by the code of the media found for that form, and the
    // base class is asked about that one. Codes without a form are passed on unchanged.
    if (unmapResourceID(code, &index) == 1) {
        const std::unique_ptr<GMedia> media(mediaForFormIndex(
            index, static_cast<int16_t>(xResolution), static_cast<int16_t>(yResolution), orientation));
        if (!media) return 0;
        return GDriver::isMediaCodeSupported(
            settings, static_cast<uint16_t>(media->mediaCode()), orientation, xResolution, yResolution);
    }
    return GDriver::isMediaCodeSupported(settings, code, orientation, xResolution, yResolution);
}

GAttributeComposite* GDeviceSettingsNT::documentSettings() { return m_devMode ? m_devMode->settings() : nullptr; }

std::vector<uint8_t> GDeviceSettingsNT::printerDevMode(HANDLE printer)
{
    DWORD needed = 0;
    const std::vector<uint64_t> buffer = twoStepRecords(
        [&](LPBYTE bytes, DWORD size, LPDWORD out) { return EngGetPrinter(printer, 2, bytes, size, out); }, needed);
    if (needed < sizeof(PRINTER_INFO_2W) || buffer.empty()) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (info->pDevMode == nullptr) return {};
    // The DEVMODE lies inside the buffer: its sizes say how much, never past
    // the buffer's end.
    const auto* begin = reinterpret_cast<const uint8_t*>(info->pDevMode);
    const auto* base = reinterpret_cast<const uint8_t*>(buffer.data());
    // The fixed part must lie within the answer before its size fields may be read; the full
    // length is checked after that.
    if (begin < base || begin + sizeof(DEVMODEW) > base + needed) return {};
    // The private driver data follows the public part: sizes of 220 and 1000 make 1220 bytes. Both
    // fields are 16 bits wide, so the sum cannot overflow.
    const size_t length = size_t(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
    if (begin + length > base + needed) return {};
    return std::vector<uint8_t>(begin, begin + length);
}

uint32_t GDeviceSettingsNT::formCount() { return static_cast<uint32_t>(formList().size()); }

RWWString GDeviceSettingsNT::formName(uint32_t index)
{
    const std::vector<Form> forms = formList();
    return index < forms.size() ? RWWString(forms[index].name) : RWWString();
}

int GDeviceSettingsNT::isFormOffered(uint32_t index, int16_t x, int16_t y, int16_t angle, int strict)
{
    return isFormUsable(formList(), index, x, y, angle, strict);
}

// The order of the list is part of its meaning: the form at index i has paper code i + 1 and, if a
// user form, media code kFirstUserFormCode + i. A failed query gives an empty list, the same as no
// forms.
std::vector<GDeviceSettingsNT::Form> GDeviceSettingsNT::formList()
{
    if (m_heldForms) return *m_heldForms;
    const HANDLE printer = printerHandle();
    DWORD needed = 0;
    DWORD count = 0;
    const std::vector<uint64_t> buffer = twoStepRecords(
        [&](LPBYTE bytes, DWORD size, LPDWORD out) { return EngEnumForms(printer, 1, bytes, size, out, &count); },
        needed);
    // The count is not trusted alone: that many records must fit into the bytes reported before
    // they are walked.
    if (buffer.empty() || size_t(count) * sizeof(FORM_INFO_1W) > needed) return {};
    std::vector<Form> forms;
    const auto* records = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        forms.push_back(formOf(records[i]));
    return forms;
}

void GDeviceSettingsNT::holdForms()
{
    // Cleared first, because formList would otherwise hand back the old copy and never ask the
    // spooler. An empty list after a failed query is held too, until releaseForms or the next
    // hold.
    m_heldForms.reset();
    m_heldForms = formList();
}

void GDeviceSettingsNT::releaseForms() { m_heldForms.reset(); }

std::optional<GDeviceSettingsNT::Form> GDeviceSettingsNT::formByName(const RWWString& name)
{
    const HANDLE printer = printerHandle();
    // A copy of the name, since the call below is given a writable pointer to it.
    std::u16string text = name.str();
    DWORD needed = 0;
    const std::vector<uint64_t> buffer = twoStepRecords(
        [&](LPBYTE bytes, DWORD size, LPDWORD out) { return EngGetForm(printer, text.data(), 1, bytes, size, out); },
        needed);
    if (buffer.empty() || needed < sizeof(FORM_INFO_1W)) return std::nullopt;
    return formOf(*reinterpret_cast<const FORM_INFO_1W*>(buffer.data()));
}

// Tests whether a form lies between the pool's smallest and largest custom sizes, both bounds
// included. With a check of 0 every form passes and no pool is needed; otherwise a missing pool or
// bound means no.
int GDeviceSettingsNT::formFits(const Form& form, int16_t x, int16_t y, int32_t angle, int check)
{
    if (check == 0) return 1;
    const GMediaPool* pool = currentMediaPool();
    if (pool == nullptr) return 0;
    const GMedia* smallest =
        pool->findMedia(kSmallestCustomSize, angle, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    const GMedia* largest =
        pool->findMedia(kLargestCustomSize, angle, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    if (smallest == nullptr || largest == nullptr) return 0;
    const bool crossed = angle == 90 || angle == 270;
    const auto dimensions = [&](const GMedia& media) {
        const int32_t width = micrometres(media.paperSize().x(), static_cast<uint16_t>(x));
        const int32_t height = micrometres(media.paperSize().y(), static_cast<uint16_t>(y));
        // Media turned by 90 or 270 degrees has its sides swapped back before the comparison with
        // the unturned form: 10200 x 6600 dots at 600 dpi is 431800 x 279400 micrometres, compared
        // as 279400 x 431800.
        return crossed ? std::pair {height, width} : std::pair {width, height};
    };
    const auto [minWidth, minHeight] = dimensions(*smallest);
    const auto [maxWidth, maxHeight] = dimensions(*largest);
    return form.size.cx >= minWidth && form.size.cx <= maxWidth && form.size.cy >= minHeight &&
            form.size.cy <= maxHeight
        ? 1
        : 0;
}

// The index counts from 0 here, unlike paper codes. A form must fit, a built-in one must also have
// a resource mapping, and custom tray assignments, where there are any, must include its code.
int GDeviceSettingsNT::isFormUsable(
    const std::vector<Form>& forms, uint32_t index, int16_t x, int16_t y, int32_t angle, int check)
{
    if (index >= forms.size() || formFits(forms[index], x, y, angle, check) == 0) return 0;
    uint16_t code = static_cast<uint16_t>(kFirstUserFormCode + index);
    if (forms[index].builtIn()) {
        const GResourceMappingList* mappings = resourceMappings();
        const GResourceMapping* mapping =
            mappings != nullptr ? mappings->findBySystemID(static_cast<uint16_t>(index + 1)) : nullptr;
        if (mapping == nullptr) return 0;
        code = static_cast<uint16_t>(mapping->deviceID());
    }
    // Read from the store on each call. The tray database is a part of this group, so the group
    // has to live until the answer is returned.
    const std::unique_ptr<GAttributeComposite> options(loadSettingsForKey(eAttr_PrinterOptions));
    const auto* trays = dynamic_cast<const GFormToTrayDatabase*>(
        options != nullptr ? options->findByKey(eAttr_FormToTrayDatabase) : nullptr);
    if (trays != nullptr && trays->hasCustomAssignments() == 1)
        return trays->isFormAssigned(static_cast<int16_t>(code));
    return 1;
}

// The caller owns the media returned: one from the pool is copied, as the pool keeps its own.
// Codes in the user range are turned into form indexes counted from 1.
GMedia* GDeviceSettingsNT::mediaForCode(int16_t code, int16_t x, int16_t y, int32_t angle)
{
    if (code >= kFirstUserFormCode)
        return mediaForFormIndex(static_cast<uint32_t>(code - kFirstUserFormCode + 1), x, y, angle);
    const GMediaPool* pool = currentMediaPool();
    const GMedia* media =
        pool != nullptr ? pool->findMedia(code, angle, static_cast<uint16_t>(x), static_cast<uint16_t>(y)) : nullptr;
    return media != nullptr ? new (std::nothrow) GMedia(*media) : nullptr;
}

GMedia* GDeviceSettingsNT::mediaForFormIndex(uint32_t index, int16_t x, int16_t y, int32_t angle)
{
    const std::vector<Form> forms = formList();
    if (index < 1 || index > forms.size()) return nullptr;
    const Form& form = forms[index - 1];
    // Carries the form and the result through the user pointer, as the visitor below captures
    // nothing.
    struct Search {
        const Form* form;
        GMedia* found;
    } search {&form, nullptr};
    const uint16_t resolution[2] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    uint32_t counter = 0;
    (void)enumerateMedia(
        [](GMedia* media, GResourceMapping*, uint32_t*, void* user, int32_t* found) {
            auto* search = static_cast<Search*>(user);
            if (media == nullptr || !formMatchesMedia(*search->form, *media)) return 1;
            search->found = media;
            *found = 1;
            return 0;
        },
        &search, angle, resolution, 0, 0, &counter);
    if (search.found != nullptr) return new (std::nothrow) GMedia(*search.found);
    // No existing media matches the form, so one is made from its size, the shorter side first: a
    // form of 297000 x 210000 is passed as 210000 and 297000.
    const GCustomMediaSize size(kFirstUserFormCode, RWCString(kv::platform::utf16ToUtf8(form.name).c_str()),
        kMicrometres, static_cast<uint32_t>(std::min(form.size.cx, form.size.cy)),
        static_cast<uint32_t>(std::max(form.size.cx, form.size.cy)), 0);
    return MakeMediaFromCustomSize(&size, configuration(), resolution[0], resolution[1], angle);
}

uint32_t GDeviceSettingsNT::enumForms(FormVisitor visitor, void* user, int check, const GAttributeComposite* tree)
{
    return walkForms(visitor, user, true, check, tree);
}

// Leaves out the size and tray tests, but walkForms still passes over built-in forms that have no
// resource mapping.
uint32_t GDeviceSettingsNT::enumAllForms(FormVisitor visitor, void* user, const GAttributeComposite* tree)
{
    return walkForms(visitor, user, false, 0, tree);
}

// Calls the visitor for each form that passes the tests, until it returns something other than 1.
// The name it receives belongs to a local list and is valid only during the walk.
uint32_t GDeviceSettingsNT::walkForms(
    FormVisitor visitor, void* user, bool offered, int check, const GAttributeComposite* tree)
{
    if (visitor == nullptr) return 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t angle = 0;
    const MPersistentObject* resolution = DevModeSettings::child(tree, eAttr_Resolution);
    // Each resolution value is taken from the resolution group, or from the tree itself when the
    // group does not give it; if neither does, it stays 0.
    if (!DevModeSettings::value(resolution, eAttr_XResolution, x)) DevModeSettings::value(tree, eAttr_XResolution, x);
    if (!DevModeSettings::value(resolution, eAttr_YResolution, y)) DevModeSettings::value(tree, eAttr_YResolution, y);
    DevModeSettings::value(tree, eAttr_Orientation, angle);
    // The database sits in the tree, or in its stored printer options.
    const GFormToTrayDatabase* trays = nullptr;
    if (offered) {
        trays = dynamic_cast<const GFormToTrayDatabase*>(DevModeSettings::child(tree, eAttr_FormToTrayDatabase));
        if (trays == nullptr)
            trays = dynamic_cast<const GFormToTrayDatabase*>(
                DevModeSettings::child(DevModeSettings::child(tree, eAttr_PrinterOptions), eAttr_FormToTrayDatabase));
    }
    const bool assignedOnly = trays != nullptr && trays->hasCustomAssignments() == 1;
    const GResourceMappingList* mappings = resourceMappings();
    const std::vector<Form> forms = formList();
    uint32_t visits = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        if (offered && formFits(forms[i], x, y, angle, check) == 0) continue;
        // Taken from the place in the whole list, not from the visits, so forms that are skipped
        // do not shift the codes of later ones.
        auto code = static_cast<uint16_t>(kFirstUserFormCode + i);
        if (forms[i].builtIn()) {
            const GResourceMapping* mapping =
                mappings != nullptr ? mappings->findBySystemID(static_cast<uint16_t>(i + 1)) : nullptr;
            if (mapping == nullptr || mapping->systemID() == 0) continue;
            code = static_cast<uint16_t>(mapping->deviceID());
        }
        if (assignedOnly && trays->isFormAssigned(static_cast<int16_t>(code)) != 1) continue;
        // Counted before the call, so the visitor sees numbers from 1 and a visit that ends the
        // walk is included: stopping at the third form returns 3.
        if (visitor(++visits, code, forms[i].name.c_str(), user) != 1) break;
    }
    return visits;
}

uint32_t GDeviceSettingsNT::fillUserFormSizes(GAttributeComposite& tree)
{
    MPersistentObject* list = tree.findByKey(eAttr_CustomMediaSizes);
    if (list == nullptr) return 0;
    // Emptied first, so that filling the same tree twice does not double its entries.
    list->clear();
    uint32_t added = 0;
    const std::vector<Form> forms = formList();
    for (size_t i = 0; i < forms.size(); ++i) {
        if (forms[i].builtIn()) continue;
        // Built-in forms are skipped but still counted by the index: with 118 of them in front,
        // the first user form gets kFirstUserFormCode + 118, the code mapResourceID gives it.
        list->insert(new GCustomMediaSize(static_cast<int16_t>(kFirstUserFormCode + i),
            RWCString(kv::platform::utf16ToUtf8(forms[i].name).c_str()), kMicrometres,
            static_cast<uint32_t>(std::min(forms[i].size.cx, forms[i].size.cy)),
            static_cast<uint32_t>(std::max(forms[i].size.cx, forms[i].size.cy)), 0));
        ++added;
    }
    return added;
}

void GDeviceSettingsNT::exchangeDevModes(GDeviceSettingsNT& other)
{
    std::swap(m_devMode, other.m_devMode);
    // Each DEVMODE object was tied to the settings object it came from, so both are pointed at
    // their new holder after the swap. Either side may be empty.
    if (m_devMode) (void)m_devMode->setPrinter(this);
    if (other.m_devMode) (void)other.m_devMode->setPrinter(&other);
}

bool GDeviceSettingsNT::formMatchesMedia(const Form& form, const GMedia& media)
{
    const int32_t width = micrometres(media.paperSize().x(), media.xResolution());
    const int32_t height = micrometres(media.paperSize().y(), media.yResolution());
    // The remainder of a negative angle is negative in C++, so a turn is added: -90 becomes 270
    // and counts as crossed.
    const int32_t rotation = ((media.rotation() % 360) + 360) % 360;
    const bool crossed = rotation == 90 || rotation == 270;
    const int32_t mediaWidth = crossed ? height : width;
    const int32_t mediaHeight = crossed ? width : height;
    // Rounding between dots and micrometres makes exact equality too strict, so each side may
    // differ by up to the tolerance, inclusive.
    return std::abs(form.size.cx - mediaWidth) <= kSizeTolerance &&
        std::abs(form.size.cy - mediaHeight) <= kSizeTolerance;
}
