/*
 * Turns a job's settings into text lines and writes them before and after the page data. process
 * sends a document start, end or abort to its visit method; the start opens the channel, has
 * header build the text and writes it, and the end writes the closing lines. Job name and panel
 * message line are kept from the start because the end needs them again, so an end relies on the
 * start before it. The free helpers turn missing entries into neutral values.
 */
#include "engine/device/GPJL.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/device/DocumentChannel.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/StringConversion.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

KV_REGISTER_CLASS(GPJL);

// The PJL universal exit: it makes the printer leave the current language and listen for PJL, so
// it must come before the first @PJL line.
const char kUel[] = "\x1B%-12345X";

// The line "@PJL <text>" and the settings line "@PJL SET <text>".
std::string pjlCommand(const std::string& text) { return "@PJL " + text + "\r\n"; }
std::string pjlSet(const std::string& text) { return pjlCommand("SET " + text); }
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The 16-bit number of a value or range entry; 0 for any other entry.
int16_t pjlNumber(const MPersistentObject* entry) { return AttributeNumber(entry).value_or(0); }

std::string pjlText(const MPersistentObject* entry)
{
    const RWCString* text = SettingText(entry);
    return text != nullptr ? std::string(text->data()) : std::string();
}

// `text` when it is valid job text, else empty.
std::string validOrEmpty(const std::string& text) { return GPJL::isJobTextValid(RWCString(text.c_str())) ? text : ""; }

// The panel message line of a state holding one under eAttr_PanelMessage:
// a message that waits for the operator or a ready message. Empty without a
// message.
std::string panelMessageLine(const MPersistentObject* state)
{
    const MPersistentObject* message = state != nullptr ? state->findByKey(eAttr_PanelMessage) : nullptr;
    if (message == nullptr) return {};
    const auto* waits = state->findByKey(eAttr_PanelMessageWaits);
    const char* command = waits != nullptr && pjlNumber(waits) != 0 ? "OPMSG DISPLAY = " : "RDYMSG DISPLAY = ";
    // Text that is not valid job text leaves the line in place with an empty pair of quotes.
    return pjlCommand(command + quoted(validOrEmpty(pjlText(message))));
}

std::string twoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

// The string an association list maps the number to, or null.
const RWCString* mappedString(const MPersistentObject* list, int16_t number)
{
    const auto* associations = dynamic_cast<const MAssociationList*>(list);
    if (associations == nullptr) return nullptr;
    // The list is searched by a value object, so a temporary one carries the number. A number
    // without an entry and an entry that is no GSelectionString both end in null.
    const GValueAttribute keyObject(number, 0);
    const auto* selection = dynamic_cast<const GSelectionString*>(associations->valueFor(&keyObject));
    return selection != nullptr ? &selection->string() : nullptr;
}

std::string dateAndTime()
{
    GOSFactory* factory = GOSFactory::instance();
    GTimeRecord local;
    GTimeRecord shifted;
    int16_t offset = 0;
    // Without a factory or a readable clock both the DATE and the TIME line are left out.
    if (factory == nullptr || factory->localTime(local, shifted, offset) == 0) return "";
    // The sign is written separately, so hours and minutes are taken from the absolute value: 330
    // gives 5 and 30, written as (GMT+05:30), and -300 gives (GMT-05:00).
    const int minutes = std::abs(static_cast<int>(offset));
    const std::string date =
        std::to_string(local.day) + "-" + std::to_string(local.month) + "-" + std::to_string(local.year);
    const std::string time = "(GMT" + std::string(offset > 0 ? "+" : "-") + twoDigits(minutes / 60) + ":" +
        twoDigits(minutes % 60) + ")" + twoDigits(local.hour) + ":" + twoDigits(local.minute);
    return pjlSet("DATE=" + date) + pjlSet("TIME=" + time);
}

// The selected entry of the first optional, installed output device, with
// whether there was one.
uint16_t outputEntry(const MPersistentObject* configuration, bool& found)
{
    // Cleared first because each way out without a device returns 2, which a device may also have
    // as its entry; only this flag tells the two apart.
    found = false;
    const MPersistentObject* devices =
        configuration != nullptr ? configuration->findByKey(eAttr_PaperHandlingDevices) : nullptr;
    if (devices == nullptr) return 2;
    std::unique_ptr<MIterator> each(devices->newIterator());
    while (each && ++*each) {
        const auto* device = dynamic_cast<const GPaperHandlingDevice*>(each->key());
        if (device != nullptr && device->isOptional() && device->isInstalled() && device->kind() == 1) {
            found = true;
            return device->selectedEntry();
        }
    }
    return 2;
}

