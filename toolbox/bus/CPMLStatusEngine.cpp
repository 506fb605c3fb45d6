/*
 * Answers numbered printer queries and turns printer values into bus events, both through a table
 * of MIB rows chosen by the printer's name. The constructor makes one object for each row the
 * table has; queries read rows through ReadValue and ReadText and store the results little-endian
 * at fixed offsets of the record. EnableTraps fills the list of trap objects, and until then
 * neither OnTrap nor a poll has an object to work on. Values from traps, polls and registration
 * all end in MapValueToEvents, which adds or deletes events in the context. m_trapLock guards the
 * list and is not held during printer requests.
 */
#include "toolbox/bus/CPMLStatusEngine.h"

#include "platform/bytes/LittleEndian.h"
#include "toolbox/bus/BusEnums.h"
#include "toolbox/bus/CContext.h"
#include "toolbox/bus/CQueryRecord.h"
#include "toolbox/bus/CStatusChannel.h"
#include "toolbox/bus/QueryRecordLayout.h"
#include "toolbox/bus/pml/CPMLObject.h"
#include "toolbox/bus/pml/CValueCodec.h"
#include "toolbox/bus/pml/PMLObjectRequest.h"
#include "toolbox/bus/pml/PMLTypes.h"
#include "toolbox/bus/queue/CBusRequest.h"
#include "toolbox/bus/queue/CStatusMechanism.h"
#include "toolbox/bus/status/StatusMechanisms.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <chrono>
#include <cstring>
#include <ctime>

// The mechanism, codec and notifier of an engine, shared with every request
// its objects queue: a request still queued when the engine goes keeps them.
struct CPMLStatusEngine::Parts {
    std::unique_ptr<CStatusMechanism> mechanism;
    std::unique_ptr<CValueCodec> codec;
    std::unique_ptr<CTrapNotifier> notifier;
};

namespace {

using kv::platform::LoadLittleEndian16;
using kv::platform::StoreLittleEndian16;
using kv::platform::StoreLittleEndian32;
namespace layout = query_layout;

constexpr uint16_t kWriteIdPowerMode = 600;
constexpr uint16_t kRowStatusBits = 10;
constexpr uint16_t kRowSupplyChange = 91;
// Applied to an object's row number before it is looked up in the event maps, so only its low 12
// bits count.
constexpr uint32_t kEventTypeMask = 0xFFF;
constexpr uint32_t kMaxDropVolume = 40000;
constexpr uint32_t kDrainCapacity = 1024;
// How long one poll goes on draining while traps keep coming: a printer that
// never stops sending holds its caller no longer.
constexpr int64_t kTrapPollLimitMs = 10000;
// Copied with sizeof, so the 12 bytes written include the terminating zero.
constexpr char kUnsupported[] = "unsupported";

// The day number the supply dates are compared by.
int32_t dayNumber(int32_t year, int32_t month, int32_t day) { return year * 365 + month * 30 + day; }

// Uses the local date. The C library counts years from 1900 and months from 0, hence the
// additions: 1 March 2024 gives 2024 * 365 + 3 * 30 + 1 = 738851.
int32_t today()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

// The lock is held for as long as the engine handles the trap, so Detach cannot return in the
// middle of one. After Detach a trap is dropped with 0.
int CPMLTrapNotifier::OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t valueLength)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_engine ? m_engine->OnTrap(identifier, identifierLength, value, valueLength) : 0;
}

void CPMLTrapNotifier::Detach()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_engine = nullptr;
}

