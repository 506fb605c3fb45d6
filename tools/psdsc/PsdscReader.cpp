/*
 * Takes the transport framing off a print job and lists the document structure its PostScript
 * comments describe. extract() peels the layers from the outside in: the universal exit with its
 * PJL lines, Ctrl-D, the tagged binary switch, and last the quoted bytes. read() is a separate
 * step for PostScript that is already unframed; it walks the text line by line with a Reader, a
 * state machine over header, prolog, setup, pages and trailer. Each line starting with "%%" moves
 * that state or adds to the listing, and finish() then settles what can only be judged once the
 * text has ended. Both entry points reset their outputs, return false on failure and describe the
 * fault in the Problem.
 */
#include "tools/psdsc/PsdscReader.h"

#include "platform/files/PrintableName.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace psdsc {

namespace {

constexpr std::string_view kUel = "\x1B%-12345X";
constexpr std::string_view kPjlPrefix = "@PJL";
constexpr char kCtrlD = '\x04';
// Two bytes: the hex escape stops at "M", which is not a hex digit.
constexpr std::string_view kTaggedBinarySwitch = "\x01M";
constexpr char kQuote = '\x01';
// The byte after a quote is XORed with this, so the pair 0x01 0x44 stands for 0x04, a Ctrl-D that
// is data and not framing.
constexpr uint8_t kQuoteMask = 0x40;
constexpr std::string_view kDscVersion = "%!PS-Adobe-3.0";

std::string upper(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char is needed because toupper() is undefined for negative values,
    // which bytes above 0x7F give where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The next line of `text` from `at` (without its end) and where the line
// after it starts; CR, LF and CR LF end a line.
std::string_view nextLine(std::string_view text, size_t& at)
{
    const size_t start = at;
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    at = end;
    // CR LF is stepped over as one line end, or it would yield an extra empty line and shift the
    // line numbers: in "a\r\nb" the offset goes from 1 to 3. At the end of the text nothing is
    // added, so callers can loop while the offset is below the size.
    if (at < text.size()) at += text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return text.substr(start, end - start);
}

// Everything from the universal exit at `at` up to and including the PJL
// command lines that follow it.
size_t skipPjlCommands(std::string_view job, size_t at, bool& entered)
{
    // The caller guarantees that a universal exit starts at this offset; it is skipped without
    // another look.
    at += kUel.size();
    while (at < job.size()) {
        // Universal exits may repeat, or stand between PJL lines; each is passed over before
        // looking for the next command.
        if (job.compare(at, kUel.size(), kUel) == 0) {
            at += kUel.size();
            continue;
        }
        if (job.compare(at, kPjlPrefix.size(), kPjlPrefix) != 0) break;
        size_t next = at;
        const std::string_view line = nextLine(job, next);
        at = next;
        // This command hands over to the page language, so the scan stops right after its line and
        // whatever follows is kept as job text, even if it starts with "@PJL". The line is raised
        // to upper case first, so the command matches in any case.
        if (upper(line).find("ENTER LANGUAGE") != std::string::npos) {
            entered = true;
            break;
        }
    }
    return at;
}

// True for empty text too. NUL and Ctrl-D count as blank, so padding around a job does not pass
// for content.
bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == kCtrlD;
    });
}

// A DSC comment: its keyword ("%%Page", "%%+") and the text after the colon.
struct Comment {
    // Both are views into the line they were split from and last no longer than the job text.
    std::string_view keyword;
    std::string_view value;
};

Comment splitComment(std::string_view line)
{
    Comment comment;
    // A continuation line's keyword is "%%+" alone; the text after it is
    // the continued value, colons and all.
    if (line.starts_with("%%+")) {
        comment.keyword = line.substr(0, 3);
        return comment;
    }
    const size_t colon = line.find(':');
    // Without a colon the position is npos and the whole line becomes the keyword. Only the first
    // colon splits, so "%%Title: a:b" gives the value "a:b".
    comment.keyword = line.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        comment.value = value;
    }
    return comment;
}

// The whole text has to be a number: "12" gives 12, while "", "12 ", "+3", "3a" and a value too
// large for long give nothing. A minus sign is accepted, so callers compare the result with their
// own count.
std::optional<long> numberOf(std::string_view text)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Keywords that end a header lacking "%%EndComments". The match is on the whole keyword, so
// "%%Pages" in the header is not taken for "%%Page".
bool isStructural(std::string_view keyword)
{
    for (const std::string_view each : {"%%BeginProlog", "%%BeginSetup", "%%Page", "%%Trailer", "%%EOF",
             "%%BeginResource", "%%EndProlog", "%%EndSetup"})
        if (keyword == each) return true;
    return false;
}

