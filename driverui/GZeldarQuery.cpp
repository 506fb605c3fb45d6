/*
 * Fills a configuration's attributes with what the agent reports about a printer, using the
 * printer's data as the mailbox. Handlers run in two passes: pass 0 overwrites the values with
 * placeholders, then the agent is asked through the provider, and pass 1 reads the values back
 * into the attributes. What is still a placeholder in pass 1 was not answered. dispatch chooses
 * the handler by an attribute's key and class, and onModel spreads both passes over its children.
 * The configuration and flag are members only so that handlers can reach them during run or
 * readAnswers.
 */
#include "driverui/GZeldarQuery.h"

#include "driverui/GZeldarProvider.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/driver/GDriver.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/StringConversion.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

namespace {

// The largest printer-data value read back.
constexpr DWORD kZeldarLargestValue = 65536;

using Handler = uint16_t (GZeldarQuery::*)(GAttribute*, int);

// The class is matched as well as the key because the handlers cast their attribute with
// static_cast. A new row must name the class its handler casts to.
struct HandlerRow {
    int32_t key;
    RWClassID classID;
    Handler handler;
};

// Searched in order for the first row whose key and class both match.
constexpr std::array<HandlerRow, 9> kZeldarHandlers {{
    {eAttr_ModelInfo, ClassID::GAttributeComposite, &GZeldarQuery::onModel},
    {eAttr_AvailableMemory, ClassID::GRangeAttribute, &GZeldarQuery::onHostMemory},
    {eAttr_DuplexUnit, ClassID::GValueAttribute, &GZeldarQuery::onDuplexPath},
    {eAttr_PrinterMemory, ClassID::GValueAttribute, &GZeldarQuery::onPrinterMemory},
    {eAttr_MopyMode, ClassID::GValueAttribute, &GZeldarQuery::onCopyHandling},
    {eAttr_PaperHandlingDevices, ClassID::GAttributeComposite, &GZeldarQuery::onPaperHandling},
    {eAttr_MediaNames, ClassID::GAttributeComposite, &GZeldarQuery::onMediaNames},
    {eAttr_DiskStorage, ClassID::GValueAttribute, &GZeldarQuery::onDisks},
    {eAttr_HeldJobEnable, ClassID::GValueAttribute, &GZeldarQuery::onHeldJobs},
}};

std::u16string numbered(const char* pattern, int number)
{
    std::string name = pattern;
    // The pattern must contain %d, or replace throws for a position past the end. "PHD%d-MODEL"
    // with 2 gives "PHD2-MODEL".
    name.replace(name.find("%d"), 2, std::to_string(number));
    return kv::platform::utf8ToUtf16(name);
}

std::string zeldarLower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values that plain
    // char can give beyond ASCII.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

RWCString zeldarNarrow(const std::u16string& text)
{
    RWCString narrow;
    // Text that can't be converted becomes an empty string, so callers can't tell it from an empty
    // answer.
    if (WideToNarrow(RWWString(text), narrow) != 1) return RWCString();
    return narrow;
}

// The children of an attribute that is a composite, or of a device's
// selected entry.
template <class Visit>
void zeldarEach(const MPersistentObject* parent, Visit visit)
{
    // A null parent is simply visited zero times, so results of findByKey may be passed in
    // unchecked.
    std::unique_ptr<MIterator> it(parent ? parent->newIterator() : nullptr);
    while (it && ++*it)
        visit(it->key());
}

}  // namespace

GZeldarQuery::GZeldarQuery(
    GZeldarProvider* provider, const RWCString& registeredName, GDriver* driver, const RWWString& name)
    : GDeviceQuery(provider, driver, name), m_registeredName(registeredName)
{
    // The driver's printer; a query made without a driver asks the printer
    // of that name.
    m_printerName = driver ? driver->printerName() : name;
    // A copy, because OpenPrinterW takes the name as writable text.
    std::u16string printerName = m_printerName.str();
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ALL_ACCESS};
    // Full access is asked for because the query writes printer data as well as reading it. If the
    // printer can't be opened, the query still exists: with a null handle the writers answer 0 and
    // the readers answer nothing.
    if (printerName.empty() || !OpenPrinterW(printerName.data(), &m_printer, &access)) m_printer = nullptr;
    (void)prepare();
}

