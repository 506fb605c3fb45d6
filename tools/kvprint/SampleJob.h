#pragma once
#include "platform/rw/RWWString.h"
#include "tools/kvprint/TextPager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class GJobContext;

namespace kvprint {

class PageCommands;
struct PageFrame;

// Where a job stopped: the status the job context answered and the step;
// or, before anything was printed, a font file that cannot be printed with
// (`fontProblem`, one line naming it).
struct JobFailure {
    uint16_t status;
    const char* step;
    std::string fontProblem;
};

// The failure on one line, as kvprint says it after "kvprint: ": the font
// problem; a font the generator could not read its data from (a damaged
// font file), told as such; or the step and the status.
std::string failureMessage(const JobFailure& failure);

// Prints `pages` pages as one document named `title` through a registered
// job context into the output its name gives; `makePage` makes page n's
// commands (n from 0) when the page is printed, and a null page ends the
// document before `pages`. The document is ended after a failure too, so
// that the output channel is given back.
std::optional<JobFailure> printPages(GJobContext& context, const RWWString& outputName, const std::u16string& title,
    int pages, const std::function<std::unique_ptr<PageCommands>(int)>& makePage);

// Prints `pages` pages of the sample document; fails before the document
// starts when a face its text pages use cannot be printed with.
std::optional<JobFailure> printSampleJob(GJobContext& context, const RWWString& outputName, int pages);

// Prints a UTF-8 text as pages of text in DejaVu Sans at 10 points, set in
// the printable area of the context's Letter paper, laid out a page at a
// time as the pages go out; `pages`, when given, gets the number of pages
// made. Fails before the document starts when the face cannot be printed
// with.
std::optional<JobFailure> printTextJob(GJobContext& context, const RWWString& outputName, const std::u16string& title,
    std::string_view utf8, int* pages = nullptr);
// The same for a text read from `source` a window at a time.
std::optional<JobFailure> printTextJob(GJobContext& context, const RWWString& outputName, const std::u16string& title,
    const TextPager::ByteSource& source, int* pages = nullptr);

// The printable area of the context's Letter paper at 600 dpi, or the usual
// one when the context has no medium for it.
PageFrame letterFrame(GJobContext* context);

}  // namespace kvprint
