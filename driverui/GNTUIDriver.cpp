/*
 * Answers spooler capability queries, installs forms and switches between the caller's printer
 * handle and an all-access one opened here for writing. A capability query loads a settings object
 * from the caller's DEVMODE, dispatches to one operation that reads that object, the configuration
 * or the spooler's forms, and then drops the object. Array operations accept a null output, so a
 * first call can count and a second can fill. Paper names, numbers and sizes share one walk, and
 * bin numbers and names share another, which keeps entries at the same index describing the same
 * form or tray. Form installation works from the same DEVMODE object and form list, but makes a
 * temporary settings object when none is held.
 */
#include "driverui/GNTUIDriver.h"

#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GDisplayStringLoader.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GPrinterKey.h"
#include "driverui/GUIPlugInList.h"
#include "driverui/SpoolerQueries.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GFormToTrayDatabase.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GTray.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "platform/dc/WinGdi.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

GNTUIDriver::GNTUIDriver(
    HANDLE printerHandle, const RWWString& printerName, const RWWString& driverName, const RWWString& portName)
    : m_printerHandle(printerHandle)
{
    setPrinterName(printerName);
    setDriverName(driverName);
    setPortName(portName);
    refreshApplicationFlags();
}

// Virtual dispatch in a destructor stops at this class, so an override of closePrinter in a
// derived class does not run here. The caller's handle is left open.
GNTUIDriver::~GNTUIDriver() { closePrinter(); }

// Testing the mode alone is enough: setWriteMode refuses mode 1 without a write handle, and
// closePrinter clears both together.
HANDLE GNTUIDriver::printerHandle() { return m_writeMode == 1 ? m_writeHandle : m_printerHandle; }

int GNTUIDriver::openPrinterForWrite()
{
    // Closing first also turns write mode off, so a successful open does not yet redirect
    // printerHandle(). The caller has to follow it with setWriteMode(1).
    closePrinter();
    // OpenPrinterW takes a non-const name pointer, hence the local copy.
    std::u16string name = printerName().str();
    PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &m_writeHandle, &defaults)) {
        // Null is what closePrinter and setWriteMode take as "not open", so a failed open must
        // leave exactly that.
        m_writeHandle = nullptr;
        return 0;
    }
    return 1;
}

int GNTUIDriver::closePrinter()
{
    if (m_writeHandle) ClosePrinter(m_writeHandle);
    m_writeHandle = nullptr;
    // The mode has to fall with the handle, or printerHandle() would go on returning the null
    // write handle instead of the caller's.
    m_writeMode = 0;
    return 1;
}

void GNTUIDriver::setWriteMode(int mode) { m_writeMode = mode == 1 && m_writeHandle != nullptr ? 1 : 0; }

int GNTUIDriver::probeWriteAccess()
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return 0;
    const RWWString name(u"RegWriteTest");
    if (factory->setDWordData(this, name, 1) == 1) return 1;
    // An open write handle ends the probe with 0 rather than being replaced.
    if (m_writeHandle != nullptr || openPrinterForWrite() != 1) return 0;
    // The mode must be on before the second attempt, because the handle in use is chosen by
    // printerHandle().
    setWriteMode(1);
    if (factory->setDWordData(this, name, 1) == 1) return 1;
    // Both attempts failed, so the handle opened for the probe is given up and the caller's handle
    // is in use again.
    closePrinter();
    return 0;
}

int GNTUIDriver::storePrinterDevMode()
{
    GNTDevMode* devmode = devMode();
    const HANDLE printer = printerHandle();
    if (devmode == nullptr || devmode->image() == nullptr || printer == nullptr) return 0;
    auto info = SpoolerQueries::printerInfo(printer);
    if (!info) return 0;
    // The image is only lent to the structure for the SetPrinterW call; it stays part of the
    // DEVMODE object.
    info.get()->pDevMode = reinterpret_cast<DEVMODEW*>(devmode->image());
    // A null descriptor at level 2 tells SetPrinterW to leave the printer's security as it is, so
    // storing a DEVMODE does not also try to rewrite permissions.
    info.get()->pSecurityDescriptor = nullptr;
    // Clears an error left by earlier calls, so that a code read after a failure comes from
    // SetPrinterW.
    SetLastError(ERROR_SUCCESS);
    return SetPrinterW(printer, 2, info.bytes(), 0) ? 1 : 0;
}