GZeldarQuery::~GZeldarQuery()
{
    if (m_printer) ClosePrinter(m_printer);
}

// Tells whether prepare found a model name in the printer's data when the query was made, not
// whether the agent is running now.
int GZeldarQuery::isAvailable() const { return m_modelName.length() > 0 ? 1 : 0; }

uint16_t GZeldarQuery::query(MPersistentObject* target, uint32_t flags) { return run(target, flags); }

int GZeldarQuery::prepare()
{
    // Both writes are tried whatever the first answers, and the result speaks for the writes
    // alone. The model name read below is the one left from an earlier update; it must be taken
    // here because pass 0 blanks it.
    const int named = writeText(u"RegistryAgentName", u"KVZELDAR");
    const int cleared = writeNumber(u"KvrdbUpdateRequest", 0);
    if (const auto model = readText(u"MODEL_NAME")) m_modelName = zeldarNarrow(*model);
    return named && cleared ? 1 : 0;
}

int GZeldarQuery::requestUpdate()
{
    auto* provider = static_cast<GZeldarProvider*>(this->provider());
    // The order counts: the flag must be in the printer's data before the agent is told to update,
    // and it is told to publish only after it accepted the update. The first failure ends the
    // chain and the flag goes back to 0. The cast relies on queries being made with a
    // GZeldarProvider only.
    if (writeNumber(u"KvrdbUpdateRequest", 1) && provider && provider->askUpdate() && provider->askRead()) return 1;
    (void)writeNumber(u"KvrdbUpdateRequest", 0);
    return 0;
}

uint16_t GZeldarQuery::run(MPersistentObject* configuration, uint32_t flag)
{
    m_configuration = configuration;
    m_flag = flag;
    auto* model = configuration ? dynamic_cast<GAttribute*>(configuration->findByKey(eAttr_ModelInfo)) : nullptr;
    // Without a model attribute in the configuration nothing is written and the agent isn't asked.
    uint16_t status = kFailed;
    if (model != nullptr) {
        status = dispatch(model, 0);
        // Any other answer means a placeholder could not be written. An old value could then pass
        // for a new answer, so the agent isn't asked and that status is returned.
        if (status == kDone || status == kNoHandler) {
            // Stands unless the update succeeds, in which case the second pass decides.
            status = kNoAgent;
            if (requestUpdate()) status = dispatch(model, 1);
        }
    }
    // The configuration is the caller's, so no pointer to it is kept past the call.
    m_configuration = nullptr;
    return status;
}

uint16_t GZeldarQuery::readAnswers(MPersistentObject* configuration, uint32_t flag)
{
    m_configuration = configuration;
    m_flag = flag;
    auto* model = configuration ? dynamic_cast<GAttribute*>(configuration->findByKey(eAttr_ModelInfo)) : nullptr;
    // Pass 1 alone, for answers already in the printer's data: no placeholders are written and the
    // agent isn't asked.
    const uint16_t status = model ? dispatch(model, 1) : kFailed;
    m_configuration = nullptr;
    return status;
}

uint16_t GZeldarQuery::dispatch(GAttribute* attribute, int pass)
{
    if (attribute == nullptr) return kNoHandler;
    // An attribute with the right key but another class finds no row: a range attribute under
    // eAttr_DuplexUnit answers kNoHandler and is left alone.
    for (const HandlerRow& row : kZeldarHandlers)
        if (row.key == attribute->key() && row.classID == attribute->isA())
            return (this->*row.handler)(attribute, pass);
    return kNoHandler;
}

uint16_t GZeldarQuery::children(GAttributeComposite& composite, int pass)
{
    // Every child is dispatched, whatever earlier ones answered. The last real failure wins, and
    // kNoHandler counts only while there is none: done, no handler, failed, no handler gives
    // kFailed, while done, no handler, done gives kNoHandler. An empty composite is kDone.
    uint16_t result = kDone;
    bool otherSeen = false;
    // A copy of the list: a handler may change its own attribute's children.
    std::vector<GAttribute*> list;
    for (uint32_t i = 0; i < composite.entries(); ++i)
        list.push_back(composite.childAt(i));
    for (GAttribute* child : list) {
        const uint16_t answer = dispatch(child, pass);
        if (answer == kDone) continue;
        if (answer == kNoHandler) {
            if (!otherSeen) result = kNoHandler;
        } else {
            result = answer;
            otherSeen = true;
        }
    }
    return result;
}

