// GDeviceNT: the three escape entries and the handlers of their escapes,
// the variable-data forms among them.
#include "render/GDeviceNT.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/commands/GDownloadHeaderCommand.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/PrivateEscapes.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPassThroughSink.h"
#include "engine/pdl/GPdlGenerator.h"
#include "engine/pdl/postscript/GPostScript.h"
#include "platform/bytes/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace {

using kv::platform::LoadLittleEndian16;
using kv::platform::LoadLittleEndian32;
using kv::platform::StoreLittleEndian16;
using kv::platform::StoreLittleEndian32;

// The status whose last error is ERROR_INVALID_PARAMETER.
constexpr uint16_t kInvalidParameter = 7;
// The status of a command that could not be made.
constexpr uint16_t kOutOfMemory = 101;
// Capability-word bits that keep application bytes off the printer, and
// those that keep variable-data forms off it.
constexpr uint32_t kNoPassThroughBits = 0x2 | 0x4;
// Bit 0x4 is in both sets, so a printer with it takes neither application bytes outside PostScript
// nor forms.
constexpr uint32_t kNoFormBits = 0x4 | 0x10 | 0x20;
// The escapes of a PostScript job that are taken and do nothing.
constexpr ULONG kAcceptedEscapes[] = {36, 42, 4100, 4101, 4105, 4107, 4108, 4109, 4114, 4116};
// The escapes the support query announces for a PostScript job.
constexpr ULONG kAnnouncedEscapes[] = {33, 36, 38, 42, 513, 514, 4096, 4097, 4098, 4100, 4101, 4105, 4107, 4108, 4109,
    4110, 4111, 4112, 4113, 4114, 4115, 4116, 20552, 20553, 20554, 20556, 20557};
constexpr ULONG kResetEpsPrinting = 4113;
// The header the PostScript generator sends when a form is defined.
constexpr int32_t kFormHeader = GPostScript::kHeaderProcsetAgain;
// The mask bit of each bit of the forms' capability table, by table bit.
constexpr struct {
    // The mask does not simply follow the bit number: table bit 11 sits between 5 and 6. Bits 5
    // and 11 together give 0x30. Bit 0 is absent because isVdpAvailable treats it as the switch
    // that turns forms off.
    uint32_t bit;
    int32_t mask;
} kFormMaskBits[] = {
    {1, 0x1},
    {2, 0x2},
    {3, 0x4},
    {4, 0x8},
    {5, 0x10},
    {11, 0x20},
    {6, 0x40},
    {7, 0x80},
    {8, 0x100},
    {9, 0x200},
    {10, 0x400},
};
// The configuration's capability table 133 gives the EXT_DEVICE_CAPS mask.
constexpr uint32_t kCapabilityMaskBits = 16;

const uint8_t* bytesOf(const void* p) { return static_cast<const uint8_t*>(p); }

// The first 16-bit value of an input that holds one.
std::optional<uint16_t> firstValue(ULONG inputSize, const void* input)
{
    // An empty optional keeps a missing value apart from a given 0, a difference escapeExtended
    // relies on for its defaults.
    if (input == nullptr || inputSize < sizeof(uint16_t)) return std::nullopt;
    return LoadLittleEndian16(bytesOf(input));
}

// 0 with last error 87: the answer to a buffer too short.
ULONG refused()
{
    GDeviceNT::setLastErrorForCode(kInvalidParameter);
    return 0;
}

const MPersistentObject* childOf(const MPersistentObject* tree, int32_t key)
{
    // Accepting a null tree lets lookups be chained without testing each level.
    return tree != nullptr ? tree->findByKey(key) : nullptr;
}

const GCapabilities* capabilityTable(const MPersistentObject* configuration, int32_t key)
{
    // Null stands for a missing configuration, a missing table and an attribute of another type
    // alike, so callers need a single test.
    return dynamic_cast<const GCapabilities*>(childOf(childOf(configuration, eAttr_Capabilities), key));
}

bool isSetIn(const MPersistentObject* tree, int32_t key)
{
    const auto* value = dynamic_cast<const GValueAttribute*>(childOf(tree, key));
    return value != nullptr && value->isSet();
}

}  // namespace

// --- The three entries.