void GNTUIDriver::invalidate(const GServerKey* key)
{
    GUIDriver::invalidate(key);
    // A write handle belongs to the printer the object served before.
    closePrinter();
    // A key of another type, or null, leaves the handle and the three names unchanged; the write
    // handle is closed and the flags are refreshed all the same.
    if (const auto* printer = dynamic_cast<const GPrinterKey*>(key)) {
        m_printerHandle = printer->handle();
        setPrinterName(printer->printerName());
        setDriverName(printer->driverName());
        setPortName(printer->portName());
    }
    refreshApplicationFlags();
}

GServerKey* GNTUIDriver::key() { return new GPrinterKey(m_printerHandle, printerName(), driverName(), portName()); }

uint16_t GNTUIDriver::queryDeviceConfiguration()
{
    const uint16_t answer = GDriver::queryDeviceConfiguration();
    // A non-zero engine result goes straight back to the caller. The plug-ins are consulted after
    // a zero result, and one that converts something turns it into 1.
    if (answer != 0) return answer;
    // The configuration pass has a context of its own: no sheet, no pages,
    // no request. The names live for the call.
    std::u16string driver = driverName().str(), printer = printerName().str(), port = portName().str();
    GOSFactory* factory = GOSFactory::instance();
    UI_PLUGIN_CONTEXT context {};
    context.cbSize = sizeof(UI_PLUGIN_CONTEXT);
    context.pUIDriver = this;
    // Creates the working settings when there are none, so the plug-ins have a tree to write into.
    context.pSettings = ensureSettings();
    context.pDeviceModel = deviceModel();
    context.hDriverModule = reinterpret_cast<HMODULE>(
        static_cast<uintptr_t>(static_cast<uint32_t>(factory != nullptr ? factory->value() : 0)));
    context.pDriverName = driver.data();
    context.pPrinterName = printer.data();
    context.pPortName = port.data();
    GUIPlugInList plugIns;
    const uint16_t converted = plugIns.configToSettings(&context);
    return converted != 0 ? 1 : answer;
}