uint16_t GZeldarQuery::onModel(GAttribute* attribute, int pass)
{
    auto& composite = static_cast<GAttributeComposite&>(*attribute);
    if (pass == 0) {
        // Blanked first so that pass 1 can't take an earlier model name for a new answer. The
        // children get their pass even when this write fails; the failure is reported afterwards.
        const int written = writeText(u"MODEL_NAME", u"");
        const uint16_t answer = children(composite, pass);
        if (!written) return kFailed;
        // Having children without a handler is normal for a model, so it doesn't count against the
        // pass.
        return answer == kNoHandler ? kDone : answer;
    }
    uint16_t result = kFailed;
    const auto model = readText(u"MODEL_NAME");
    if (model && !model->empty()) {
        const RWCString name = zeldarNarrow(*model);
        // Flag 0 accepts whatever model is reported. Any other flag demands that the name be among
        // the configuration's eAttr_AgentModelNames; a configuration without that list then
        // accepts none.
        bool listed = m_flag == 0;
        if (!listed && m_configuration != nullptr) {
            zeldarEach(m_configuration->findByKey(eAttr_AgentModelNames), [&](MPersistentObject* child) {
                if (const auto* text = dynamic_cast<const GStringAttribute*>(child); text && text->value() == name)
                    listed = true;
            });
        }
        if (!listed) {
            // The children are not dispatched, so answers of a printer the configuration doesn't
            // know change none of their attributes.
            result = kUnknownModel;
        } else {
            if (auto* held = dynamic_cast<GStringAttribute*>(composite.findByKey(eAttr_ModelName)))
                held->setValue(name);
            result = children(composite, pass);
            if (result == kNoHandler) result = kDone;
        }
    }
    // Set on every way through pass 1, a missing model name included: 2 when all went well,
    // otherwise 1.
    if (auto* queries = dynamic_cast<GValueAttribute*>(composite.findByKey(eAttr_DeviceQueriesAvailable)))
        queries->setValue(result == kDone ? 2 : 1);
    return result;
}

uint16_t GZeldarQuery::onHostMemory(GAttribute* attribute, int pass)
{
    auto& value = static_cast<GRangeAttribute&>(*attribute);
    // The comma drops the write's result: a failed placeholder doesn't fail the pass, here and in
    // the other handlers of a single number.
    if (pass == 0) return writeNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY", kNoAnswer), kDone;
    const auto bytes = readNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY");
    if (bytes && *bytes != kNoAnswer) {
        // Whole units, the remainder dropped: 67108864 bytes give 6399. Clamping in 64 bits comes
        // before the cast, so a large answer ends at the attribute's maximum and doesn't wrap in
        // 16 bits. A missing answer leaves the attribute alone and is still kDone.
        const uint32_t units = *bytes / 10486;
        value.setValue(static_cast<int16_t>(std::clamp<int64_t>(units, value.minimum(), value.maximum())));
    }
    return kDone;
}

uint16_t GZeldarQuery::onDuplexPath(GAttribute* attribute, int pass)
{
    if (pass == 0) return writeNumber(u"prtMediaPathType2", kNoAnswer), kDone;
    const auto answer = readNumber(u"prtMediaPathType2");
    if (!answer) return kFailed;
    // The number itself doesn't matter: one that replaced the placeholder means 1, an untouched
    // placeholder 0. Only a value that can't be read fails, and then the attribute keeps its
    // setting.
    static_cast<GValueAttribute&>(*attribute).setValue(*answer != kNoAnswer ? 1 : 0);
    return kDone;
}

uint16_t GZeldarQuery::onPrinterMemory(GAttribute* attribute, int pass)
{
    if (pass == 0) return writeNumber(u"hrMemorySize", kNoAnswer), kDone;
    const auto kilobytes = readNumber(u"hrMemorySize");
    if (!kilobytes) return kFailed;
    // An untouched placeholder keeps the configured memory. Otherwise the shift divides by 1024
    // and rounds down: 65536 becomes 64, and 1023 becomes 0.
    if (*kilobytes != kNoAnswer)
        static_cast<GValueAttribute&>(*attribute).setValue(static_cast<int16_t>(*kilobytes >> 10));
    return kDone;
}