ULONG GDeviceNT::escape(ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output)
{
    // Common escapes are handled in the switch, and everything else goes to the PostScript
    // handlers. An answer of 0 means not supported or failed.
    if (checkCallState(eCall_Escape) != 0) return 0;
    switch (number) {
    case QUERYESCSUPPORT:
        if (input == nullptr || inputSize < sizeof(uint32_t)) return refused();
        return queryEscapeSupport(LoadLittleEndian32(bytesOf(input)));
    case SETCOPYCOUNT:
        return setCopyCount(inputSize, input, outputSize, output);
    case PASSTHROUGH:
        return countedPassThrough(inputSize, input);
    case GETTECHNOLOGY:
        return getTechnology(outputSize, output);
    case EXT_DEVICE_CAPS: {
        if (usesRenderMode(0) != 0) return 0;
        const std::optional<uint16_t> index = firstValue(inputSize, input);
        // The index needs two input bytes and the answer four output bytes.
        if (!index || output == nullptr || outputSize < sizeof(uint32_t)) return refused();
        uint32_t value = 0;
        const ULONG answer = extDeviceCaps(*index, value);
        // The output is written only for a known index; otherwise the caller's buffer stays as it
        // was.
        if (answer != 0) StoreLittleEndian32(static_cast<uint8_t*>(output), value);
        return answer;
    }
    case kPclXlPassThrough:
        return pclXlPassThrough(inputSize, input);
    case PrivateEscape::kColourOverride:
        return setJobValuePair(inputSize, input);
    case PrivateEscape::kManualDuplexFirstHalf:
        return manualDuplexFirstHalf(inputSize, input);
    default:
        break;
    }
    const ULONG answer = escapeExtended(number, inputSize, input, outputSize, output);
    // A 0 from the PostScript handlers leaves the invalid-parameter error behind, whichever of
    // them gave it. The cases above set their own errors.
    if (answer == 0) setLastErrorForCode(kInvalidParameter);
    return answer;
}

ULONG GDeviceNT::drawEscape(ULONG number, CLIPOBJ*, RECTL*, ULONG inputSize, PVOID input)
{
    if (checkCallState(eCall_Escape) != 0) return 0;
    // Only these two escapes are accepted in the drawing form, and the clip and rectangle that
    // come with it are not used.
    if (number == kPclXlPassThrough) return pclXlPassThrough(inputSize, input);
    if (number == PrivateEscape::kColourOverride) return setJobValuePair(inputSize, input);
    return refused();
}

ULONG GDeviceNT::fontManagement(FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output)
{
    if (checkCallState(eCall_Escape) != 0) return 0;
    switch (mode) {
    case QUERYESCSUPPORT:
        if (input == nullptr || inputSize < sizeof(uint32_t)) return refused();
        // Asks only about the PostScript escapes; numbers such as SETCOPYCOUNT are answered by the
        // query in escape.
        return queryExtendedEscapeSupport(LoadLittleEndian32(bytesOf(input)));
    case GETFACENAME:
        return getFaceName(font, outputSize, output);
    case DOWNLOADFACE:
        return downloadFace(font, inputSize, input);
    default:
        return refused();
    }
}

// --- Support queries.

ULONG GDeviceNT::queryEscapeSupport(ULONG number)
{
    // Only the low word picks a case, while the default hands on the full number, which must then
    // match an announced escape in all 32 bits.
    switch (number & 0xFFFF) {
    case QUERYESCSUPPORT:
    case GETTECHNOLOGY:
    case EXT_DEVICE_CAPS:
    case kPclXlPassThrough:
        return 1;
    case SETCOPYCOUNT: {
        const auto* range = dynamic_cast<const GRangeAttribute*>(childOf(configuration(), eAttr_CopiesRange));
        // The answer doubles as the largest number of copies, and 0 means that copies cannot be
        // set.
        return range != nullptr && range->maximum() > 0 ? ULONG(range->maximum()) : 0;
    }
    case PASSTHROUGH:
        // PostScript jobs skip the capability bits, the same rule passThrough applies when the
        // bytes arrive.
        return passThroughPermitted() && (isPostScript() != 0 || (passThroughCapabilities() & kNoPassThroughBits) == 0)
            ? 1
            : 0;
    default:
        return queryExtendedEscapeSupport(number);
    }
}

ULONG GDeviceNT::queryExtendedEscapeSupport(ULONG number)
{
    if (isPostScript() == 0) return 0;
    // Tested apart from the table because its support depends on an application flag;
    // escapeExtended checks the same flag before it takes the data.
    if (number == POSTSCRIPT_DATA) return (applicationFlags() & ApplicationFlag::kNoPostScriptData) == 0 ? 1 : 0;
    return std::find(std::begin(kAnnouncedEscapes), std::end(kAnnouncedEscapes), number) != std::end(kAnnouncedEscapes)
        ? 1
        : 0;
}

