/*
 * Two bodies check text writers on arbitrary bytes. The first splits the bytes into slots, feeds
 * both the slots and the raw bytes to one page, and scans the finished text for tags. The second
 * takes a version out of the bytes at several limits. Both abort on a broken rule.
 */
#include "tests/fuzz/FormPageFuzz.h"

#include "platform/files/PpdVersion.h"
#include "platform/shell/FormPage.h"

#include <cstdlib>
#include <string>

namespace kv::fuzz {

namespace {

constexpr size_t kSlots = 4, kSlotChars = 259;

}  // namespace

void fuzzFormPage(const uint8_t* data, size_t size)
{
    std::string pairs(reinterpret_cast<const char*>(data), size);
    auto slots = kv::platform::SplitFormPairs(pairs, kSlots, kSlotChars);
    if (slots.size() > kSlots) std::abort();
    kv::platform::FormPage page("updatedriver", pairs, kv::platform::eFormStyle_DriverUpdate);
    for (const std::string& slot : slots) {
        if (slot.size() > kSlotChars) std::abort();
        page.AddPair(slot);
    }
    // The unsplit bytes go in as both arguments, so the page also meets text that never passed the
    // slot limits.
    page.AddSplitField(pairs, pairs);
    // Outside the page's own markup, no character of the texts can open a
    // tag or close an attribute: every '<' begins one of the page's tags.
    std::string text = page.Text();
    // The search resumes one character after each hit, so in "<<HTML>" the first '<' is tested on
    // its own, matches no tag and aborts.
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        static const char* const tags[] = {"<HTML>", "<HEAD>", "<SCRIPT ", "<!--", "</SCRIPT>", "</HEAD>", "<BODY ",
            "<FORM ", "<INPUT ", "</FORM>", "</BODY>", "</HTML>"};
        bool known = false;
        for (const char* tag : tags)
            known = known || text.compare(at, std::char_traits<char>::length(tag), tag) == 0;
        if (!known) std::abort();
    }
}

void fuzzPpdVersion(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A limit of 0 leaves only the empty version as a valid answer.
    for (size_t limit : {0u, 3u, 259u}) {
        std::string version = kv::platform::PpdFileVersion(text, limit);
        if (version.size() > limit || version.find_first_of("\"\r\n") != std::string::npos) std::abort();
    }
}

}  // namespace kv::fuzz