uint16_t GZeldarQuery::onCopyHandling(GAttribute* attribute, int pass)
{
    if (pass == 0) return writeNumber(u"MOPY_MODE", kNoAnswer), kDone;
    const auto mode = readNumber(u"MOPY_MODE");
    if (!mode) return kFailed;
    // Modes 3, 4 and 5 switch the attribute on; every other number switches it off.
    static_cast<GValueAttribute&>(*attribute).setValue(*mode >= 3 && *mode <= 5 ? 1 : 0);
    return kDone;
}

uint16_t GZeldarQuery::onDisks(GAttribute* attribute, int pass)
{
    // The numbers to ask for come from the configuration. Without that range attribute the loops
    // don't run, and pass 1 sets the count to 0.
    const auto [first, last] = range(eAttr_DiskStorageItem);
    if (pass == 0) {
        uint16_t result = kDone;
        for (int d = first; d <= last; ++d)
            if (!writeNumber(numbered("hrDiskStorageMedia%d", d), kNoAnswer)) result = kFailed;
        return result;
    }
    int16_t disks = 0;
    // Counts the entries that read exactly 3; an unreadable one compares unequal and is skipped.
    // Answers 3, 2, 3 give 2 disks.
    for (int d = first; d <= last; ++d)
        if (readNumber(numbered("hrDiskStorageMedia%d", d)) == 3u) ++disks;
    static_cast<GValueAttribute&>(*attribute).setValue(disks);
    return kDone;
}

uint16_t GZeldarQuery::onHeldJobs(GAttribute* attribute, int pass)
{
    if (pass == 0) return writeNumber(u"HELD-JOB-ENABLE", kNoAnswer), kDone;
    const auto answer = readNumber(u"HELD-JOB-ENABLE");
    // The answers are one higher than the attribute's values: 1 becomes 0 and 2 becomes 1.
    // Anything else, a missing value included, leaves the attribute as it was.
    if (answer == 1u) static_cast<GValueAttribute&>(*attribute).setValue(0);
    if (answer == 2u) static_cast<GValueAttribute&>(*attribute).setValue(1);
    return kDone;
}

uint16_t GZeldarQuery::onMediaNames(GAttribute* attribute, int pass)
{
    auto& composite = static_cast<GAttributeComposite&>(*attribute);
    const auto [first, last] = range(eAttr_MediaNameEntry);
    if (pass == 0) {
        uint16_t result = kDone;
        // One failed write marks the pass as failed, but the remaining names are still blanked.
        for (int m = first; m <= last; ++m)
            if (!writeText(numbered("MEDIA%d-NAME", m), u"")) result = kFailed;
        return result;
    }
    // The reported names replace the old list entirely, so when no name can be read the list ends
    // up empty.
    composite.clear();
    for (int m = first; m <= last; ++m) {
        const auto name = readText(numbered("MEDIA%d-NAME", m));
        // Blank names are left out and the gap closes: answers for 1 and 3 alone make a list of
        // two entries.
        if (name && !name->empty()) composite.insert(new GStringAttribute(zeldarNarrow(*name), 0));
    }
    return kDone;
}