namespace {

constexpr int16_t kLargestMedia = 17384;
constexpr int16_t kSmallestMedia = 17385;
constexpr int32_t kHelpFilesIndex = 0x5048;
// The 2-byte tag plus three name fields: 2 + 3 * 512 = 1538.
constexpr int32_t kHelpFilesSize = 1538;
constexpr uint16_t kHelpFilesTag = 0x5049;
constexpr size_t kHelpNameField = 512;
constexpr size_t kBinNameChars = 24;
constexpr size_t kPaperNameChars = 64;
// The longest medium name a printer form takes from the resource library.
constexpr int kMediaNameChars = 256;
constexpr LONG kMicrometresPerInch = 25400;
// dmOrientation of a portrait page.
constexpr int32_t kPortrait = 1;

// A 16-bit DEVMODE field of the query's image.
int32_t imageWord(const GNTDevMode* devmode, size_t at)
{
    // A present field comes back zero-extended, from 0 to 65535, so -1 can only mean that there is
    // no DEVMODE object.
    if (devmode == nullptr) return -1;
    return DevModeLayout::getU16(devmode->image(), at);
}

// Copies at most `chars` characters of the text into a field of that many
// characters; a text that fills the field gets no terminator.
void putField(char16_t* field, size_t chars, const std::u16string& text)
{
    const size_t n = std::min(chars, text.size());
    std::copy_n(text.data(), n, field);
    // Zeroing the whole tail keeps old contents of the caller's buffer out of the answer. An empty
    // text therefore clears the field.
    if (n < chars) std::fill(field + n, field + chars, u'\0');
}

// A resource library loaded as data for one query.
class ResourceLibrary {
public:
    // Loading as a data file gives access to strings without running the library's code. A failed
    // load leaves a null module, which users of the class test before reading.
    explicit ResourceLibrary(const RWWString& path)
        : m_module(LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    { }
    ~ResourceLibrary()
    {
        if (m_module) FreeLibrary(m_module);
    }
    // A copy would free the same module twice.
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;
    HMODULE module() const { return m_module; }

private:
    HMODULE m_module;
};

// State of one tray walk. A null `numbers` or `names` means that array is not wanted; `index`
// still advances, so a walk without outputs gives the count.
struct InputWalk {
    uint16_t* numbers = nullptr;
    char16_t* names = nullptr;
    HMODULE library = nullptr;
    uint32_t index = 0;
};

int visitInput(GTray* tray, GResourceMapping* mapping, uint32_t*, void* user, int32_t*)
{
    auto& walk = *static_cast<InputWalk*>(user);
    // A tray without a mapping is written as 0 rather than skipped, which keeps the numbers
    // aligned with the names.
    if (walk.numbers != nullptr) walk.numbers[walk.index] = mapping != nullptr ? mapping->systemID() : 0;
    if (walk.names != nullptr) {
        // The tray's own display string comes first; the mapping's string resource is used when
        // that one is empty.
        GDisplayStringLoader loader(walk.library, tray != nullptr ? &tray->displayString() : nullptr);
        std::u16string name = loader.text().str();
        if (name.empty() && mapping != nullptr) {
            RWWString loaded;
            // The resource name is cut to 23 characters, which leaves room for a terminator in the
            // 24-character field. A display string is not cut here, so one of 24 characters or
            // more fills its field without a terminator.
            if (loader.loadFromModule(walk.library, static_cast<uint16_t>(mapping->resourceID()), loaded) > 0)
                name = loaded.str().substr(0, kBinNameChars - 1);
        }
        // Fields have a fixed stride of 24 characters: the tray at index 2 starts at character 48.
        putField(walk.names + walk.index * kBinNameChars, kBinNameChars, name);
    }
    ++walk.index;
    return 1;
}

}  // namespace

int32_t GNTUIDriver::deviceCapabilities(HANDLE, const char16_t*, int16_t index, void* output, const DEVMODEW* devmode)
{
    // The operations below read devMode(), so it has to be loaded before the dispatch. The cases
    // leave their result in `answer` instead of returning, so that the drop after the switch is
    // reached.
    if (loadSettings(devmode) == 0 || devMode() == nullptr) return -1;
    int32_t answer = -1;
    switch (index) {
    case DC_FIELDS:
        answer = fields();
        break;
    case DC_PAPERS:
        answer = papers(output);
        break;
    case DC_PAPERSIZE:
        answer = paperSizes(output);
        break;
    case DC_MINEXTENT:
        answer = minExtent();
        break;
    case DC_MAXEXTENT:
        answer = maxExtent();
        break;
    case DC_BINS:
        answer = bins(output);
        break;
    case DC_DUPLEX:
        answer = duplex();
        break;
    case DC_SIZE:
        answer = publicSize();
        break;
    case DC_EXTRA:
        answer = extraSize();
        break;
    case DC_VERSION:
        answer = specVersion();
        break;
    case DC_DRIVER:
        answer = driverVersion();
        break;
    case DC_BINNAMES:
        answer = binNames(output);
        break;
    case DC_ENUMRESOLUTIONS:
        answer = enumResolutions(output);
        break;
    case DC_FILEDEPENDENCIES:
        answer = fileDependencies(output);
        break;
    case DC_TRUETYPE:
        answer = trueType();
        break;
    case DC_PAPERNAMES:
        answer = paperNames(output);
        break;
    case DC_ORIENTATION:
        answer = orientation();
        break;
    case DC_COPIES:
        answer = copies();
        break;
    case DC_COLLATE:
        answer = collate();
        break;
    case kHelpFilesIndex:
        answer = helpFiles(output);
        break;
    default:
        answer = otherCapability(index, output);
        break;
    }
    dropDevMode();
    return answer;
}

int32_t GNTUIDriver::fields()
{
    // The 32-bit field mask is put together from two 16-bit reads, low half first: 0x1234 and
    // 0x0001 give 0x00011234.
    return static_cast<int32_t>(
        imageWord(devMode(), DevModeLayout::kFields) | imageWord(devMode(), DevModeLayout::kFields + 2) << 16);
}

int32_t GNTUIDriver::publicSize() { return imageWord(devMode(), DevModeLayout::kSize); }

int32_t GNTUIDriver::extraSize()
{
    // With this flag set the driver reports no private part, so a caller adding DC_EXTRA to
    // DC_SIZE arrives at the public size alone.
    return (applicationFlags() & ApplicationFlag::kPublicPartOnly) != 0
        ? 0
        : imageWord(devMode(), DevModeLayout::kDriverExtraAt);
}

int32_t GNTUIDriver::specVersion() { return imageWord(devMode(), DevModeLayout::kSpecVersionAt); }

int32_t GNTUIDriver::driverVersion() { return imageWord(devMode(), DevModeLayout::kDriverVersionAt); }

int32_t GNTUIDriver::trueType() { return 0; }

int32_t GNTUIDriver::otherCapability(int16_t, void*) { return -1; }

int32_t GNTUIDriver::fileDependencies(void* output)
{
    // The output is a list of strings; a single terminator makes it an empty one, matching the
    // count of 0.
    if (output != nullptr) *static_cast<char16_t*>(output) = u'\0';
    return 0;
}

int32_t GNTUIDriver::copies()
{
    const GRangeAttribute* range = SettingsTree::copiesRange(configuration());
    return range != nullptr ? range->maximum() : -1;
}

int32_t GNTUIDriver::duplex()
{
    const GRangeAttribute* range = DevModeSettings::range(configuration(), eAttr_DuplexRange);
    if (range == nullptr) return -1;
    const auto holds = [&](int16_t v) { return range->minimum() <= v && v <= range->maximum(); };
    // Any range that includes 1 or 2 counts as duplex support: 0 to 1 answers 1, while 0 to 0
    // answers 0. A missing range was answered with -1 above.
    return holds(2) || holds(1) ? 1 : 0;
}

int32_t GNTUIDriver::collate()
{
    // The printer's stored options, else the model's until the printer first
    // stores its own.
    const std::unique_ptr<GAttributeComposite> stored(readStoredObject(eAttr_PrinterOptions));
    std::optional<int16_t> value = SettingsTree::collationAvailable(stored.get());
    if (!value) value = SettingsTree::collationAvailable(SettingEntry(configuration(), eAttr_DefaultSettings));
    if (!value) return -1;
    // Values other than 1 count as unavailable. The -1 above is kept for the case where neither
    // source has the option.
    return *value == 1 ? 1 : 0;
}

int32_t GNTUIDriver::orientation()
{
    int16_t angle = 0;
    if (devMode() == nullptr || !DevModeSettings::value(devMode()->settings(), eAttr_Orientation, angle)) return 0;
    // The query asks how far landscape is turned from portrait. The two upper angles report 270
    // and the rest 90, so 180 gives 270 and 0 gives 90. Without an orientation setting the answer
    // is 0.
    return angle == 180 || angle == 270 ? 270 : 90;
}

int32_t GNTUIDriver::extent(int16_t mediaCode)
{
    GMediaPool* pool = currentMediaPool();
    const int16_t x = devMode() != nullptr ? devMode()->xResolution() : 0;
    const int16_t y = devMode() != nullptr ? devMode()->yResolution() : 0;
    // Both resolutions must be positive, since they select the medium and then serve as divisors.
    const GMedia* media = pool != nullptr && x > 0 && y > 0 ? pool->findMedia(mediaCode, 0, x, y) : nullptr;
    if (media == nullptr) return -1;
    // Converts dots to tenths of a millimetre, 254 to the inch: 5100 dots at 600 per inch give
    // 2159, and 6600 give 2794. Packed below with the width in the low word, that is 0x0AEA086F.
    const int width = MulDiv(media->paperSize().x(), 254, x);
    const int height = MulDiv(media->paperSize().y(), 254, y);
    // MulDiv reports overflow as -1. That case answers 0, unlike a medium that is not found, which
    // answers -1.
    if (width == -1 || height == -1) return 0;
    return static_cast<int32_t>(
        static_cast<uint16_t>(width) | static_cast<uint32_t>(static_cast<uint16_t>(height)) << 16);
}

int32_t GNTUIDriver::minExtent() { return extent(kSmallestMedia); }

int32_t GNTUIDriver::maxExtent() { return extent(kLargestMedia); }

int32_t GNTUIDriver::helpFiles(void* output)
{
    if (output != nullptr) {
        auto* bytes = static_cast<uint8_t*>(output);
        // Clearing the whole block first also supplies the terminators: each copy below writes at
        // most 511 of a field's 512 bytes.
        std::memset(bytes, 0, kHelpFilesSize);
        // The tag is stored low byte first, as 0x49 and then 0x50.
        bytes[0] = static_cast<uint8_t>(kHelpFilesTag & 0xFF);
        bytes[1] = static_cast<uint8_t>(kHelpFilesTag >> 8);
        const char* const names[] = {"KVGDI6", "syshnts.hlp", "hints_system"};
        for (size_t i = 0; i < 3; ++i)
            std::strncpy(reinterpret_cast<char*>(bytes + 2 + i * kHelpNameField), names[i], kHelpNameField - 1);
    }
    return kHelpFilesSize;
}

int32_t GNTUIDriver::enumResolutions(void* output)
{
    GConfiguration* config = configuration();
    const MPersistentObject* modes = config != nullptr ? config->findByKey(eAttr_ResolutionModes) : nullptr;
    if (modes == nullptr) return -1;
    auto* pairs = static_cast<int32_t*>(output);
    int32_t count = 0, lastX = 0, lastY = 0;
    bool refused = false;
    DevModeSettings::forEachChild(modes, [&](MPersistentObject* mode) {
        int16_t x = 0, y = 0, lookup = 0;
        // A mode with a lookup value uses it for both axes; otherwise x and y are read separately,
        // and a value that is absent stays 0.
        if (DevModeSettings::value(mode, eAttr_ResolutionLookup, lookup)) {
            if (applicationFlags() & ApplicationFlag::kNoLookupResolutions) {
                // Under this flag a single lookup mode makes the whole query fail: the walk stops
                // and -1 is returned, even if pairs were already written.
                refused = true;
                return false;
            }
            x = y = lookup;
        } else {
            DevModeSettings::value(mode, eAttr_XResolution, x);
            DevModeSettings::value(mode, eAttr_YResolution, y);
        }
        // Drops a mode equal to the one just reported, so 600x600, 600x600, 1200x1200 gives two
        // pairs. Only neighbours are compared, so a repeat further along is reported again. As the
        // last pair starts at 0, 0, a leading mode without values is dropped too.
        if (x == lastX && y == lastY) return true;
        if (pairs != nullptr) {
            pairs[2 * count] = x;
            pairs[2 * count + 1] = y;
        }
        lastX = x;
        lastY = y;
        ++count;
        return true;
    });
    return refused ? -1 : count;
}

int32_t GNTUIDriver::bins(void* output)
{
    // The working settings must be in place first, because the form-to-tray database is looked up
    // in them.
    setSettings(currentSettings());
    const GFormToTrayDatabase* database = formToTrayDatabase(settings());
    // With custom form-to-tray assignments the form decides the tray, so one "form source" bin
    // replaces the list. binNames makes the same test; the two have to agree, or a caller would
    // pair numbers with the wrong names.
    if (database != nullptr && database->hasCustomAssignments() == 1) {
        if (output != nullptr) *static_cast<uint16_t*>(output) = DMBIN_FORMSOURCE;
        return 1;
    }
    reconcileSettings(nullptr);
    InputWalk walk;
    walk.numbers = static_cast<uint16_t*>(output);
    uint32_t counter = 0;
    // A failed enumeration is an error only if it visited nothing and counted nothing; otherwise
    // the trays reached so far are the answer.
    if (enumerateInputs(&visitInput, &walk, 1, &counter) != 1 && walk.index == 0 && counter == 0) return -1;
    return static_cast<int32_t>(walk.index);
}

int32_t GNTUIDriver::binNames(void* output)
{
    ResourceLibrary library(resourceLibraryPath());
    if (library.module() == nullptr) return -1;
    setSettings(currentSettings());
    const GFormToTrayDatabase* database = formToTrayDatabase(settings());
    if (database != nullptr && database->hasCustomAssignments() == 1) {
        // The name that goes with the single DMBIN_FORMSOURCE entry reported by bins.
        if (output != nullptr) putField(static_cast<char16_t*>(output), kBinNameChars, u"Form Select");
        return 1;
    }
    // Done before the walk as in bins, so both queries enumerate from settings prepared in the
    // same way.
    reconcileSettings(nullptr);
    InputWalk walk;
    walk.names = static_cast<char16_t*>(output);
    walk.library = library.module();
    uint32_t counter = 0;
    if (enumerateInputs(&visitInput, &walk, 1, &counter) != 1 && walk.index == 0 && counter == 0) return -1;
    return static_cast<int32_t>(walk.index);
}

int32_t GNTUIDriver::paperNames(void* output)
{
    return enumeratePapers(static_cast<char16_t*>(output), nullptr, nullptr);
}

int32_t GNTUIDriver::papers(void* output) { return enumeratePapers(nullptr, static_cast<uint16_t*>(output), nullptr); }

int32_t GNTUIDriver::paperSizes(void* output) { return enumeratePapers(nullptr, nullptr, static_cast<POINT*>(output)); }

// The one walk behind paperNames, papers and paperSizes. Each passes a single array and leaves the
// others null, and the shared filter makes entry n of all three the same form.
int32_t GNTUIDriver::enumeratePapers(char16_t* names, uint16_t* numbers, POINT* sizes)
{
    if (devMode() == nullptr) return -1;
    const int16_t x = devMode()->xResolution(), y = devMode()->yResolution();
    const int16_t rotation = imageWord(devMode(), DevModeLayout::kOrientation) == kPortrait ? 0 : 90;
    const Forms list = formsList();
    if (list.count == 0) return -1;
    // Stays 0 when the configuration lacks the setting, so strict matching is the default: `check`
    // is the inverse of this value.
    int16_t relaxed = 0;
    (void)DevModeSettings::value(configuration(), eAttr_RelaxedFormMatching, relaxed);
    const int check = relaxed != 0 ? 0 : 1;
    // The stored installed options are read once for the whole list.
    const std::unique_ptr<GAttributeComposite> options(readStoredObject(eAttr_PrinterOptions));
    // Looked up in `options`, which is therefore kept alive until the loop is done.
    const auto* assignments = formToTrayDatabase(options.get());
    int32_t offered = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        // A refused form takes no slot, so the outputs are packed by `offered` and not by `i`.
        if (isFormOffered(list, i, x, y, rotation, check, assignments) != 1) continue;
        if (names != nullptr)
            putField(names + offered * kPaperNameChars, kPaperNameChars,
                list[i].pName ? std::u16string(list[i].pName) : u"");
        // The number is the form's position in the spooler's full list, counted from 1. If forms 0
        // and 2 are offered, the array holds 1 and 3.
        if (numbers != nullptr) numbers[offered] = static_cast<uint16_t>(i + 1);
        // Form sizes are in thousandths of a millimetre and the answer is in tenths: 210000
        // becomes 2100.
        if (sizes != nullptr) sizes[offered] = POINT {list[i].Size.cx / 100, list[i].Size.cy / 100};
        ++offered;
    }
    return offered > 0 ? offered : -1;
}