// --- Pass-through.

ULONG GDeviceNT::countedPassThrough(ULONG inputSize, const void* input)
{
    if (input == nullptr || inputSize < sizeof(uint16_t)) return refused();
    // The leading 16-bit count is skipped and not consulted: the length comes from the input size.
    // An input of 12 bytes sends 10, and one of just 2 sends nothing and answers 0.
    return passThrough(bytesOf(input) + sizeof(uint16_t), inputSize - sizeof(uint16_t));
}

ULONG GDeviceNT::pclXlPassThrough(ULONG inputSize, const void* input)
{
    if (input == nullptr || inputSize == 0) return 0;
    // A fragment longer than a command holds goes as several commands, each
    // after the page start the drawing before it needed.
    for (ULONG sent = 0; sent < inputSize;) {
        // A command's length is 16 bits wide, so 150000 bytes go as 65535, 65535 and 18930.
        const auto part = static_cast<uint16_t>(std::min<ULONG>(inputSize - sent, UINT16_MAX));
        auto* command = new (std::nothrow) GPassThroughCommand(bytesOf(input) + sent, part, ClassID::GOcelune, 0);
        const uint16_t status = command != nullptr ? sendDrawingCommand(command) : kOutOfMemory;
        if (status != 0) {
            setLastErrorForCode(status);
            // The answer is 0 even if earlier parts went out; a partial count is not reported.
            return 0;
        }
        sent += part;
    }
    return inputSize;
}

uint16_t GDeviceNT::sendPendingStart()
{
    // Brings out a document start that is still waiting, so that application bytes cannot come
    // before it. Once it is out, this does nothing.
    if (isDocumentStartPending() == 0) return 0;
    // Forgetting the cached word makes the next passThroughCapabilities call ask the printer
    // again, after the start.
    m_passThroughCapabilities = kCapabilitiesNotFetched;
    if (isPostScript() != 0) {
        m_channelState = 2;
        return sendPendingDocumentStart();
    }
    // Outside PostScript an empty command is sent as if it were a drawing; it exists only to bring
    // the start out.
    auto* nothing = new (std::nothrow) GNoCommand(0);
    return nothing != nullptr ? sendDrawingCommand(nothing) : kOutOfMemory;
}

uint32_t GDeviceNT::passThroughCapabilities()
{
    // Asked of the printer on first use and then kept. Without a printer the word is 0, which
    // means none of the restricting bits is set.
    if (m_passThroughCapabilities == kCapabilitiesNotFetched) {
        const GPrinter* device = printer();
        m_passThroughCapabilities = device != nullptr ? static_cast<uint32_t>(device->capabilities()) : 0;
    }
    return m_passThroughCapabilities;
}

bool GDeviceNT::passThroughPermitted() const
{
    // A printer that describes its capabilities takes application bytes.
    return childOf(configuration(), eAttr_Capabilities) != nullptr;
}

ULONG GDeviceNT::passThrough(const void* bytes, ULONG count)
{
    if (bytes == nullptr || count == 0) return 0;
    // This must come before the capability test, because it resets the cached word that the test
    // reads.
    if (const uint16_t status = sendPendingStart()) {
        setLastErrorForCode(status);
        return 0;
    }
    if (!passThroughPermitted()) return 0;
    if (isPostScript() == 0 && (passThroughCapabilities() & kNoPassThroughBits) != 0) return 0;
    GOutputSinkHolder& output = outputSinkHolder();
    // An answer of 2 is the case in which a new sink has to be attached before anything is
    // written.
    if (output.prepareFor(ClassID::GPassThroughCommand) == 2) {
        auto* sink = new (std::nothrow) GPassThroughSink;
        if (sink == nullptr) {
            setLastErrorForCode(kOutOfMemory);
            return 0;
        }
        (void)output.attach(sink, this);
    }
    // The EPS flag set by EPSPRINTING goes along with each write, so changing it affects only
    // later bytes.
    if (const uint16_t status = output.write(bytes, count, generatorClassID(), m_epsPrinting != 0 ? 1 : 0)) {
        setLastErrorForCode(status);
        return 0;
    }
    return count;
}