uint16_t GZeldarQuery::onPaperHandling(GAttribute* attribute, int pass)
{
    // Pass 1 works in three steps: it reads what was reported, uses that to settle which devices
    // are installed and which entry each one has, then names the output bins. The naming must come
    // last because it counts only the bins of installed devices in their selected entries.
    auto& composite = static_cast<GAttributeComposite&>(*attribute);
    const auto [firstDevice, lastDevice] = range(eAttr_PaperHandlingDeviceInfo);
    const auto [firstInput, lastInput] = range(eAttr_InputTrays);
    const auto [firstOutput, lastOutput] = range(eAttr_OutputBins);
    if (pass == 0) {
        uint16_t result = kDone;
        // Failures here are ignored, while those for inputs and devices below fail the pass and so
        // keep run from asking the agent.
        for (int o = firstOutput; o <= lastOutput; ++o)
            (void)writeText(numbered("prtOutputName%d", o), u"");
        for (int i = firstInput; i <= lastInput; ++i)
            if (!writeText(numbered("prtInputModel%d", i), u"") ||
                !writeNumber(numbered("prtInputMaxCapacity%d", i), kNoAnswer))
                result = kFailed;
        // An empty REG_BINARY value is the placeholder for memory, as blank text is for a model.
        for (int d = firstDevice; d <= lastDevice; ++d)
            if (!writeText(numbered("PHD%d-MODEL", d), u"") || !writeBytes(numbered("PHD%d-DEVICE-MEMORY", d), {}))
                result = kFailed;
        return result;
    }

    // One answered device: its model text and its memory bytes, which are empty when they couldn't
    // be read.
    struct Reported {
        std::string model;
        std::vector<uint8_t> memory;
    };
    std::vector<Reported> reported;
    for (int d = firstDevice; d <= lastDevice; ++d) {
        const auto model = readText(numbered("PHD%d-MODEL", d));
        // A blank model means no device was reported under that number. Its number isn't kept, as
        // matching goes by model text alone.
        if (!model || model->empty()) continue;
        reported.push_back({zeldarNarrow(*model).data(),
            readBytes(numbered("PHD%d-DEVICE-MEMORY", d)).value_or(std::vector<uint8_t>())});
    }
    std::vector<std::pair<int, int32_t>> capacities;
    // One unreadable capacity ends the reading and skips the whole device matching below, so
    // installed states and entries stay as configured; the bins are still named.
    bool capacitiesRead = true;
    for (int i = firstInput; i <= lastInput && capacitiesRead; ++i) {
        const auto capacity = readNumber(numbered("prtInputMaxCapacity%d", i));
        if (!capacity)
            capacitiesRead = false;
        else
            capacities.emplace_back(i, *capacity == kNoAnswer ? 0 : static_cast<int32_t>(*capacity));
    }

    // Whether the selected entry's trays have the reported capacities.
    const auto traysMatch = [&](const GPaperHandlingDevice& device) {
        // Children that aren't trays are ignored, and so is an input outside the reported range; a
        // tray code that inputForTray doesn't know is a mismatch. With code 4, input 5 is
        // compared: 500 reported against a tray of 500 matches. An entry without trays matches as
        // well.
        bool match = true;
        zeldarEach(&device, [&](MPersistentObject* child) {
            const auto* tray = dynamic_cast<const GTray*>(child);
            if (!match || tray == nullptr) return;
            const auto input = inputForTray(tray->trayCode());
            if (!input) {
                match = false;
                return;
            }
            for (const auto& [number, capacity] : capacities)
                if (number == *input && capacity != tray->capacity()) match = false;
        });
        return match;
    };

    std::vector<GPaperHandlingDevice*> devices;
    for (uint32_t i = 0; i < composite.entries(); ++i)
        if (auto* device = dynamic_cast<GPaperHandlingDevice*>(composite.childAt(i))) devices.push_back(device);
    if (capacitiesRead) {
        for (GPaperHandlingDevice* device : devices) {
            // A fixed device with at most one entry leaves nothing to detect.
            if (device->isOptional() == 0 && device->entryCount() <= 1) continue;
            int installed = 0;
            // Rule 3 has no model text to compare and goes by tray capacities, which makes sense
            // for input devices only; others with this rule keep their state.
            if (device->detectionRule() == 3) {
                if (device->kind() != GPaperHandlingDevice::eKind_Input) continue;
                // Trying an entry means selecting it, as traysMatch looks at the selected one. The
                // first match stays selected, so the order of the IDs decides between equal
                // entries; without a match the earlier choice is put back.
                const uint16_t remembered = device->selectedEntry();
                std::vector<uint16_t> ids;
                device->entryIDs(ids);
                for (uint16_t id : ids) {
                    (void)device->selectEntry(id);
                    if (traysMatch(*device)) {
                        installed = 1;
                        break;
                    }
                }
                if (!installed) (void)device->selectEntry(remembered);
            } else {
                // Both sides are lowered, so case doesn't matter. Rule 1 looks for the device's
                // name inside the model, rule 2 wants the whole text: a device "Stacker" is found
                // in the model "Big Stacker" by rule 1 but not by rule 2. With any other rule
                // nothing is found.
                const std::string own = zeldarLower(device->name().data());
                for (const Reported& report : reported) {
                    const std::string model = zeldarLower(report.model);
                    const bool found = (device->detectionRule() == 1 && model.find(own) != std::string::npos) ||
                        (device->detectionRule() == 2 && model == own);
                    if (!found) continue;
                    installed = 1;
                    // The memory bytes choose the entry. If they are unreadable, or name an entry
                    // the device doesn't have, entry 0 is selected.
                    if (device->entryRule() == 1) {
                        const auto id = entryForMemory(report.memory);
                        (void)device->selectEntry(id && device->hasEntry(*id) ? *id : 0);
                    }
                    // The first report that matches decides; later ones aren't looked at.
                    break;
                }
            }
            // An optional device that wasn't found is marked as not installed. A fixed device may
            // have had its entry changed above but keeps its installed state.
            if (device->isOptional() != 0) (void)device->setInstalled(installed);
        }
    }

    std::vector<std::u16string> names;
    for (int o = firstOutput; o <= lastOutput; ++o) {
        const auto name = readText(numbered("prtOutputName%d", o));
        // One unreadable name fails the handler before any bin is renamed; the device states
        // settled above remain. Blank names are kept in the list so that positions still match the
        // numbers.
        if (!name) return kFailed;
        names.push_back(*name);
    }
    // Bins are numbered from 1 straight through all installed output devices, in the composite's
    // order.
    int number = 1;
    // Copies of the range: a lambda cannot capture structured bindings.
    const int first = firstOutput;
    const int last = lastOutput;
    for (GPaperHandlingDevice* device : devices) {
        if (device->kind() != GPaperHandlingDevice::eKind_Output || device->isInstalled() == 0) continue;
        zeldarEach(device, [&](MPersistentObject* child) {
            auto* bin = dynamic_cast<GBin*>(child);
            if (bin == nullptr) return;
            // Bins outside the range keep their names but are counted all the same. With a range
            // of 1 to 2, a device with one bin and then one with two, the first two bins get names
            // 1 and 2 and the third is left alone.
            if (number >= first && number <= last)
                bin->setName(zeldarNarrow(names[static_cast<size_t>(number - first)]));
            ++number;
        });
    }
    return kDone;
}

