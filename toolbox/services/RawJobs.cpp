#include "toolbox/services/RawJobs.h"

#include "platform/kvcommon/CSSystem.h"
#include "platform/spooler/Winspool.h"
#include "toolbox/services/SvcResources.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace kv::svc {

namespace {

constexpr uint32_t kDisclaimerResource = 143;
constexpr uint8_t kPMLSetRequest = 0x04;
constexpr uint8_t kPMLObjectIdType = 0x00;
constexpr uint8_t kPMLSignedInteger = 0x08;
constexpr uint8_t kPMLFinalBlockType = 0x20;

// A PML set request: request byte, object identifier element, value element.
std::vector<uint8_t> setRequest(
    std::initializer_list<uint8_t> objectId, uint8_t valueType, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> request;
    request.reserve(5 + objectId.size() + value.size());
    request.push_back(kPMLSetRequest);
    request.push_back(kPMLObjectIdType);
    request.push_back(static_cast<uint8_t>(objectId.size()));
    for (uint8_t part : objectId)
        request.push_back(part);
    request.push_back(valueType);
    request.push_back(static_cast<uint8_t>(value.size()));
    for (uint8_t byte : value)
        request.push_back(byte);
    return request;
}

// A selection in the builder's form: no bytes for 0, one byte when bits 8 to
// 15 are clear, else those two bytes most significant first (a negative value
// becomes its 16-bit two's complement).
std::vector<uint8_t> selectionBytes(int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    if (v == 0) return {};
    if ((v & 0xFF00) == 0) return {static_cast<uint8_t>(v)};
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The request framed as a PML block in PCL: ESC "&b" n "W" "PML " request.
std::vector<uint8_t> pmlBlock(const std::vector<uint8_t>& request)
{
    std::string head = "\x1b&b" + std::to_string(request.size() + 4) + "WPML ";
    std::vector<uint8_t> block(head.begin(), head.end());
    block.insert(block.end(), request.begin(), request.end());
    return block;
}

}  // namespace

int SendRawJob(const char* printerName, uint32_t jobId)
{
    // Resource 143 of the job type is the usage report's disclaimer, a text
    // the toolbox shows, never a job.
    if (jobId == kDisclaimerResource) return 0;
    std::span<const uint8_t> job = FindSvcResource(kResType_RawJob, static_cast<uint16_t>(jobId));
    if (job.empty()) return 0;
    return SendRawBuffer(printerName, job.data(), static_cast<uint32_t>(job.size()));
}

int SendRawBuffer(const char* printerName, const uint8_t* buffer, uint32_t length)
{
    if (!printerName || (!buffer && length > 0)) return 0;
    std::string name = printerName;
    HANDLE printer = nullptr;
    if (!OpenPrinterA(name.data(), &printer, nullptr)) return 0;
    std::string document = "Printer Services", raw = "RAW";
    DOC_INFO_1A doc {document.data(), nullptr, CSGetOSVersion() == kCSOsNT ? raw.data() : nullptr};
    if (StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
        ClosePrinter(printer);
        return 0;
    }
    bool sent = false;
    if (StartPagePrinter(printer)) {
        // A write may take fewer bytes than asked; the next one starts at the
        // first byte not yet written. A write that takes nothing ends the job.
        uint32_t done = 0;
        while (done < length) {
            DWORD written = 0;
            auto* next = const_cast<uint8_t*>(buffer + done);
            if (!WritePrinter(printer, next, length - done, &written) || written == 0 || written > length - done) break;
            done += written;
        }
        sent = done == length;
        sent = EndPagePrinter(printer) && sent;
    }
    // A job that lost a byte is taken back whole, never queued: a printer
    // must not get half a cleaning or alignment job.
    if (sent)
        sent = EndDocPrinter(printer) != 0;
    else
        AbortPrinter(printer);
    ClosePrinter(printer);
    return sent ? 1 : 0;
}

int BuildAlignmentJob(uint8_t* out, size_t capacity, const AlignSelection& s)
{
    if (!out) return 0;
    const struct {
        uint8_t group, detail;
        int32_t value;
    } selections[] = {
        {2, 5, s.groupA},
        {3, 5, s.groupC},
        {4, 5, s.meanAC},
        {2, 6, s.groupB},
        {3, 6, s.groupD},
        {4, 6, s.meanBD},
        {1, 7, s.groupE},
        {2, 7, s.unset[0]},
        {3, 7, s.unset[1]},
        {4, 7, s.unset[2]},
    };
    std::vector<std::vector<uint8_t>> blocks;
    for (const auto& sel : selections)
        blocks.push_back(pmlBlock(setRequest(
            {0x01, 0x04, 0x01, 0x05, 0x03, sel.group, sel.detail}, kPMLSignedInteger, selectionBytes(sel.value))));
    blocks.push_back(pmlBlock(setRequest({0x01, 0x04, 0x01, 0x05, 0x01, 0x08}, kPMLFinalBlockType, {15})));

    size_t total = 0;
    for (const auto& block : blocks) {
        if (block.size() > capacity - total) return 0;
        std::memcpy(out + total, block.data(), block.size());
        total += block.size();
    }
    return 1;
}

}  // namespace kv::svc