std::string outputBinWord(int16_t bin, const MPersistentObject* configuration)
{
    bool found = false;
    const uint16_t entry = outputEntry(configuration, found);
    switch (bin) {
    case 1:
        return "UPPER";
    case 2:
        // The default entry 2 must not count as a device here, hence the test of found. Bin 3
        // below looks at the entry alone, so it gets OPTIONALOUTBIN7 without a device too.
        return found && entry == 2 ? "OPTIONALOUTBIN1" : "LOWER";
    case 3:
        return entry == 2 ? "OPTIONALOUTBIN7" : "OPTIONALOUTBIN2";
    case 4:
        return "OPTIONALOUTBIN2";
    case 5:
        return "HCO-D";
    case 6:
        return "HCO-U";
    default:
        // Bins from 7 up continue the numbering: bin 7 gives OPTIONALOUTBIN2 and bin 8 gives
        // OPTIONALOUTBIN3.
        return "OPTIONALOUTBIN" + std::to_string(bin - 5);
    }
}

// The three tables are indexed by the setting's number, so their order is the mapping. The limits
// 4, 6 and 5 tested in header are their last indexes and must change along with them.
const char* const kRetWords[] = {"OFF", "LIGHT", "MEDIUM", "DARK", "ON"};
const char* const kStapleOptions[] = {"DEFAULT", "ONE", "ONEANGLED", "TWO", "THREE", "SIX", "CUSTOM"};
const char* const kPageProtect[] = {"ON", "AUTO", "OFF", "LETTER", "LEGAL", "A4"};

// True when a print mode of the list has 2 bits per pixel.
bool hasTwoBitMode(const MPersistentObject* modes)
{
    if (modes == nullptr) return false;
    std::unique_ptr<MIterator> each(modes->newIterator());
    while (each && ++*each) {
        const MPersistentObject* bits = each->key() != nullptr ? each->key()->findByKey(eAttr_BitsPerPixel) : nullptr;
        if (bits != nullptr && pjlNumber(bits) == 2) return true;
    }
    return false;
}

}  // namespace

GPJL::GPJL()
{
    addSubStates(state());
    addSubStates(defaultState());
}