// The printable form of a comment's text for the listing: no byte of the job
// reaches the terminal as a control, C1 controls and bytes outside UTF-8
// included.
std::string shown(std::string_view text)
{
    // The limit counts bytes of the job, before conversion, so one very long comment cannot flood
    // the listing.
    std::string out = kv::platform::printableName(text.substr(0, 200));
    if (text.size() > 200) out += "...";
    return out;
}

// Serves one run: the counters and section are set up at construction and not reset. Options,
// listing and problem are held by reference and must outlive it.
class Reader {
public:
    Reader(const Options& options, std::string& listing, Problem& problem)
        : m_options(options), m_listing(listing), m_problem(problem)
    { }

    bool run(std::string_view text);

private:
    // eBody is the state between the marked parts: after the header, between prolog and setup, and
    // before the first page. The prolog and setup can only begin from it, and their end comments
    // return to it.
    enum class Section {
        eHeader,
        eBody,
        eProlog,
        eSetup,
        ePage,
        eTrailer,
        eEnd
    };

    // Returns false so that a caller can record the fault and stop in one return statement.
    bool fault(size_t line, std::string message)
    {
        m_problem.line = line;
        m_problem.message = std::move(message);
        return false;
    }
    // A structure fault: fails only when checking.
    bool structure(size_t line, std::string message)
    {
        if (!m_options.check) return true;
        return fault(line, std::move(message));
    }
    void say(const std::string& text) { m_listing += text + "\n"; }
    std::string at(size_t line) const { return " at line " + std::to_string(line); }

    bool comment(std::string_view line);
    bool headerComment(const Comment& c);
    bool trailerComment(const Comment& c);
    bool closeResourceBefore(std::string_view what);
    bool finish();

    const Options& m_options;
    std::string& m_listing;
    Problem& m_problem;

    size_t m_line = 0;
    Section m_section = Section::eHeader;
    bool m_sawProlog = false;
    bool m_sawSetup = false;
    bool m_inPageSetup = false;
    bool m_pageSetupDone = false;
    bool m_pageTrailer = false;
    long m_pages = 0;
    // Counts resources at their end comment, so one left open does not enter the total.
    size_t m_resources = 0;
    size_t m_resourceLine = 0;  // 0: none open
    std::string m_resourceName;
    std::string m_lastKeyword;  // for "%%+" lines
    // Header comments given as "(atend)", with their lines, and the header's
    // page count when it gives one.
    std::map<std::string, size_t, std::less<>> m_atEnd;
    std::optional<long> m_headerPages;
    std::optional<long> m_trailerPages;
    size_t m_trailerPagesLine = 0;
    size_t m_eofLine = 0;
};

bool Reader::run(std::string_view text)
{
    size_t offset = 0;
    std::string_view first = nextLine(text, offset);
    m_line = 1;
    // Fails whether or not checking is on, since nothing after this line could be read as DSC.
    // Only the prefix is compared, so a first line that goes on with further text is accepted.
    if (first.substr(0, kDscVersion.size()) != kDscVersion)
        return fault(1, "not a DSC 3.0 job: the first line is not \"%!PS-Adobe-3.0\"");
    say(std::string(first));
    say("header");
    while (offset < text.size()) {
        const std::string_view line = nextLine(text, offset);
        ++m_line;
        // Nothing after "%%EOF" is interpreted any more. Blank lines, including ones holding just
        // a Ctrl-D, pass even when checking.
        if (m_section == Section::eEnd) {
            if (!isBlank(line) && !structure(m_line, "text after %%EOF")) return false;
            continue;
        }
        if (m_section == Section::eHeader && !line.starts_with("%%")) {
            // The header ends at the first line that is not a comment.
            if (line.starts_with("%") && !line.empty()) continue;
            m_section = Section::eBody;
            say("end of the header" + at(m_line));
        }
        if (line.starts_with("%%")) {
            if (!comment(line)) return false;
        }
    }
    return finish();
}