ULONG GDeviceNT::postScriptPassThrough(const void* bytes, ULONG count)
{
    return isPostScript() != 0 ? passThrough(bytes, count) : 0;
}

// --- The private records, copies, technology and capabilities.

ULONG GDeviceNT::setJobValuePair(ULONG inputSize, const void* input)
{
    // The record must have the exact size and start with the guard word, or it is ignored. The
    // answer is 0 whether or not the override was applied, so the caller cannot tell the cases
    // apart.
    if (input == nullptr || inputSize != PrivateEscape::kRecordSize) return 0;
    const uint8_t* record = bytesOf(input);
    if (LoadLittleEndian32(record + PrivateEscape::kFirstWord) != PrivateEscape::kColourOverrideGuard) return 0;
    setColourOverride(LoadLittleEndian32(record + PrivateEscape::kSecondWord),
        LoadLittleEndian32(record + PrivateEscape::kThirdWord));
    return 0;
}

ULONG GDeviceNT::manualDuplexFirstHalf(ULONG inputSize, const void* input)
{
    // A call without input is accepted. If a record is given, it must have the exact size and a
    // second word of 1.
    if (input != nullptr) {
        if (inputSize != PrivateEscape::kRecordSize) return 0;
        if (LoadLittleEndian32(bytesOf(input) + PrivateEscape::kSecondWord) != 1) return 0;
    }
    // The settings are refreshed from the job first, because the manual duplex test on the next
    // line reads them.
    setSettings(jobSettings());
    if (!SettingsTree::printsBacksByHand(settings())) return 0;
    auto* marker = new (std::nothrow) GManualDuplexFirstHalf(0);
    const uint16_t status = marker != nullptr ? processCommand(marker) : kOutOfMemory;
    if (status != 0) {
        setLastErrorForCode(status);
        return 0;
    }
    return 1;
}

ULONG GDeviceNT::setCopyCount(ULONG inputSize, const void* input, ULONG outputSize, void* output)
{
    if (input == nullptr || output == nullptr || inputSize != sizeof(uint32_t) || outputSize != sizeof(uint32_t))
        return 0;
    // Only the low 16 bits of the request count, read as signed: 0x00010002 asks for 2 copies.
    const auto requested = static_cast<int16_t>(LoadLittleEndian16(bytesOf(input)));
    int16_t granted = 0;
    const int16_t previous = setCopies(&requested, &granted);
    // setCopies answers with the previous count, and 0 means the request failed. The granted count
    // goes to the output, the previous one is returned.
    if (previous == 0) return 0;
    StoreLittleEndian32(static_cast<uint8_t*>(output), static_cast<uint32_t>(static_cast<int32_t>(granted)));
    return static_cast<ULONG>(static_cast<int32_t>(previous));
}

ULONG GDeviceNT::getTechnology(ULONG outputSize, void* output)
{
    const GPdlGenerator* language = generator();
    const auto* text = dynamic_cast<const GStringAttribute*>(
        childOf(language != nullptr ? language->configuration() : nullptr, eAttr_TechnologyText));
    const RWCString technology = text != nullptr ? text->value() : RWCString();
    const size_t length = technology.length();
    // With no buffer or one too short, the answer is the text's length without its terminator. A
    // text of 10 characters therefore needs 11 bytes.
    if (output == nullptr || outputSize < length + 1) return static_cast<ULONG>(length);
    std::memcpy(output, technology.data(), length);
    static_cast<char*>(output)[length] = '\0';
    return 1;
}

ULONG GDeviceNT::extDeviceCaps(uint16_t index, uint32_t& value)
{
    const MPersistentObject* config = configuration();
    const bool described = childOf(config, eAttr_Capabilities) != nullptr;
    switch (index) {
    case 1: {
        const GCapabilities* table = capabilityTable(config, eAttr_ExtendedCapabilityBits);
        // A printer that does not describe itself, or lacks this table, reports the full low word
        // instead of a computed mask.
        if (!described || table == nullptr) {
            value = 0xFFFF;
            return 1;
        }
        value = 0;
        for (uint32_t bit = 0; bit < kCapabilityMaskBits && bit < table->length(); ++bit) {
            if (!table->isSet(bit)) continue;
            // Each table bit moves up by one, except bit 2, which shares 0x2 with bit 0. Bits 1
            // and 3 give 0x14, and bit 15 gives 0x10000, so the result needs more than 16 bits.
            value |= bit == 2 ? 0x2u : 1u << (bit + 1);
        }
        return 1;
    }
    case 2:
        value = 0x80008;
        return 1;
    case 3: {
        value = 0;
        const GCapabilities* vector = capabilityTable(config, eAttr_VectorCapabilities);
        const bool vectorGraphics = vector != nullptr && vector->isSet(9) && usesRenderMode(0) == 0;
        if (described && vectorGraphics) {
            const GCapabilities* clip = capabilityTable(config, eAttr_ClipCapabilities);
            // With vector graphics available, bit 1 of the clip table decides between 15 and 3;
            // without them the value stays 0.
            value = clip != nullptr && clip->isSet(1) ? 15 : 3;
        }
        return 1;
    }
    case 4:
        value = 0xFFFF;
        return 1;
    case 5:
        value = 1;
        return 1;
    case 7:
        value = 7;
        return 1;
    default:
        return 0;
    }
}