std::optional<uint16_t> GZeldarQuery::entryForMemory(const std::vector<uint8_t>& bytes)
{
    // At least three bytes are needed, the first of them 1; the second one chooses the entry. The
    // bytes 1, 3, 0 give entry 5. Everything else has no answer, which the caller turns into entry
    // 0.
    if (bytes.size() <= 2 || bytes[0] != 1) return std::nullopt;
    switch (bytes[1]) {
    case 1:
        return 4;
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 2;
    default:
        return std::nullopt;
    }
}

std::optional<int> GZeldarQuery::inputForTray(int16_t code)
{
    // Turns a tray code into the number used in prtInputMaxCapacity. Several codes may share an
    // input: 1 and 2 both read input 2, 4 and 13 both read input 5.
    switch (code) {
    case 1:
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
    case 13:
        return 5;
    case 5:
        return 4;
    case 6:
        return 1;
    case 20:
        return 6;
    default:
        // Codes 21 to 26 follow on as inputs 7 to 12.
        if (code >= 21 && code <= 26) return code - 14;
        return std::nullopt;
    }
}

std::pair<int, int> GZeldarQuery::range(int32_t key) const
{
    const auto* held =
        m_configuration ? dynamic_cast<const GRangeAttribute*>(m_configuration->findByKey(key)) : nullptr;
    // An empty range, first above last, so that loops over it do nothing when the configuration
    // lacks the attribute or none is set.
    if (held == nullptr) return {1, 0};
    return {held->minimum(), held->maximum()};
}

