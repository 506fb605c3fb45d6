#include "tools/kvprint/SampleJob.h"

#include "engine/commands/GCommand.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GPageEnd.h"
#include "engine/device/GJobContext.h"
#include "engine/foundation/MHandle.h"
#include "tools/kvprint/SampleDocument.h"

namespace kvprint {

std::optional<JobFailure> printSampleJob(GJobContext& context, const RWWString& outputName, int pages)
{
    std::optional<JobFailure> failure;
    const auto check = [&](uint16_t status, const char* step) {
        if (status != 0 && !failure) failure = JobFailure {status, step};
        return status == 0;
    };
    context.setDocumentPending(u"Sample", outputName);
    if (!check(context.sendPendingDocumentStart(), "the document start")) return failure;
    for (int n = 0; n < pages && !failure; ++n) {
        context.setPageStartPending();
        const SamplePage page;
        for (const MHandle<GCommand>& command : page.commands()) {
            if (!check(context.sendDrawingCommand(command.get()), "a drawing command")) break;
        }
        if (!failure) (void)check(context.processCommand(context.newPageEnd()), "a page end");
    }
    (void)check(context.processCommand(context.newDocumentEnd()), "the document end");
    return failure;
}

}  // namespace kvprint