// The two PML transports get a notifier that calls back into the engine; the two network ones get
// one without an engine pointer, and their changes are found by polling. Null means an unsupported
// type or a failed allocation, and the engine's constructor gives up on it.
std::unique_ptr<CTrapNotifier> CreateTrapNotifier(uint32_t mechanismType, CPMLStatusEngine* engine)
{
    try {
        switch (mechanismType) {
        case eStatus_LocalPML:
        case eStatus_Dot4PML:
            return std::make_unique<CPMLTrapNotifier>(engine);
        case eStatus_NetworkPML:
        case eStatus_RawSNMP:
            return std::make_unique<CSnmpTrapNotifier>();
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

// Sets ok to true only as its last step, so each early return leaves an engine the caller must not
// use, though it can still be destroyed: the parts and objects made so far are held by smart
// pointers, and the destructor checks for the ones that are null.
CPMLStatusEngine::CPMLStatusEngine(CContext* context, CStatusChannel* channel, bool& ok)
    : m_context(context), m_channel(channel)
{
    ok = false;
    if (!channel || !context) return;
    const uint32_t type = channel->GetMechanismType();
    if (type != eStatus_LocalPML && type != eStatus_NetworkPML && type != eStatus_RawSNMP && type != eStatus_Dot4PML)
        return;
    const DiscoverInfo& discover = context->GetDiscoverInfo();
    m_parts = std::make_shared<Parts>();
    m_parts->mechanism = CreateStatusMechanism(
        type, discover.PortName, discover.SNMPCommunityName, discover.SNMPPortName, discover.SNMPAddressType);
    m_parts->codec = CreateValueCodec(type);
    m_parts->notifier = CreateTrapNotifier(type, this);
    if (!m_parts->mechanism || !m_parts->codec || !m_parts->notifier) return;

    m_mibType = GetMibTypeFromSPC(discover.DetectedRealName);
    m_table = &GetMibTable(m_mibType);
    for (uint16_t row = 0; row < kMibRowCount; ++row) {
        const PMLObjectDescriptor& descriptor = m_table->rows[row];
        if (!descriptor.IsPresent()) continue;
        // The object gets the descriptor's identifier without its first two bytes, while
        // identifierLength counts them: a length of 10 gives 8 bytes starting at index 2. A
        // present row must therefore have a length of at least 2.
        std::span<const uint8_t> identifier(descriptor.identifier.data() + 2, descriptor.identifierLength - 2u);
        m_objects[row] = CreatePMLObject(identifier, descriptor.valueType, descriptor.accessFlags, row,
            m_parts->mechanism.get(), m_parts->codec.get(), m_parts->notifier.get());
        if (!m_objects[row]) return;
        // The object was made with bare pointers into the parts; the shared owner is what keeps
        // those pointers valid for requests that outlive the engine.
        m_objects[row]->SetOwner(m_parts);
    }
    ok = true;
}

CPMLStatusEngine::~CPMLStatusEngine()
{
    // Comes first: once Detach returns, no trap can enter the engine while its objects are being
    // taken down. The cast holds because CreateTrapNotifier makes a CPMLTrapNotifier for the PML
    // types.
    if (m_parts && m_parts->notifier && m_parts->notifier->IsPML())
        static_cast<CPMLTrapNotifier*>(m_parts->notifier.get())->Detach();
    // Registrations are ended while the objects and the mechanism still exist, and whether or not
    // DisableTraps was called before.
    for (std::unique_ptr<CPMLObject>& object : m_objects)
        if (object && (object->AccessFlags() & ePMLAccess_Trap) && object->IsTrapRegistered())
            object->ForceDisableTrap();
    for (std::unique_ptr<CPMLObject>& object : m_objects)
        object.reset();
    // Requests still queued hold the parts; they go with the last of them.
}

CStatusMechanism* CPMLStatusEngine::Mechanism() const { return m_parts ? m_parts->mechanism.get() : nullptr; }

bool CPMLStatusEngine::IsPMLNotifier() const { return m_parts && m_parts->notifier && m_parts->notifier->IsPML(); }

// Null both for a row outside the table and for one this printer's table lacks, so callers use it
// to ask whether the printer has the row at all.
CPMLObject* CPMLStatusEngine::Object(uint16_t row) const { return row < kMibRowCount ? m_objects[row].get() : nullptr; }

// Sets value to 0 before anything can fail, so an absent row leaves no earlier reading behind. The
// type is written only on success.
bool CPMLStatusEngine::ReadValue(uint16_t row, uint32_t& value, uint8_t* type)
{
    CPMLObject* object = Object(row);
    value = 0;
    if (!object) return false;
    uint8_t readType = 0;
    if (object->GetValue(value, readType) != 0) return false;
    if (type) *type = readType;
    return true;
}

bool CPMLStatusEngine::ReadText(uint16_t row, uint8_t* out, uint32_t size)
{
    CPMLObject* object = Object(row);
    if (!object) return false;
    uint8_t type = 0;
    return object->GetString({out, size}, type) == 0;
}

// Returns 0 whatever becomes of the request, so a status taken from it counts as success in the
// callers' checks.
int CPMLStatusEngine::AddEvent(uint32_t type)
{
    m_context->EventRequest(CContext::eEventReq_Add, type, nullptr);
    return 0;
}

int CPMLStatusEngine::DeleteEvent(uint32_t type)
{
    m_context->EventRequest(CContext::eEventReq_Delete, type, nullptr);
    return 0;
}

// Answers 1 when the query is served and 0 otherwise. On 0 some fields may already be written,
// since several queries stop at the first row that cannot be read.
int CPMLStatusEngine::QueryPrinter(CQueryRecord& record, uint32_t)
{
    const uint16_t id = record.QueryId();
    // Every store below uses a fixed offset of the query's layout, so a record whose size differs
    // from that layout is turned away before its buffer is touched.
    if (record.Size() != QueryResultSize(id) || record.Size() == 0) return 0;
    if (id < 101 || id > 144 || id == 121 || id == 141 || id == 142) return 0;
    uint8_t* out = record.Buffer();
    uint32_t value = 0;
    switch (id) {
    case 101:
        return QuerySupplyInfo(out);
    case 102:
        return QuerySupplyInfo2(out);
    case 103:
        return QueryHeads(out);
    case 104:
        return QueryDropVolumes(out);
    case 105:
    case 106:
    case 107:
    case 108:
        return QueryLegacyMedia(id, out);
    case 109:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
        return QueryHardware(id, out);
    case 115:
    case 130:
    case 131:
        return QueryPrintJob(id, out);
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 122:
    case 133:
        return QueryPrintEngine(id, out);
    case 123:
    case 124:
    case 132:
        // No row is read for these three: 123 gets both fields, 124 only the memory figure of 0,
        // and 132 only the date code text.
        if (id != 132) StoreLittleEndian32(out + layout::PSInfo::PSMemory.offset, 0);
        if (id != 124) std::memcpy(out + layout::PSInfo::PSDateCode.offset, kUnsupported, sizeof kUnsupported);
        return 1;
    case 125:
        // The blocks lie in consecutive rows from 98 on, block 2 being row 100. One unreadable
        // block fails the whole query.
        for (uint16_t block = 0; block < layout::NVRAMInfo::kBlockCount; ++block)
            if (!ReadText(static_cast<uint16_t>(98 + block), out + layout::NVRAMInfo::Block.At(block),
                    layout::NVRAMInfo::Block.size))
                return 0;
        return 1;
    case 126: {
        using namespace layout::RequiredMediaInfo;
        // Either field is enough for success, and the field that could not be read keeps what the
        // buffer held.
        bool size = false, type = false;
        if (ReadValue(114, value)) size = true, StoreLittleEndian16(out + MediaSize.offset, value);
        if (ReadValue(115, value)) type = true, StoreLittleEndian16(out + MediaType.offset, value);
        return size || type ? 1 : 0;
    }
    case 127:
        return QueryTray2(out);
    case 128: {
        using namespace layout::TrayMediaInfo;
        if (!ReadValue(117, value)) return 0;
        StoreLittleEndian16(out + MediaSize.offset, value);
        if (!ReadValue(119, value)) return 0;
        StoreLittleEndian16(out + MediaType.offset, value);
        // Size and type are required, but this row is optional: the empty flag is stored only when
        // it reads 0, and a failed read does not fail the query.
        if (ReadValue(121, value) && value == 0) StoreLittleEndian32(out + ValidFields.offset, kIsTrayEmpty);
        return 1;
    }
    case 129: {
        using namespace layout::LCDPanelInfo;
        return ReadText(122, out + Line1.offset, Line1.size) && ReadText(123, out + Line2.offset, Line2.size) ? 1 : 0;
    }
    case 134:
        if (!ReadValue(129, value)) return 0;
        // The count is split into sixteens and a rest: 37 is stored as 2 and 5, since 2 * 16 + 5 =
        // 37.
        StoreLittleEndian16(out + layout::PagesPrintedInfo::Sixteens.offset, value >> 4);
        StoreLittleEndian16(out + layout::PagesPrintedInfo::Remainder.offset, value & 15);
        return 1;
    case 135:
        if (!ReadValue(130, value)) return 0;
        // Only a matching state writes its word. For any other value both words stay as the buffer
        // came, so a caller that tests them for 0 depends on what the record held before.
        if (value == 10) StoreLittleEndian16(out + layout::JobInfoState::StateIsTen.offset, 1);
        if (value == 3) StoreLittleEndian16(out + layout::JobInfoState::StateIsThree.offset, 1);
        return 1;
    case 136:
        return QueryDeviceId(out);
    case 137:
        if (!ReadValue(76, value)) return 0;
        StoreLittleEndian16(out + layout::SupplyLevels::Level.At(0), value);
        if (!ReadValue(79, value)) return 0;
        StoreLittleEndian16(out + layout::SupplyLevels::Level.At(1), value);
        return 1;
    case 138: {
        using namespace layout::NvramBlocks;
        // Row 132 may run on over the second block, which row 136 then covers.
        if (!ReadText(132, out + FirstBlock.offset, FirstBlock.size + SecondBlock.size)) return 0;
        // The zeroed scratch replaces the whole second block, so nothing that ran over from row
        // 132 is left behind a shorter text.
        uint8_t scratch[SecondBlock.size] = {};
        if (!ReadText(136, scratch, sizeof scratch)) return 0;
        std::memcpy(out + SecondBlock.offset, scratch, sizeof scratch);
        return 1;
    }
    case 139:
    case 140:
        return ReadText(id == 139 ? 127 : 128, out + layout::ObjectText16::Text.offset, layout::ObjectText16::Text.size)
            ? 1
            : 0;
    case 143: {
        using namespace layout::OnePenPrinterInfo;
        // Each of the three reads is optional and the answer is 1 even when none succeeds; fields
        // that were not read keep their former content.
        if (ReadValue(133, value)) StoreLittleEndian32(out + BatteryLevel.offset, value);
        if (ReadValue(134, value)) StoreLittleEndian32(out + PowerMode.offset, value);
        ReadText(31, out + PenType.offset, PenType.size);
        return 1;
    }
    case 144: {
        using namespace layout::StatusWords;
        uint32_t valid = 0;
        // Bit i of the valid mask stands for word i, not for the row number. If rows 10 and 14 can
        // be read and 37 cannot, the mask is 1 + 4 = 5; with no row read the query fails.
        const uint16_t rows[kWordCount] = {10, 37, 14};
        for (int i = 0; i < kWordCount; ++i)
            if (ReadValue(rows[i], value)) {
                StoreLittleEndian32(out + Word.At(static_cast<size_t>(i)), value);
                valid |= 1u << i;
            }
        StoreLittleEndian32(out + ValidFields.offset, valid);
        return valid ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Splits a supply text of the form part~days. The tilde is overwritten with a zero, so the
// caller's buffer keeps just the part number, and the digits are counted as days after 1 January
// 1994: 365 gives 1 January 1995. The three date pointers are filled together when day is not
// null, and only if there is a date. The result is 1 when that date is near.
int16_t CPMLStatusEngine::ReadExpiry(uint8_t* text, uint16_t* day, uint16_t* month, uint16_t* year)
{
    constexpr size_t kTextSize = layout::SupplyInfo::PartNum.size;
    // The search is bounded by the field size because a text that fills the field need not end in
    // a zero. The digit loop stops at the same bound.
    auto* tilde = static_cast<uint8_t*>(std::memchr(text, '~', kTextSize));
    if (!text[0] || !tilde) return 0;
    *tilde = 0;
    const uint8_t* digits = tilde + 1;
    const uint8_t* end = text + kTextSize;
    uint32_t number = 0;
    bool any = false;
    for (; digits < end && *digits >= '0' && *digits <= '9'; ++digits) {
        number = number * 10 + static_cast<uint32_t>(*digits - '0');
        any = true;
    }
    const auto days = static_cast<uint16_t>(number);
    // A tilde without digits, or a count of 0, means no date. The part number has been cut off at
    // the tilde all the same.
    if (!any || days == 0) return 0;
    using namespace std::chrono;
    const year_month_day date {
        sys_days {year_month_day {std::chrono::year {1994}, January, 1d}} + std::chrono::days {days}};
    const auto y = static_cast<int32_t>(date.year()), m = static_cast<int32_t>(static_cast<unsigned>(date.month())),
               d = static_cast<int32_t>(static_cast<unsigned>(date.day()));
    if (day) {
        *day = static_cast<uint16_t>(d);
        *month = static_cast<uint16_t>(m);
        *year = static_cast<uint16_t>(y);
    }
    // Near means 1 to 10 days ahead: on 10 March a date of 15 March gives 5 and the answer 1. The
    // day itself, past dates and anything from 11 days on give 0.
    const int32_t ahead = dayNumber(y, m, d) - today();
    return ahead >= 1 && ahead <= 10 ? 1 : 0;
}

int CPMLStatusEngine::QuerySupplyInfo(uint8_t* out)
{
    using namespace layout::SupplyInfo;
    uint32_t value = 0;
    // Only the success of this read matters, as its value is overwritten: a printer that cannot
    // answer row 50 fails the query before any supply is read.
    if (!ReadValue(50, value)) return 0;
    for (size_t j = 0; j < layout::kRunLength; ++j) {
        uint8_t* part = out + PartNum.At(j);
        if (!ReadText(kMibSupplyPartRows[j], part, PartNum.size)) return 0;
        uint16_t day = 0, month = 0, year = 0;
        const int16_t near = ReadExpiry(part, &day, &month, &year);
        StoreLittleEndian16(out + NearExp.At(j), static_cast<uint16_t>(near));
        // ReadExpiry leaves the day at 0 when the text holds no date, and the record's date fields
        // are then not written.
        if (day) {
            StoreLittleEndian16(out + ExpDay.At(j), day);
            StoreLittleEndian16(out + ExpMonth.At(j), month);
            StoreLittleEndian16(out + ExpYear.At(j), year);
        }
    }
    for (size_t k = 0; k < layout::kRunLength; ++k) {
        if (!ReadValue(kMibSupplySourceRows[k], value)) return 0;
        out[Source.At(k)] = static_cast<uint8_t>(value);
    }
    return 1;
}

int CPMLStatusEngine::QuerySupplyInfo2(uint8_t* out)
{
    using namespace layout::SupplyInfo2;
    for (size_t j = 0; j < layout::kRunLength; ++j) {
        // ReadExpiry cuts the text in place and this record keeps only the near flag, so the part
        // text goes to a scratch buffer.
        uint8_t scratch[layout::SupplyInfo::PartNum.size] = {};
        if (!ReadText(kMibSupplyPartRows[j], scratch, sizeof scratch)) return 0;
        StoreLittleEndian16(
            out + NearExpiry.At(j), static_cast<uint16_t>(ReadExpiry(scratch, nullptr, nullptr, nullptr)));
    }
    for (size_t k = 0; k < layout::kRunLength; ++k) {
        uint32_t value = 0;
        if (!ReadValue(kMibSupplyLevelRows[k], value)) return 0;
        out[Level.At(k)] = static_cast<uint8_t>(value);
    }
    return 1;
}

int CPMLStatusEngine::QueryHeads(uint8_t* out)
{
    for (size_t k = 0; k < layout::kRunLength; ++k) {
        uint32_t value = 0;
        if (!ReadValue(kMibHeadStatusRows[k], value)) return 0;
        // The status is passed on unjudged, as its low 16 bits. EnableTraps is the one that looks
        // for the values 5 and 6 in it.
        StoreLittleEndian16(out + layout::PrintHeadInfo::IsWarningOrFailed.At(k), value);
    }
    return 1;
}

int CPMLStatusEngine::QueryDropVolumes(uint8_t* out)
{
    using layout::DVCInfo::PenDropVolumes;
    // All volumes are marked first, so that when a later head fails the query, the heads not yet
    // read show 0xFFFFFFFF and not stale content.
    for (size_t k = 0; k < layout::kRunLength; ++k)
        StoreLittleEndian32(out + PenDropVolumes.At(k), 0xFFFFFFFFu);
    for (size_t k = 0; k < layout::kRunLength; ++k) {
        uint32_t value = 0;
        uint8_t type = 0;
        // The value is unsigned here, so the upper limit also turns away negative readings: -1
        // arrives as 4294967295, far above 40000.
        if (!ReadValue(kMibHeadDropVolumeRows[k], value, &type) || type != ePMLType_SignedInteger ||
            value > kMaxDropVolume)
            return 0;
        StoreLittleEndian32(out + PenDropVolumes.At(k), value);
    }
    return 1;
}

int CPMLStatusEngine::QueryLegacyMedia(uint16_t id, uint8_t* out)
{
    using namespace layout::LegacyMediaInfo;
    // Query 105 wants both the values and the flag, 107 only the values and 108 only the flag. 106
    // succeeds without writing anything.
    if (id == 106) return 1;
    uint32_t value = 0;
    if (id == 105 || id == 107) {
        for (size_t k = 0; k < layout::kRunLength; ++k) {
            if (kMibLegacyMediaRows[k] == kMibNoRow || !ReadValue(kMibLegacyMediaRows[k], value)) return 0;
            StoreLittleEndian16(out + Values.At(k), value);
        }
    }
    if (id == 105 || id == 108) {
        StoreLittleEndian16(out + Flag.offset, 0);
        if (!ReadValue(23, value)) return 0;
        const PMLObjectDescriptor& row = m_table->rows[23];
        const PMLEventMapEntry* map = row.overrideMap ? row.overrideMap : row.eventMap;
        // The flag becomes 1 as soon as one map entry shares no bit with the value. With masks 1
        // and 2, a value of 3 leaves it 0, while a value of 1 sets it because 2 & 1 is 0.
        for (uint16_t i = 0; map && i < row.entryCount; ++i)
            if ((map[i].mask & value) == 0) StoreLittleEndian16(out + Flag.offset, 1);
    }
    return 1;
}

// Query 109 reads all the fields, 110 to 114 one each. The answer is 1 even when reads fail, so
// the valid bits are the only sign of which fields were read; HardwareValue is stored in either
// case.
int CPMLStatusEngine::QueryHardware(uint16_t id, uint8_t* out)
{
    using namespace layout::HardwareInfo;
    uint32_t valid = 0;
    const bool all = id == 109;
    if ((all || id == 112) && ReadText(90, out + SerialNumber.offset, SerialNumber.size)) valid |= kSerialNumberRead;
    if ((all || id == 110) && ReadText(4, out + PrintModel.offset, PrintModel.size)) valid |= kPrintModelRead;
    if ((all || id == 111) && ReadText(5, out + FirmwareVersion.offset, FirmwareVersion.size))
        valid |= kFirmwareVersionRead;
    if (all || id == 113) {
        uint32_t value = 0;
        if (ReadValue(3, value)) valid |= kHardwareValueRead;
        StoreLittleEndian32(out + HardwareValue.offset, value);
    }
    if ((all || id == 114) && ReadText(127, out + Bod.offset, Bod.size)) valid |= kBodRead;
    StoreLittleEndian32(out + ValidFields.offset, valid);
    return 1;
}

int CPMLStatusEngine::QueryPrintJob(uint16_t id, uint8_t* out)
{
    using namespace layout::PrintJobInfo;
    uint32_t value = 0;
    // 115 asks for the page position only, 131 for the PDL only, and 130 for both, so each test
    // excludes the one query that does not want the field.
    if (id != 131) {
        if (!ReadValue(15, value)) return 0;
        StoreLittleEndian16(out + PagePosition.offset, value * 300);
    }
    if (id != 115) {
        if (!ReadValue(124, value)) return 0;
        StoreLittleEndian16(out + CurrentPDL.offset, value);
    }
    return 1;
}

// Query 116 takes every field, the others one each. Most unreadable rows fail the query, but the
// ready state is judged more mildly, which is why the result is kept in a variable.
int CPMLStatusEngine::QueryPrintEngine(uint16_t id, uint8_t* out)
{
    using namespace layout::PrintEngineInfo;
    const bool all = id == 116;
    uint32_t value = 0;
    if (all || id == 117) {
        if (!ReadValue(11, value)) return 0;
        StoreLittleEndian32(out + PageCount.offset, value);
    }
    if (all || id == 119) {
        if (!ReadText(94, out + BlockMessage.offset, BlockMessage.size)) return 0;
    }
    if (all || id == 120) {
        if (!ReadText(95, out + CurrentJob.offset, CurrentJob.size)) return 0;
    }
    if (all || id == 122) std::memcpy(out + LastJob.offset, kUnsupported, sizeof kUnsupported);
    int result = 1;
    if (all || id == 118) {
        // Ready is assumed until a row says otherwise. Row 37 is asked only if row 10 cannot be
        // read, and a nonzero answer from the row that was read clears the word. With neither
        // readable, 118 fails, while 116 carries on with ready left at 1.
        StoreLittleEndian16(out + IsReady.offset, 1);
        if (ReadValue(kRowStatusBits, value) || ReadValue(37, value)) {
            if (value) StoreLittleEndian16(out + IsReady.offset, 0);
        } else if (id == 118) {
            result = 0;
        }
    }
    if (all || id == 133) {
        StoreLittleEndian16(out + IsBusy.offset, 0);
        if (!ReadValue(0, value)) return 0;
        if (value) StoreLittleEndian16(out + IsBusy.offset, 1);
    }
    return result;
}

int CPMLStatusEngine::QueryTray2(uint8_t* out)
{
    using namespace layout::TrayMediaInfo;
    uint32_t valid = 0, value = 0;
    // A printer without row 44 skips this step; one that has the row but cannot answer it fails
    // the query.
    if (Object(44)) {
        if (!ReadValue(44, value)) return 0;
        valid |= kTrayRead;
        if (!(value & 2)) valid |= kTrayClear;
    }
    if (ReadValue(116, value)) StoreLittleEndian16(out + MediaSize.offset, value), valid |= kMediaSizeRead;
    if (ReadValue(118, value)) StoreLittleEndian16(out + MediaType.offset, value), valid |= kMediaTypeRead;
    // Row 120 has the last word when it can be read: 0 means empty, and anything else means not
    // empty without a look at row 43. Row 43 decides, by the bit of value 2, only when row 120
    // fails.
    if (ReadValue(120, value)) {
        if (value == 0) valid |= kIsTrayEmpty;
    } else if (ReadValue(43, value) && (value & 2)) {
        valid |= kIsTrayEmpty;
    }
    StoreLittleEndian32(out + ValidFields.offset, valid);
    return 1;
}

int CPMLStatusEngine::QueryDeviceId(uint8_t* out)
{
    using namespace layout::DeviceIdInfo;
    CStatusMechanism* mechanism = Mechanism();
    if (!mechanism) return 0;
    char* text = reinterpret_cast<char*>(out + DeviceId.offset);
    // Clears one byte more than the mechanism may fill, so the text ends in a zero even at full
    // length. The stored length is then counted from the text itself, not taken from the
    // mechanism's figure.
    std::memset(text, 0, DeviceId.size + 1u);
    StoreLittleEndian16(out + Length.offset, 0);
    uint32_t length = 0;
    if (!mechanism->GetDeviceID(text, DeviceId.size, &length, "") || length == 0) return 0;
    StoreLittleEndian16(out + Length.offset, static_cast<uint16_t>(strnlen(text, DeviceId.size)));
    return 1;
}

// Accepts the one write id that maps to row 135. The value must point to four readable bytes in
// the machine's own byte order; they are copied out, so the pointer needs no alignment.
int CPMLStatusEngine::SetValue(uint16_t writeId, const void* value, uint32_t)
{
    if (writeId != kWriteIdPowerMode || !value) return 0;
    CPMLObject* object = Object(135);
    if (!object) return 0;
    uint32_t integer = 0, reply = 0;
    std::memcpy(&integer, value, sizeof integer);
    return object->SetValue(integer, reply) == 0 ? 1 : 0;
}

// Registers each object that can trap and at once maps its present value, so that conditions
// already standing when traps are switched on become events too. Supplies and heads that would not
// show up that way are checked at the end.
int CPMLStatusEngine::EnableTraps()
{
    int status = 0;
    if (IsPMLNotifier()) {
        if (CPMLObject* object = Object(41)) {
            uint32_t reply = 0;
            status = object->SetValue(2, reply);
        }
    }
    for (uint16_t row = 0; row < kMibRowCount; ++row) {
        CPMLObject* object = Object(row);
        if (!object || !(object->AccessFlags() & ePMLAccess_Trap)) continue;
        status = object->EnableTrap();
        if (status != 0) continue;
        {
            // The object is listed before its value is mapped, so a trap that arrives meanwhile
            // already finds it. The lock covers only the insertion, because OnTrap needs it as
            // well.
            std::lock_guard<std::mutex> lock(m_trapLock);
            m_trapList.push_back(object);
        }
        // A PML registration answers with the printer's current value; an
        // SNMP one registers nothing, and its cache holds no reading yet (a
        // zero supply-change set would raise a false event), so the value is
        // read here.
        if (!IsPMLNotifier() && PMLObjectStatus(object->Refresh()) != 0) continue;
        uint32_t value = 0;
        uint8_t type = 0;
        object->GetCachedValue(value, type);
        if (type != ePMLType_NoValue) status = MapValueToEvents(row, value, false);
    }
    if (status < 0) return 0;
    // A printer that has row 19 must be able to answer it, or the call returns 0 with the traps
    // above still registered. A printer without the row skips the check.
    if (Object(19)) {
        uint32_t value = 0;
        if (!ReadValue(19, value)) return 0;
        if (value == 2) AddEvent(36);
    }
    // Reuses query 103 for the head states. This check is optional: if the record cannot be made
    // or the query fails, the result does not change.
    auto heads = CreateQueryRecord(103);
    if (heads && QueryPrinter(*heads, 0)) {
        for (size_t k = 0; k < layout::kRunLength; ++k) {
            const uint8_t* word = heads->Buffer() + layout::PrintHeadInfo::IsWarningOrFailed.At(k);
            const uint32_t state = LoadLittleEndian16(word);
            if (state == 5 || state == 6) AddEvent(kMibHeadWarningEvents[k]);
        }
    }
    return status == 0 ? 1 : 0;
}

int CPMLStatusEngine::DisableTraps()
{
    int status = 0;
    // Each object leaves the list before its trap is disabled, so OnTrap stops matching it and the
    // lock is free during the request. A negative status ends the loop, and the entries behind it
    // stay listed for another call.
    for (;;) {
        CPMLObject* object = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_trapLock);
            if (m_trapList.empty()) break;
            object = m_trapList.front();
            m_trapList.erase(m_trapList.begin());
        }
        if (object->IsTrapRegistered()) status = object->DisableTrap();
        if (status < 0) break;
    }
    return status == 0 ? 1 : 0;
}

// PML printers are drained of waiting traps, which reach OnTrap through the notifier; for the
// network types each listed object is read again and its value mapped. Success is 1 in both
// branches, and a failed drain returns ePMLResult_Failed.
int CPMLStatusEngine::PollForTraps()
{
    if (IsPMLNotifier()) {
        // A drain that spent its whole budget is followed by the next at once,
        // each queued behind the requests of others: a flood is taken at the
        // transport's pace, not one budget per tick of the caller, and what
        // the printer says after it is heard once it is read.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTrapPollLimitMs);
        do {
            CBusRequest request(kTrapDrainPayload, sizeof kTrapDrainPayload, kDrainCapacity, Mechanism(),
                m_parts->codec.get(), m_parts->notifier.get(), eBusRequest_TrapDrain);
            request.SetOwner(m_parts);
            // A drain counts as done only if, after Submit, the request's payload equals the drain
            // payload in length and in bytes. Anything else ends the poll.
            if (!request.IsValid() || !Mechanism()->Submit(request) ||
                request.PayloadLength() != sizeof kTrapDrainPayload ||
                std::memcmp(request.Payload(), kTrapDrainPayload, sizeof kTrapDrainPayload) != 0)
                return ePMLResult_Failed;
        } while (Mechanism()->TrapsLeft() && std::chrono::steady_clock::now() < end);
        return 1;
    }
    uint32_t value = 0;
    // With the status bits at 0 and no event pending there is nothing to add or remove, so the
    // many single reads are saved. While an event is still pending the full pass must run, since
    // that is what deletes it.
    if (Object(kRowStatusBits) && ReadValue(kRowStatusBits, value) && value == 0 && m_context->EventCount() == 0)
        return 1;
    std::vector<CPMLObject*> objects;
    {
        std::lock_guard<std::mutex> lock(m_trapLock);
        // Works on a copy, so the lock is not held while each object is read from the printer.
        objects = m_trapList;
    }
    for (CPMLObject* object : objects) {
        if (PMLObjectStatus(object->Refresh()) != 0) continue;
        uint8_t type = 0;
        object->GetCachedValue(value, type);
        if (type != ePMLType_NoValue) MapValueToEvents(object->Row() & kEventTypeMask, value, false);
    }
    return 1;
}

int CPMLStatusEngine::OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t)
{
    CPMLObject* object = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_trapLock);
        for (CPMLObject* listed : m_trapList)
            if (listed->IdentifierEquals({identifier, identifierLength})) {
                object = listed;
                break;
            }
    }
    // A trap for an object that is not listed is ignored and still answered with 1.
    if (!object) return 1;
    // The trapped value is mapped as it was stored; a client reading the
    // object meanwhile may store its own answer in the cache.
    const uint8_t type = object->CachedType();
    object->SetCachedValue(value, type);
    if (type != ePMLType_NoValue) MapValueToEvents(object->Row() & kEventTypeMask, value, true);
    object->ClearChanged();
    return 1;
}

// Brings the context's events into line with one value: an event whose condition holds is added if
// missing, and one whose condition no longer holds is deleted. With mask 4 and expected 4, a value
// of 6 adds the event, since 6 & 4 is 4, and a later 2 deletes it.
int CPMLStatusEngine::MapValueToEvents(uint16_t row, uint32_t value, bool fromTrap)
{
    if (row == kRowSupplyChange) return MapSupplyChange(value);
    if (!m_table || row >= kMibRowCount) return 0;
    const PMLObjectDescriptor& descriptor = m_table->rows[row];
    const PMLEventMapEntry* map = descriptor.overrideMap ? descriptor.overrideMap : descriptor.eventMap;
    int status = 0;
    for (uint16_t i = 0; map && i < descriptor.entryCount; ++i) {
        const PMLEventMapEntry& entry = map[i];
        const bool present = m_context->FindEvent(entry.eventType) != 0;
        bool condition = false;
        switch (entry.testKind) {
        case ePMLEventTest_Masked:
            condition = (value & entry.mask) == entry.expected;
            break;
        case ePMLEventTest_Equal:
            condition = value == entry.expected;
            break;
        case ePMLEventTest_Trap:
            // True only for a value that came by trap. A trap therefore adds the event even if it
            // is already present, while a polled value deletes it.
            condition = fromTrap;
            break;
        default:
            break;
        }
        const bool forceAdd = entry.testKind == ePMLEventTest_Trap && fromTrap;
        if (present && !condition) {
            status = DeleteEvent(entry.eventType);
        } else if ((!present || forceAdd) && condition) {
            uint32_t type = entry.eventType;
            // Type 116 is settled by the job state: query 135 is asked, and state 3 turns the
            // event into 117. If the query fails, this entry is skipped and the next one examined.
            // The presence test above was made for 116 in either case.
            if (type == 116) {
                auto job = CreateQueryRecord(135);
                if (!job || !QueryPrinter(*job, 0)) continue;
                const uint8_t* word = job->Buffer() + layout::JobInfoState::StateIsThree.offset;
                if (LoadLittleEndian16(word) != 0) type = 117;
            }
            status = AddEvent(type);
        }
        if (status < 0) break;
    }
    return status;
}

// A cleared bit among the low four marks a changed supply. 15 means no change; 13, binary 1101,
// means supply 1 alone, which gives event 103 for source 2, 99 for source 3 and 95 for any other
// source.
int CPMLStatusEngine::MapSupplyChange(uint32_t value)
{
    int changed = 0, which = 0;
    for (int j = 0; j < 4; ++j)
        if (!(value & (1u << j))) ++changed, which = j;
    if (changed == 0) return 0;
    if (changed == 1) {
        uint32_t source = 0;
        if (ReadValue(kMibSupplySourceRows[which], source))
            AddEvent(static_cast<uint32_t>((source == 2 ? 102 : source == 3 ? 98 : 94) + which));
    } else {
        // Several changes share the one event 115, and the single events of the supplies concerned
        // are withdrawn. A value of 12 has bits 0 and 1 clear, so 98, 102 and 94 go, then 99, 103
        // and 95.
        AddEvent(115);
        for (int j = 0; j < 4; ++j) {
            if (value & (1u << j)) continue;
            DeleteEvent(static_cast<uint32_t>(98 + j));
            DeleteEvent(static_cast<uint32_t>(102 + j));
            DeleteEvent(static_cast<uint32_t>(94 + j));
        }
    }
    // Writes all four bits back as set, the value that the early return above takes as no change,
    // so that the same change is not reported again at the next reading.
    if (CPMLObject* object = Object(kRowSupplyChange)) {
        uint32_t reply = 0;
        object->SetValue(15, reply);
    }
    return 0;
}