bool Reader::closeResourceBefore(std::string_view what)
{
    // Only a resource that is still open can be at fault, and the fault is reported at the line
    // where it began. Without checking it stays open and a later "%%EndResource" can still close
    // it.
    if (m_resourceLine == 0) return true;
    return structure(m_resourceLine,
        "resource " + m_resourceName + " begun at line " + std::to_string(m_resourceLine) + " is not ended before " +
            std::string(what));
}

bool Reader::comment(std::string_view line)
{
    const Comment c = splitComment(line);
    const std::string_view keyword = c.keyword;

    if (keyword == "%%+") {
        // The last keyword is set by header and trailer comments and cleared by the structure
        // comments below, so a continuation right after "%%Page" has nothing to continue.
        if (m_lastKeyword.empty()) return structure(m_line, "a %%+ line continues no comment");
        std::string_view more = line.substr(3);
        while (!more.empty() && (more.front() == ' ' || more.front() == '\t'))
            more.remove_prefix(1);
        say("  + " + shown(more));
        return true;
    }
    // Does not return: the keyword that ended the header still has to be handled below as the
    // structure comment it is.
    if (m_section == Section::eHeader && isStructural(keyword)) {
        // A header without "%%EndComments" ends at the first structure comment.
        m_section = Section::eBody;
        say("end of the header" + at(m_line));
    }
    if (m_section == Section::eHeader) {
        if (keyword == "%%EndComments") {
            m_section = Section::eBody;
            m_lastKeyword.clear();
            say("end of the header" + at(m_line));
            return true;
        }
        return headerComment(c);
    }
    // In the trailer everything but "%%EOF" is a value comment, so the page count is final from
    // here on and can be compared at once.
    if (m_section == Section::eTrailer && keyword != "%%EOF") return trailerComment(c);
    m_lastKeyword.clear();

    if (keyword == "%%BeginResource") {
        // Resources do not nest. Without checking the outer one is kept and the inner start
        // ignored, so the first "%%EndResource" closes the outer one.
        if (m_resourceLine != 0)
            return structure(m_line,
                "a resource begun inside resource " + m_resourceName + " (line " + std::to_string(m_resourceLine) +
                    ")");
        m_resourceLine = m_line;
        m_resourceName = std::string(c.value);
        return true;
    }
    if (keyword == "%%EndResource") {
        if (m_resourceLine == 0) return structure(m_line, "%%EndResource without %%BeginResource");
        say("  resource " + shown(m_resourceName) + ", lines " + std::to_string(m_resourceLine) + " to " +
            std::to_string(m_line));
        ++m_resources;
        m_resourceLine = 0;
        return true;
    }
    if (keyword == "%%BeginProlog") {
        // At most one prolog, and it comes before the setup and the pages.
        if (m_sawProlog || m_sawSetup || m_pages > 0 || m_section != Section::eBody)
            return structure(m_line, "%%BeginProlog out of order");
        m_sawProlog = true;
        m_section = Section::eProlog;
        say("prolog" + at(m_line));
        return true;
    }
    if (keyword == "%%EndProlog") {
        if (m_section != Section::eProlog) return structure(m_line, "%%EndProlog without %%BeginProlog");
        if (!closeResourceBefore("%%EndProlog")) return false;
        m_section = Section::eBody;
        say("end of the prolog" + at(m_line));
        return true;
    }
    if (keyword == "%%BeginSetup") {
        if (m_sawSetup || m_pages > 0 || m_section != Section::eBody)
            return structure(m_line, "%%BeginSetup out of order");
        m_sawSetup = true;
        m_section = Section::eSetup;
        say("setup" + at(m_line));
        return true;
    }
    if (keyword == "%%EndSetup") {
        if (m_section != Section::eSetup) return structure(m_line, "%%EndSetup without %%BeginSetup");
        if (!closeResourceBefore("%%EndSetup")) return false;
        m_section = Section::eBody;
        say("end of the setup" + at(m_line));
        return true;
    }
    if (keyword == "%%Page") {
        if (m_section == Section::eProlog || m_section == Section::eSetup)
            return structure(
                m_line, "%%Page inside the " + std::string(m_section == Section::eProlog ? "prolog" : "setup"));
        if (!closeResourceBefore("the next page")) return false;
        if (m_inPageSetup) return structure(m_line, "the page setup of the previous page is not ended");
        // The ordinal is the last word of the value and the label is whatever precedes it:
        // "%%Page: (iv) 4" gives "4". A value with a single word is the ordinal itself, and an
        // empty one fails in numberOf().
        const size_t space = c.value.find_last_of(" \t");
        const std::string_view ordinalText = space == std::string_view::npos ? c.value : c.value.substr(space + 1);
        const std::optional<long> ordinal = numberOf(ordinalText);
        if (!ordinal) return structure(m_line, "%%Page without an ordinal");
        // Ordinals count up from 1 without gaps whatever the labels say: after two pages only 3 is
        // accepted.
        if (*ordinal != m_pages + 1)
            return structure(m_line,
                "page ordinal " + std::to_string(*ordinal) + " out of sequence (expected " +
                    std::to_string(m_pages + 1) + ")");
        ++m_pages;
        m_section = Section::ePage;
        // The page setup and page trailer are allowed once per page, so both marks start afresh
        // here.
        m_pageSetupDone = false;
        m_pageTrailer = false;
        say("page " + std::to_string(*ordinal) + " (" + shown(c.value) + ")" + at(m_line));
        return true;
    }
    if (keyword == "%%BeginPageSetup") {
        // The page setup comes once, before any page trailer, and cannot be opened twice.
        if (m_section != Section::ePage || m_pageSetupDone || m_inPageSetup || m_pageTrailer)
            return structure(m_line, "%%BeginPageSetup out of order");
        m_inPageSetup = true;
        return true;
    }
    if (keyword == "%%EndPageSetup") {
        if (!m_inPageSetup) return structure(m_line, "%%EndPageSetup without %%BeginPageSetup");
        if (!closeResourceBefore("%%EndPageSetup")) return false;
        m_inPageSetup = false;
        m_pageSetupDone = true;
        return true;
    }
    if (keyword == "%%PageTrailer") {
        if (m_section != Section::ePage || m_inPageSetup || m_pageTrailer)
            return structure(m_line, "%%PageTrailer out of order");
        if (!closeResourceBefore("%%PageTrailer")) return false;
        m_pageTrailer = true;
        return true;
    }
    if (keyword == "%%Trailer") {
        if (m_section == Section::eProlog || m_section == Section::eSetup || m_inPageSetup)
            return structure(m_line, "%%Trailer out of order");
        if (!closeResourceBefore("%%Trailer")) return false;
        m_section = Section::eTrailer;
        say("trailer" + at(m_line));
        return true;
    }
    if (keyword == "%%EOF") {
        if (!closeResourceBefore("%%EOF")) return false;
        // All three must be closed by their own end comment first. A "%%EOF" within them does not
        // end the job when not checking, because the section is left unchanged.
        if (m_section == Section::eProlog || m_section == Section::eSetup || m_inPageSetup)
            return structure(m_line,
                "%%EOF inside the " +
                    std::string(m_section == Section::eProlog ? "prolog"
                            : m_inPageSetup                   ? "page setup"
                                                              : "setup"));
        m_section = Section::eEnd;
        m_eofLine = m_line;
        say("%%EOF" + at(m_line));
        return true;
    }
    return true;
}