int GZeldarQuery::writeNumber(const std::u16string& name, uint32_t value)
{
    if (m_printer == nullptr) return 0;
    uint8_t bytes[4];
    // Stored low byte first whatever the machine's own order, as readNumber expects: 0x01020304 is
    // written as 04 03 02 01.
    kv::platform::StoreLittleEndian32(bytes, value);
    return SetPrinterDataW(m_printer, name.c_str(), REG_DWORD, bytes, sizeof bytes) == ERROR_SUCCESS ? 1 : 0;
}

int GZeldarQuery::writeText(const std::u16string& name, const std::u16string& value)
{
    if (m_printer == nullptr) return 0;
    // Only the characters are written, two bytes each and no terminating zero, so blank text is a
    // value of zero bytes. readText accepts text with or without the zero.
    std::vector<uint8_t> bytes(value.size() * 2);
    for (size_t i = 0; i < value.size(); ++i)
        kv::platform::StoreLittleEndian16(bytes.data() + 2 * i, value[i]);
    return SetPrinterDataW(m_printer, name.c_str(), REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size())) ==
            ERROR_SUCCESS
        ? 1
        : 0;
}

int GZeldarQuery::writeBytes(const std::u16string& name, const std::vector<uint8_t>& value)
{
    if (m_printer == nullptr) return 0;
    // The vector may be empty, which stores a value of length 0, not a missing one.
    return SetPrinterDataW(m_printer, name.c_str(), REG_BINARY, value.data(), static_cast<DWORD>(value.size())) ==
            ERROR_SUCCESS
        ? 1
        : 0;
}

namespace {

// A printer-data value of the type, at most the largest size; none when it
// is missing, of another type, or too large.
std::optional<std::vector<uint8_t>> zeldarRead(HANDLE printer, const std::u16string& name, DWORD type)
{
    if (printer == nullptr) return std::nullopt;
    DWORD stored = 0, needed = 0;
    // Asks for type and size without a buffer. "More data" is the usual answer here; plain success
    // can come for an empty value.
    DWORD answer = GetPrinterDataW(printer, name.c_str(), &stored, nullptr, 0, &needed);
    if ((answer != ERROR_SUCCESS && answer != static_cast<DWORD>(ERROR_MORE_DATA)) || stored != type ||
        needed > kZeldarLargestValue)
        return std::nullopt;
    // The type and size limit were checked first, so no more than kZeldarLargestValue bytes are
    // ever allocated.
    std::vector<uint8_t> bytes(needed);
    // An empty value is not read a second time; it is returned as an empty vector, which callers
    // can tell from a missing one.
    if (needed > 0 && GetPrinterDataW(printer, name.c_str(), &stored, bytes.data(), needed, &needed) != ERROR_SUCCESS)
        return std::nullopt;
    // The value may have been rewritten between the two calls, so type and size are checked again.
    // If it got shorter, the rest of the buffer is cut off.
    if (stored != type || needed > bytes.size()) return std::nullopt;
    bytes.resize(needed);
    return bytes;
}

}  // namespace

std::optional<uint32_t> GZeldarQuery::readNumber(const std::u16string& name)
{
    const auto bytes = zeldarRead(m_printer, name, REG_DWORD);
    // A REG_DWORD of any other length counts as missing, since four bytes are loaded below.
    if (!bytes || bytes->size() != 4) return std::nullopt;
    return kv::platform::LoadLittleEndian32(bytes->data());
}

std::optional<std::u16string> GZeldarQuery::readText(const std::u16string& name)
{
    const auto bytes = zeldarRead(m_printer, name, REG_SZ);
    if (!bytes) return std::nullopt;
    // Characters are put together from two bytes each, low byte first; an odd last byte is
    // dropped. The bytes 41 00 42 00 00 00 give "AB". Blank text comes back as an empty string,
    // while no result means the value couldn't be read.
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes->size(); i += 2)
        text.push_back(static_cast<char16_t>(kv::platform::LoadLittleEndian16(bytes->data() + i)));
    // Up to a terminating zero, when the writer gave one.
    return text.substr(0, text.find(u'\0'));
}

std::optional<std::vector<uint8_t>> GZeldarQuery::readBytes(const std::u16string& name)
{
    // Only the REG_BINARY type is accepted; an untouched placeholder comes back as an empty
    // vector.
    return zeldarRead(m_printer, name, REG_BINARY);
}