int GNTUIDriver::installForms()
{
    // A settings object for the call when none is held: its resolution and
    // orientation choose the media.
    const bool ownSettings = devMode() == nullptr;
    if (ownSettings && loadSettingsFrom(printerHandle()) != 1) {
        dropDevMode();
        return 0;
    }
    int16_t x = 0, y = 0, rotation = 0;
    (void)devModeGeometry(x, y, rotation);
    Forms forms = formsList();
    int added = 0;

    // A form to be installed, with its size in micrometres, the unit of the spooler's form sizes.
    // Candidates from both sources are gathered first and installed in one loop, pool media before
    // custom sizes.
    struct Medium {
        std::u16string name;
        LONG cx, cy;
    };
    std::vector<Medium> media;
    // Without the library the pool media have no names and are left out; the custom sizes below
    // are still handled.
    if (ResourceLibrary library(resourceLibraryPath()); library.module() != nullptr) {
        // The callback captures nothing and gets its state through the `user` pointer, so what it
        // needs is bundled here.
        struct Walk {
            HMODULE library;
            std::vector<Medium>* media;
        } walk {library.module(), &media};
        const uint16_t resolution[2] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
        uint32_t counter = 0;
        (void)enumerateMedia(
            [](GMedia* medium, GResourceMapping* mapping, uint32_t*, void* user, int32_t*) {
                auto& walk = *static_cast<Walk*>(user);
                // The special media stand for size limits, not paper.
                if (medium == nullptr || mapping == nullptr || mapping->systemID() != 0 ||
                    medium->mediaCode() == kLargestMedia || medium->mediaCode() == kSmallestMedia)
                    return 1;
                char16_t name[kMediaNameChars] = {};
                // A medium whose name is missing from the library gets no form.
                if (LoadStringW(walk.library, mapping->resourceID(), name, kMediaNameChars) <= 0) return 1;
                const bool crossed = medium->rotation() == 90 || medium->rotation() == 270;
                // Each side is converted with the resolution of its own axis before any swap,
                // because the two may differ.
                const LONG width = MulDiv(medium->paperSize().x(), kMicrometresPerInch, medium->xResolution());
                const LONG height = MulDiv(medium->paperSize().y(), kMicrometresPerInch, medium->yResolution());
                // A medium turned by 90 or 270 has its sides exchanged back: 6600 x 5100 dots at
                // 600 per inch are 279400 x 215900 micrometres and are stored as 215900 x 279400.
                walk.media->push_back({name, crossed ? height : width, crossed ? width : height});
                return 1;
            },
            &walk, rotation, resolution, 1, 0, &counter);
    }
    GConfiguration* config = configuration();
    DevModeSettings::forEachChild(
        DevModeSettings::child(DevModeSettings::child(config, eAttr_DefaultSettings), eAttr_CustomMediaSizes),
        [&](MPersistentObject* child) {
            const auto* size = dynamic_cast<const GCustomMediaSize*>(child);
            RWWString name;
            // An entry of another type, or one whose name does not convert, is passed over;
            // returning true goes on to the next child.
            if (size == nullptr || NarrowToWide(size->name(), name) != 1) return true;
            const GCustomMediaSize::Size micrometres = size->sizeIn(GCustomMediaSize::eUnit_Micrometre);
            media.push_back({name.str(), static_cast<LONG>(micrometres.width), static_cast<LONG>(micrometres.height)});
            return true;
        });

    for (const Medium& medium : media) {
        if (hasUserFormOfSize(forms, medium.cx, medium.cy)) continue;
        // A failure on one form leaves the others to be tried.
        if (putForm(RWWString(medium.name), medium.cx, medium.cy, FORM_PRINTER, 0) != 1) continue;
        added = 1;
        // Reading the list again lets the size test see the form just added, so a later candidate
        // of the same size is skipped instead of being installed twice.
        forms = formsList();
    }
    if (ownSettings) dropDevMode();
    return added;
}