bool Reader::headerComment(const Comment& c)
{
    m_lastKeyword = std::string(c.keyword);
    // The keyword is known to start with "%%", since only such lines reach comment(), so dropping
    // two characters is always possible.
    const std::string name(c.keyword.substr(2));
    say("  " + shown(name) + ": " + shown(c.value));
    if (c.value == "(atend)") {
        // emplace() keeps the first line when a comment is deferred twice, so a fault points at
        // its first appearance.
        m_atEnd.emplace(name, m_line);
    } else if (name == "Pages") {
        m_headerPages = numberOf(c.value);
        if (!m_headerPages) return structure(m_line, "%%Pages: with no page count");
    }
    return true;
}

bool Reader::trailerComment(const Comment& c)
{
    m_lastKeyword = std::string(c.keyword);
    const std::string name(c.keyword.substr(2));
    say("  " + shown(name) + ": " + shown(c.value));
    if (c.value == "(atend)") return structure(m_line, "%%" + name + ": (atend) in the trailer");
    // Any value other than "(atend)" settles the deferred comment; for a name that was never
    // deferred this does nothing.
    m_atEnd.erase(name);
    if (name == "Pages") {
        m_trailerPages = numberOf(c.value);
        m_trailerPagesLine = m_line;
        if (!m_trailerPages) return structure(m_line, "%%Pages: with no page count");
        if (*m_trailerPages != m_pages)
            return structure(m_line,
                "%%Pages: " + std::to_string(*m_trailerPages) + " in the trailer, but " + std::to_string(m_pages) +
                    " pages were written");
    }
    return true;
}