// --- The escapes of a PostScript job.

ULONG GDeviceNT::escapeExtended(ULONG number, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output)
{
    // For other languages the 0 returned here is what makes escape report an invalid parameter.
    if (isPostScript() == 0) return 0;
    if (std::find(std::begin(kAcceptedEscapes), std::end(kAcceptedEscapes), number) != std::end(kAcceptedEscapes))
        return 1;
    const std::optional<uint16_t> value = firstValue(inputSize, input);
    // An input of one byte holds no value; a missing one may stand for one.
    const bool shortInput = input != nullptr && inputSize != 0 && !value;
    auto* record = static_cast<uint8_t*>(input);
    // A longer buffer is accepted here; most form handlers then also require the record's own size
    // field to match exactly.
    const bool wholeRecord = record != nullptr && inputSize >= GVdpFormTable::kRecordSize;
    switch (number) {
    case EPSPRINTING:
        if (!value) return 0;
        // Kept for passThrough, which hands it to the sink with the bytes.
        m_epsPrinting = static_cast<int16_t>(*value);
        return 1;
    case POSTSCRIPT_DATA:
        if ((applicationFlags() & ApplicationFlag::kNoPostScriptData) != 0) return 0;
        return countedPassThrough(inputSize, input);
    case POSTSCRIPT_IGNORE:
        return postScriptIgnore(inputSize, input);
    case BEGIN_PATH:
        beginPath();
        // The answer is the nesting depth after the begin, cut to 16 bits. While it is above 0,
        // drawPath collects figures instead of sending them.
        return pathDepth() & 0xFFFF;
    case CLIP_TO_PATH:
        if (shortInput) return 0;
        // Without input the mode is 2; END_PATH below takes 0 in the same case.
        return clipToPath(1, value.value_or(2));
    case END_PATH:
        if (shortInput) return 0;
        return endPath(value.value_or(0));
    case OPENCHANNEL:
        // The same state sendPendingStart sets when it sends a PostScript document start;
        // CLOSECHANNEL returns it to 0.
        m_channelState = 2;
        return 1;
    case DOWNLOADHEADER:
        return downloadHeader(inputSize, input, outputSize, output);
    case CLOSECHANNEL:
        m_channelState = 0;
        return 1;
    case kResetEpsPrinting:
        m_epsPrinting = 0;
        return 1;
    case POSTSCRIPT_PASSTHROUGH:
        return countedPassThrough(inputSize, input);
    case kBeginVdpForm:
        return wholeRecord ? beginVdpForm(record) : 0;
    case kEndVdpForm:
        if (!wholeRecord || output == nullptr || outputSize < GVdpFormTable::kRecordSize) {
            // The open form goes as with every other failed end.
            if (m_vdpForms.isOpen()) (void)m_vdpForms.remove(m_vdpForms.openName());
            // Closing happens even on this failure, since beginVdpForm refuses to start a form
            // while one is open.
            m_vdpForms.close();
            return 0;
        }
        return endVdpForm(record, static_cast<uint8_t*>(output));
    case kPlaceVdpForm:
        return wholeRecord ? placeVdpForm(record) : 0;
    case kDeleteVdpForm:
        return wholeRecord ? deleteVdpForm(record) : 0;
    case kQueryVdpSupport:
        if (output == nullptr || outputSize < sizeof(uint16_t)) return 0;
        return queryVdpSupport(static_cast<uint8_t*>(output));
    default:
        return 0;
    }
}

