#pragma once
#include "toolbox/services/SvcApi.h"

#include <cstddef>
#include <cstdint>

// Raw service jobs: PJL-framed PCL 3 streams with PML set requests in PCL,
// stored whole as KVSVC resources or built from the user's alignment choices,
// and sent through the spooler as document "Printer Services".
namespace kv::svc {

inline constexpr uint16_t kResType_RawJob = 2830;

// Stored jobs, by resource id.
enum RawJobId : uint16_t {
    eRawJob_CleanLevel1 = 129,
    eRawJob_CleanLevel2 = 130,
    eRawJob_CleanLevel3 = 131,
    eRawJob_InkGauge = 133,
};

// The alignment selection record the alignment dialog fills, in its order.
// The values are the dialog's choices; the means are (A + C) / 2 and
// (B + D) / 2, truncated toward zero.
struct AlignSelection {
    void* dialog;  // the selection dialog's window
    int32_t groupE;
    int32_t unset[3];  // never set by the dialog; sent as they are
    int32_t reserved1;
    int32_t groupA;
    int32_t groupC;
    int32_t meanAC;
    int32_t reserved2;
    int32_t groupB;
    int32_t groupD;
    int32_t meanBD;
};

// Sends the stored job `jobId` to the printer. Non-zero only when the job
// exists and every byte of it was spooled in a started document and page; a
// job cut short is aborted, not queued. A job id with no stored job opens no
// printer.
KVSVC_API int SendRawJob(const char* printerName, uint32_t jobId);

// Sends length bytes the same way.
KVSVC_API int SendRawBuffer(const char* printerName, const uint8_t* buffer, uint32_t length);

// Writes the alignment job (eleven PML blocks, no PJL frame) at the start of
// out. 1 when the whole job fits in capacity bytes; 0 when a block would not
// fit, with the blocks before it written.
KVSVC_API int BuildAlignmentJob(uint8_t* out, size_t capacity, const AlignSelection& selection);

}  // namespace kv::svc