bool Reader::finish()
{
    if (m_resourceLine != 0 && !closeResourceBefore("the end of the job")) return false;
    // Reached with the header still open when the job holds nothing but comment lines, so the
    // listing still shows where it ended.
    if (m_section == Section::eHeader) {
        m_section = Section::eBody;
        say("end of the header" + at(m_line));
    }
    if (m_eofLine == 0 && !structure(m_line, "no %%EOF at the end of the job")) return false;
    if (!m_atEnd.empty()) {
        // The map is ordered by name, so the entry with the lowest line is searched for, to report
        // the earliest unkept promise in the job.
        const auto first = std::min_element(
            m_atEnd.begin(), m_atEnd.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        if (!structure(first->second, "%%" + first->first + ": (atend) is not given in the trailer")) return false;
    }
    // The header states its count before any page is seen, so it can only be compared here. A
    // count given as "(atend)" leaves this empty and was compared in the trailer instead.
    if (m_headerPages && *m_headerPages != m_pages &&
        !structure(m_line,
            "%%Pages: " + std::to_string(*m_headerPages) + " in the header, but " + std::to_string(m_pages) +
                " pages were written"))
        return false;
    say(std::to_string(m_pages) + (m_pages == 1 ? " page, " : " pages, ") + std::to_string(m_resources) +
        (m_resources == 1 ? " resource" : " resources"));
    return true;
}

}  // namespace

// The job must not be a view into the output string, which is cleared while the job is still being
// read.
bool extract(std::string_view job, std::string& postscript, Framing& framing, Problem& problem)
{
    framing = Framing();
    problem = Problem();
    std::string_view text = job;
    // A universal exit counts as framing only if nothing but blank bytes precede it; those bytes
    // are dropped along with it.
    if (const size_t uel = text.find(kUel); uel != std::string_view::npos && isBlank(text.substr(0, uel))) {
        bool entered = false;
        const size_t start = skipPjlCommands(text, uel, entered);
        framing.pjl = true;
        text = text.substr(start);
        // The next universal exit closes the job, and what follows it is dropped. This runs before
        // unquoting, so an escape character sent quoted, as 0x01 0x5B, cannot form a false match.
        if (const size_t end = text.find(kUel); end != std::string_view::npos) text = text.substr(0, end);
    }
    if (!text.empty() && text.front() == kCtrlD) {
        framing.ctrlD = true;
        text.remove_prefix(1);
    }
    // Has to go before the decoding loop: the switch starts with the quote byte, so left in place
    // it would decode to a stray 0x0D.
    if (text.starts_with(kTaggedBinarySwitch)) {
        framing.taggedBinary = true;
        text.remove_prefix(kTaggedBinarySwitch.size());
    }
    // A trailing Ctrl-D, maybe followed by line ends, ends the job.
    size_t last = text.size();
    // Only looks past the line ends. They are cut off together with a Ctrl-D found before them;
    // without one the text keeps them.
    while (last > 0 && (text[last - 1] == '\r' || text[last - 1] == '\n'))
        --last;
    if (last > 0 && text[last - 1] == kCtrlD) {
        framing.ctrlD = true;
        text = text.substr(0, last - 1);
    }
    postscript.clear();
    if (!framing.taggedBinary) {
        postscript.assign(text);
    } else {
        postscript.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != kQuote) {
                postscript += text[i];
                continue;
            }
            if (i + 1 >= text.size()) {
                problem.message = "the job ends inside a quoted byte";
                return false;
            }
            // The increment consumes the quoted byte, so a quoted 0x01, sent as 0x01 0x41, is not
            // mistaken for the start of another quote.
            postscript += static_cast<char>(static_cast<uint8_t>(text[++i]) ^ kQuoteMask);
        }
    }
    // Tested after all the framing is gone, so a job made up of framing alone fails here.
    if (postscript.empty()) {
        problem.message = framing.pjl ? "no PostScript inside the PJL framing" : "an empty job";
        return false;
    }
    return true;
}

bool read(std::string_view postscript, const Options& options, std::string& listing, Problem& problem)
{
    listing.clear();
    problem = Problem();
    // The reader appends straight to the caller's listing, so after a failure it still holds what
    // was read up to the fault.
    Reader reader(options, listing, problem);
    return reader.run(postscript);
}

}  // namespace psdsc