ULONG GDeviceNT::postScriptIgnore(ULONG inputSize, const void* input)
{
    const std::optional<uint16_t> value = firstValue(inputSize, input);
    if (isPostScript() == 0 || !value) return 0;
    // drawPath and paint test this flag and drop their drawings while it is set. Pass-through does
    // not look at it, so the application's own PostScript still goes out.
    m_drawingSuppressed = *value != 0 ? 1 : 0;
    return 1;
}

ULONG GDeviceNT::downloadHeader(ULONG inputSize, const void* input, ULONG outputSize, void* output)
{
    auto* postScript = dynamic_cast<GPostScript*>(generator());
    if (isPostScript() == 0 || postScript == nullptr) return 0;
    // A call without a header number asks for header 0.
    const int32_t header = firstValue(inputSize, input).value_or(0);
    RWCString name;
    if (!postScript->headerName(header, name)) return 0;
    auto* command = new (std::nothrow) GDownloadHeaderCommand(header, 0);
    const uint16_t status = command != nullptr ? processCommand(command) : kOutOfMemory;
    if (status != 0) {
        setLastErrorForCode(status);
        return 0;
    }
    if (output != nullptr && outputSize > 1) {
        auto* text = static_cast<char*>(output);
        const size_t length = name.length();
        // The name is copied whole or not at all: a buffer too short gets an empty string, and the
        // answer is still 1 because the header was sent.
        if (outputSize >= length + 1) {
            std::memcpy(text, name.data(), length);
            text[length] = '\0';
        } else {
            text[0] = '\0';
        }
    }
    return 1;
}

// --- Variable-data forms.

uint16_t GDeviceNT::sendPostScriptText(const std::string& text)
{
    // The text goes as a single command with a 16-bit length and is not split, so a longer one is
    // reported as a failure.
    if (text.size() > UINT16_MAX) return kOutOfMemory;
    auto* command = new (std::nothrow) GPassThroughCommand(
        reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()), generatorClassID(), 0);
    return command != nullptr ? sendDrawingCommand(command) : kOutOfMemory;
}

uint16_t GDeviceNT::isVdpAvailable()
{
    // Worked out anew on each call from the job's settings and the printer's word, while m_vdpMask
    // is built once and then reused. The other form handlers call this before they rely on either.
    m_vdpAvailable = 0;
    setSettings(jobSettings());
    if (isSetIn(childOf(settings(), eAttr_DocumentSettings), eAttr_VariableDataForms)) {
        uint16_t status = 0;
        // A waiting start is sent first and the cached word dropped, so the capability test below
        // works on a fresh value.
        if (isDocumentStartPending() != 0) {
            auto* nothing = new (std::nothrow) GNoCommand(0);
            status = nothing != nullptr ? sendDrawingCommand(nothing) : kOutOfMemory;
            m_passThroughCapabilities = kCapabilitiesNotFetched;
        }
        if (status == 0 && (passThroughCapabilities() & kNoFormBits) == 0) m_vdpAvailable = 1;
    }
    // -1 means the mask has not been built. It stays so until forms are first found available, so
    // an early refusal does not fix the mask.
    if (m_vdpMask == -1) {
        if (m_vdpAvailable == 1) {
            m_vdpMask = 0;
            if (passThroughPermitted()) {
                const GCapabilities* table = capabilityTable(configuration(), eAttr_FormCapabilities);
                if (table != nullptr && table->isSet(0)) {
                    // Table bit 0 turns the forms off. The mask remains 0, so later calls arrive
                    // at 0 as well.
                    m_vdpAvailable = 0;
                } else if (table != nullptr) {
                    // Collects the mask bits of the table bits that are set; the order of the
                    // entries does not matter.
                    for (const auto& each : kFormMaskBits)
                        if (table->isSet(each.bit)) m_vdpMask |= each.mask;
                }
            }
        }
    } else if (m_vdpAvailable == 1) {
        m_vdpAvailable = static_cast<uint32_t>(m_vdpMask);
    }
    return static_cast<uint16_t>(m_vdpAvailable);
}

uint16_t GDeviceNT::queryVdpSupport(uint8_t* output)
{
    // The call must come before the store, because it is what fills in the mask.
    if (isVdpAvailable() == 0) return 0;
    StoreLittleEndian16(output, static_cast<uint16_t>(m_vdpMask));
    return 1;
}