GPJL::GPJL(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
    const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : MPersistentClass(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode)
{
    // Only the working state is completed here; the default state is left as the caller passed it.
    addSubStates(state());
}

// Copies field by field, so a new member has to be added here by hand; the defaulted copy
// constructor picks it up by itself.
GPJL& GPJL::operator=(const GPJL& other)
{
    if (this == &other) return *this;
    GPeripheralComposite::operator=(other);
    m_mediaList = other.m_mediaList;
    m_jobName = other.m_jobName;
    m_panelMessageLine = other.m_panelMessageLine;
    return *this;
}

GPJL::~GPJL() = default;

GCommand* GPJL::process(GCommand* command)
{
    if (command == nullptr) return nullptr;
    const RWClassID id = command->isA();
    if (id != ClassID::GDocumentStart && id != ClassID::GDocumentEnd && id != ClassID::GJobAbort) return command;
    GState* document = stateComposite(eAttr_DocumentState);
    const MPersistentObject* off = document != nullptr ? document->findByKey(eAttr_PjlEnabled) : nullptr;
    // PJL counts as on when the entry is missing. An entry that holds no number reads as 0 and
    // switches it off.
    if (off != nullptr && pjlNumber(off) == 0) return command;
    // Holds the command while accept runs, since passToLinks puts the same command into a handle
    // of its own.
    MHandle<GCommand> held(command);
    const uint16_t status = command->accept(this);
    // A failure replaces the command with an error command built from the status and the command,
    // and the caller gets that one back.
    if (status != 0) held = MHandle<GCommand>(new GErrorCommand(status, command, 0));
    GCommand* result = held.get();
    (void)held.reset(nullptr);
    return result;
}

uint16_t GPJL::visitDocumentStart(GDocumentStart* object)
{
    if (object == nullptr) return 0;
    // The channel must be open before the header can be written; a failure here returns with the
    // previous job name still in place.
    const uint16_t opened = OpenDocumentChannel(*this, *object);
    if (opened != 0) return opened;
    RWCString name;
    WideToNarrow(object->documentName(), name);
    // Kept for the trailer, so that the JOB and EOJ lines carry the same name. An invalid name
    // becomes empty, and the lines are still written with empty quotes.
    m_jobName = isJobTextValid(name) ? name : RWCString();
    // Building the text also passes the start to the links, so they have handled it before the
    // header is written to the channel.
    const RWCString text = header(object);
    uint32_t written = 0;
    const uint16_t status = outputChannel()->writeString(text, written);
    if (status != 0) return status;
    // Reached only once the header is written; a failed write returns above without entering the
    // document.
    enterDocument();
    return 0;
}

uint16_t GPJL::visitDocumentEnd(GDocumentEnd* object)
{
    // Leaving the document and telling the links come before the channel test, so both happen even
    // when there is nothing to write to.
    leaveDocument();
    passToLinks(object);
    if (outputChannel() == nullptr) return 0;
    // A message that came with the document end (the manual-duplex filter's
    // call to put the printed stack back) is shown as the job ends, unless
    // the header showed it already.
    std::string message = panelMessageLine(object != nullptr ? object->state() : nullptr);
    // Whole lines are compared, command word included, so the same text counts as new when it was
    // a ready message before and now waits for the operator.
    if (message == m_panelMessageLine) message.clear();
    const std::string text = kUel + message + pjlCommand("EOJ NAME=" + quoted(m_jobName.data())) + kUel;
    uint32_t written = 0;
    const uint16_t status = outputChannel()->writeString(RWCString(text.data(), text.size()), written);
    // Closes only after a successful write and only an owned channel; the result of closing then
    // becomes the answer.
    if (status == 0 && ownsOutputChannel() == 1) return outputChannel()->close();
    return status;
}

uint16_t GPJL::visitJobAbort(GJobAbort* object)
{
    // The base class's status is dropped and 0 returned, so process hands the abort command on and
    // not an error command.
    leaveDocument();
    (void)GPeripheral::visitJobAbort(object);
    return 0;
}

uint16_t GPJL::visitMedia(GMedia* object)
{
    if (object != nullptr) m_mediaList.insert(object->copy());
    return 0;
}

int32_t GPJL::isJobTextValid(const RWCString& text)
{
    for (size_t i = 0; i < text.length(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
        // would be refused as control characters.
        const auto byte = static_cast<unsigned char>(text.data()[i]);
        // A tab (0x09) passes. A double quote would end the quoted value early, and CR or LF would
        // end the PJL line. Empty text is valid.
        if (byte <= 0x08 || (byte >= 0x0A && byte <= 0x1F) || byte == 0x22) return 0;
    }
    return 1;
}

void GPJL::addSubStates(GState* state)
{
    if (state == nullptr) return;
    // A sub-state already present is kept with its content; only missing ones are added.
    for (const int32_t key : {eAttr_GraphicState, eAttr_PageState, eAttr_DocumentState})
        if (state->findByKey(key) == nullptr) state->insert(new GState(key));
}

RWCString GPJL::header(GDocumentStart* start)
{
    GState* document = stateComposite(eAttr_DocumentState);
    const MPersistentObject* config = configuration();
    // Both lookups give null when the state or configuration itself is missing, so each block
    // below tests just its entry. In most blocks an absent entry writes no line.
    const auto d = [document](int32_t key) -> MPersistentObject* {
        return document != nullptr ? document->findByKey(key) : nullptr;
    };
    const auto c = [config](int32_t key) -> MPersistentObject* {
        return config != nullptr ? config->findByKey(key) : nullptr;
    };
    std::string out = kUel + pjlCommand("JOB NAME=" + quoted(m_jobName.data()));

    // Set for each header, even to empty, so that a message from an earlier job cannot suppress
    // one at the end of this job.
    m_panelMessageLine = panelMessageLine(document);
    out += m_panelMessageLine;
    if (const auto* copies = d(eAttr_JobCopies); copies != nullptr && pjlNumber(copies) > 1)
        out += pjlSet("QTY=" + std::to_string(pjlNumber(copies)));
    // Inserted as it stands, so the text has to bring its own @PJL prefix and line ends.
    if (const auto* extra = d(eAttr_PjlExtraCommands)) out += pjlText(extra);
    // A negative number writes no line; 2 gives RET=MEDIUM.
    if (const auto* ret = d(eAttr_ResolutionEnhancement); ret != nullptr && pjlNumber(ret) >= 0) {
        const int16_t v = pjlNumber(ret);
        out += pjlSet(std::string("RET=") + (v <= 4 ? kRetWords[v] : ""));
    }
    // Numbers other than 0, 1 and 2 write nothing, and a binding edge is named only when duplex is
    // on.
    if (const auto* duplex = d(eAttr_Duplex)) {
        const int16_t v = pjlNumber(duplex);
        if (v == 0) out += pjlSet("DUPLEX=OFF");
        if (v == 1) out += pjlSet("DUPLEX=ON") + pjlSet("BINDING=SHORTEDGE");
        if (v == 2) out += pjlSet("DUPLEX=ON") + pjlSet("BINDING=LONGEDGE");
    }
    if (const auto* back = d(eAttr_PrintOnBackSide))
        out += pjlSet(std::string("PRINTONBACKSIDE=") + (pjlNumber(back) != 0 ? "ON" : "OFF"));
    if (const auto* stamp = d(eAttr_PjlDateTime); stamp != nullptr && pjlNumber(stamp) == 1) out += dateAndTime();
    if (const auto* cleaning = d(eAttr_Cleaning))
        out += pjlSet(std::string("CLEANING=") + (pjlNumber(cleaning) != 0 ? "ON" : "OFF"));
    if (const auto* economy = d(eAttr_TonerSave)) {
        if (pjlNumber(economy) == 0) out += pjlSet("ECONOMODE=OFF");
        if (pjlNumber(economy) == 1) out += pjlSet("ECONOMODE=ON");
    }
    if (const auto* bin = d(eAttr_OutputBin)) out += pjlSet("OUTBIN=" + outputBinWord(pjlNumber(bin), config));
    if (const auto* staple = d(eAttr_Staple)) {
        const auto* option = d(eAttr_StapleOption);
        if (pjlNumber(staple) != 0) {
            out += pjlSet("FINISH=STAPLE");
            // For example, a staple setting of 1 with option 3 writes FINISH=STAPLE and then
            // STAPLEOPTION=TWO. An option outside 0 to 6 leaves only the FINISH line.
            if (option != nullptr && pjlNumber(option) >= 0 && pjlNumber(option) <= 6)
                out += pjlSet(std::string("STAPLEOPTION=") + kStapleOptions[pjlNumber(option)]);
        } else {
            out += pjlSet("FINISH=NONE");
            // With stapling off, option 7 is the one number that keeps the STAPLEOPTION line out;
            // a missing option does so too.
            if (option != nullptr && pjlNumber(option) != 7) out += pjlSet("STAPLEOPTION=NONE");
        }
    }
    // Comes after the staple block, so when both write a FINISH line, the one from here is the
    // later of the two.
    if (auto* binding = d(eAttr_ThermalBinding)) {
        if (pjlNumber(binding) == 1)
            out += pjlSet("FINISH=ON") + pjlSet("FINISHERTYPE=THERMALBINDER") + pjlSet("FINISHEROPTION=REGULARBIND");
        if (pjlNumber(binding) == 3) {
            out += pjlSet("FINISH=NONE");
            // The 3 acts once: the entry in the document state is set to 0 after the line is
            // written, so a later header that still finds 0 writes nothing for it.
            if (auto* value = dynamic_cast<GValueAttribute*>(binding)) value->setValue(0);
        }
    }
    if (const auto* protect = d(eAttr_PageProtect); protect != nullptr && pjlNumber(protect) >= 0) {
        const int16_t v = pjlNumber(protect);
        // 5 gives A4, while 6 and above fall back to AUTO.
        out += pjlSet(std::string("PAGEPROTECT=") + (v <= 5 ? kPageProtect[v] : "AUTO"));
    }
    if (const auto* media = d(eAttr_PageMedia); media != nullptr && c(eAttr_MediaSize) != nullptr) {
        const auto* medium = dynamic_cast<const GMedia*>(media);
        // An entry that is not a GMedia is looked up as paper code 1. A code the printer's size
        // list does not map is announced as CUSTOM.
        const RWCString* paper = mappedString(c(eAttr_MediaSize), medium != nullptr ? medium->mediaCode() : 1);
        out += pjlSet("PAPER=" + (paper != nullptr ? std::string(paper->data()) : std::string("CUSTOM")));
    }
    if (const auto* temperature = d(eAttr_TrayTemperature907)) {
        const RWCString* value = mappedString(c(eAttr_TrayTemperature906), pjlNumber(temperature));
        if (value != nullptr) {
            const auto* variableKey = d(eAttr_TrayTemperature930);
            const RWCString* variable =
                variableKey != nullptr ? mappedString(c(eAttr_TrayTemperature929), pjlNumber(variableKey)) : nullptr;
            // The variable's string is joined directly to the value, so a mapped one must end in
            // its own equals sign, as the fallback TRAY1TEMP= does. A temperature without a
            // mapping writes no line at all.
            out += pjlSet(
                (variable != nullptr ? std::string(variable->data()) : std::string("TRAY1TEMP=")) + value->data());
        }
    }
    if (const auto* hold = d(eAttr_JobHold); hold != nullptr && pjlNumber(hold) >= 0) {
        std::string user = validOrEmpty(pjlText(d(eAttr_HeldJobUserName)));
        // An empty or invalid user name is sent as a question mark, whereas an invalid job name or
        // key becomes empty quotes.
        if (user.empty()) user = "?";
        const std::string key = validOrEmpty(pjlText(d(eAttr_JobHoldKey)));
        const std::string name = validOrEmpty(pjlText(d(eAttr_HeldJobName)));
        const std::string keyLine = pjlSet("HOLDKEY=" + quoted(key));
        const std::string owner = pjlSet("USERNAME=" + quoted(user)) + pjlSet("JOBNAME=" + quoted(name));
        // The key line goes only with the private kinds: 4, and 3 with a nonzero hold type. 0 and
        // numbers above 4 write HOLD=OFF with no owner lines.
        switch (pjlNumber(hold)) {
        case 1:
            out += pjlSet("HOLD=ON") + pjlSet("HOLDTYPE=PUBLIC") + owner;
            break;
        case 2:
            out += pjlSet("HOLD=PROOF") + owner;
            break;
        case 3: {
            out += pjlSet("HOLD=STORE");
            const auto* type = d(eAttr_JobHoldType);
            if (type != nullptr && pjlNumber(type) != 0) out += pjlSet("HOLDTYPE=PRIVATE") + keyLine;
            out += owner;
            break;
        }
        case 4:
            out += pjlSet("HOLD=ON") + pjlSet("HOLDTYPE=PRIVATE") + keyLine + owner;
            break;
        default:
            out += pjlSet("HOLD=OFF");
            break;
        }
    }
    // Emptied before the links run below, so media visited during that pass stay in the list.
    m_mediaList.clear();

    const MPersistentObject* resolution = d(eAttr_Resolution);
    const MPersistentObject* x = resolution != nullptr ? resolution->findByKey(eAttr_XResolution) : nullptr;
    const MPersistentObject* bits = resolution != nullptr ? resolution->findByKey(eAttr_BitsPerPixel) : nullptr;
    // Read as unsigned because pjlNumber is signed: 40000 would otherwise print as -25536. Without
    // a resolution entry the line says 600.
    out += pjlSet("RESOLUTION=" + std::to_string(x != nullptr ? static_cast<uint16_t>(pjlNumber(x)) : 600));
    // The depth is sent only to printers that list a two-bit mode; it is 1 when the job names
    // none.
    if (hasTwoBitMode(c(eAttr_ResolutionModes)))
        out += pjlSet("BITSPERPIXEL=" + std::to_string(bits != nullptr ? static_cast<uint16_t>(pjlNumber(bits)) : 1));
    if (const auto* edge = d(eAttr_EdgeToEdge); edge != nullptr && pjlNumber(edge) >= 0)
        out += pjlSet(std::string("EDGETOEDGE=") + (pjlNumber(edge) != 0 ? "YES" : "NO"));

    // The links run after the settings above were read but before the language is, so of what they
    // change in the state only the language can still show in this text.
    passToLinks(start);
    const MPersistentObject* language = state() != nullptr ? state()->findByKey(eAttr_PdlLanguage) : nullptr;
    // Must be the last line, because the printer hands everything after its line end to the
    // language named here.
    out += "@PJL ENTER LANGUAGE=" + pjlText(language) + "\r\n";
    return RWCString(out.data(), out.size());
}

void GPJL::passToLinks(GCommand* command)
{
    MHandle<GCommand> held(command);
    // Each answer goes into a handle so that it is released; its content is not examined, and an
    // error from one link does not stop the others.
    for (uint32_t i = 0; i < chain().entries(); ++i)
        if (GPeripheral* each = link(i)) MHandle<GCommand> answer(each->process(command));
}

template <class Sink>
void GPJL::saveFields(Sink& sink) const
{
    // The order version, media list, job name is the stored form, and restoreFields must read it
    // the same way. The panel message line is not stored.
    sink << version() << static_cast<const RWCollectable&>(m_mediaList);
    m_jobName.saveOn(sink);
}

// Another version, or a failed read, keeps the media list and job name.
template <class Source>
void GPJL::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    GState media;
    if (!recursiveRestoreInto(media, source)) return;
    RWCString name;
    name.restoreFrom(source);
    if (!source.good()) return;
    // Both members are set only here, after the last stream check; until then the data sits in
    // locals, so a failure halfway cannot mix old and new values.
    m_mediaList = media;
    m_jobName = name;
}

template class MPersistentClass<GPJL, GPeripheralComposite, ClassID::GPJL>;
