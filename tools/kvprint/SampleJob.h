#pragma once
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <optional>

class GJobContext;

namespace kvprint {

// Where a job stopped: the status the job context answered and the step.
struct JobFailure {
    uint16_t status;
    const char* step;
};

// Prints `pages` sample pages as one document through a registered job
// context into the output its name gives. The document is ended after a
// failure too, so that the output channel is given back.
std::optional<JobFailure> printSampleJob(GJobContext& context, const RWWString& outputName, int pages);

}  // namespace kvprint