uint16_t GDeviceNT::beginVdpForm(uint8_t* record)
{
    if (LoadLittleEndian16(record + GVdpFormTable::kSizeAt) != GVdpFormTable::kRecordSize) return 0;
    // Forms do not nest: a second begin is refused until the open form has ended.
    if (isVdpAvailable() == 0 || m_vdpForms.isOpen()) return 0;
    const std::optional<std::string> name = m_vdpForms.acceptName(record);
    if (!name) return 0;
    m_vdpForms.enter(*name);
    std::array<int16_t, 4> box {};
    // Four signed 16-bit values, 2 bytes apart.
    for (size_t i = 0; i < box.size(); ++i)
        box[i] = static_cast<int16_t>(LoadLittleEndian16(record + GVdpFormTable::kBoxAt + 2 * i));
    const uint16_t intent = LoadLittleEndian16(record + GVdpFormTable::kIntentAt);
    uint16_t status = sendPostScriptText(GVdpFormTable::definitionText(*name, intent, box));
    if (status == 0) {
        // The header follows the definition text, and both must go out before the form counts as
        // open.
        auto* header = new (std::nothrow) GDownloadHeaderCommand(kFormHeader, 0);
        status = header != nullptr ? sendDrawingCommand(header) : kOutOfMemory;
    }
    if (status != 0) return 0;
    // Only from here on can endVdpForm succeed, since it requires an open form.
    m_vdpForms.open(*name);
    return 1;
}

uint16_t GDeviceNT::endVdpForm(const uint8_t* record, uint8_t* answer)
{
    uint16_t result = 0;
    // The order of the tests matters: the end text is sent only once the size, the open form, the
    // availability and the name have all been checked. The record's name must equal the one given
    // at the begin.
    if (LoadLittleEndian16(record + GVdpFormTable::kSizeAt) == GVdpFormTable::kRecordSize && m_vdpForms.isOpen() &&
        isVdpAvailable() != 0 && GVdpFormTable::givenName(record) == m_vdpForms.lastGivenName() &&
        sendPostScriptText(GVdpFormTable::endText()) == 0) {
        const std::string& name = m_vdpForms.openName();
        // Zeroing the whole field first leaves no old bytes behind a shorter name.
        std::memset(answer + GVdpFormTable::kNameAt, 0, GVdpFormTable::kNameField);
        std::memcpy(answer + GVdpFormTable::kNameAt, name.data(), name.size());
        StoreLittleEndian16(answer + GVdpFormTable::kMarkerAt, GVdpFormTable::kMarker);
        StoreLittleEndian16(answer + GVdpFormTable::kSizeAt, GVdpFormTable::kRecordSize);
        result = 1;
    }
    // A failed end removes the form from the table, so that placeVdpForm does not find a form that
    // was never completed.
    if (result == 0 && m_vdpForms.isOpen()) (void)m_vdpForms.remove(m_vdpForms.openName());
    // Closed on success and failure alike, so the next begin is not blocked.
    m_vdpForms.close();
    return result;
}

uint16_t GDeviceNT::placeVdpForm(const uint8_t* record)
{
    if (LoadLittleEndian16(record + GVdpFormTable::kSizeAt) != GVdpFormTable::kRecordSize) return 0;
    // A form cannot be placed while another is being defined.
    if (m_vdpForms.isOpen() || isVdpAvailable() == 0) return 0;
    const std::string name = GVdpFormTable::givenName(record);
    if (!m_vdpForms.contains(name)) return 0;
    std::array<uint32_t, 6> matrix {};
    // The six matrix entries are read as raw 32-bit words, 4 bytes apart, and left for placeText
    // to interpret; it may decline and return no text.
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = LoadLittleEndian32(record + GVdpFormTable::kMatrixAt + 4 * i);
    const std::optional<std::string> text = GVdpFormTable::placeText(name, matrix);
    return text && sendPostScriptText(*text) == 0 ? 1 : 0;
}

uint16_t GDeviceNT::deleteVdpForm(const uint8_t* record)
{
    if (LoadLittleEndian16(record + GVdpFormTable::kSizeAt) != GVdpFormTable::kRecordSize) return 0;
    if (isVdpAvailable() == 0) return 0;
    const std::string name = GVdpFormTable::givenName(record);
    if (!m_vdpForms.contains(name)) return 0;
    // The table entry goes only after the delete text has been sent. If sending fails, the name
    // stays known and the deletion can be tried again.
    if (sendPostScriptText(GVdpFormTable::deleteText(name)) != 0) return 0;
    (void)m_vdpForms.remove(name);
    return 1;
}
