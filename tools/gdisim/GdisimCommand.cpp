/*
 * Replays a text script of drawing calls on a printer driver loaded into a simulated graphics
 * engine. runGdisim cuts the script into lines and words and hands them to one Session, which
 * keeps the driver, the device, the clip and the job numbers between lines. Session::run takes off
 * a stated expectation, offers the words to control, which changes engine, spooler, printer or
 * clip settings, and passes what control does not know to call, which drives the device. A device
 * has to be enabled before documents or drawing. The session ends before printer data and output
 * are written.
 */
#include "tools/gdisim/GdisimCommand.h"

#include "platform/dc/DeviceContext.h"
#include "platform/files/InputFile.h"
#include "platform/files/OutputFile.h"
#include "platform/files/PrintableName.h"
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/EngineControl.h"
#include "platform/printerdata/PrinterData.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "platform/text/CodePage.h"
#include "platform/text/TextConversion.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/gdisim/GradientSource.h"
#include "tools/gdisim/PrinterInstall.h"
#include "tools/gdisim/SettingsDevMode.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

namespace kv::gdi {
namespace {

using kv::platform::printableName;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

// The largest script read, and the largest source image a line builds.
constexpr size_t kMaxScriptBytes = 16u << 20;
constexpr int64_t kMaxImagePixels = int64_t(1) << 24;
// A pattern brush read from a picture is at most this many pixels a side.
constexpr int kMaxPatternSide = 256;

// The words of a line; a word in double quotes may hold spaces.
std::vector<std::string> words(const std::string& line)
{
    // A word ends at white space, or at the closing quote when it begins with one: text 10 20 "two
    // words" gives four words, the last without its quotes. A carriage return counts as white
    // space, so CRLF line ends do no harm.
    std::vector<std::string> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            // A quote left open takes the rest of the line: end becomes the size, and i moves one
            // past it, which ends the loop. An empty pair of quotes gives an empty word rather
            // than none.
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            result.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
            result.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return result;
}

// Base 0 lets strtol go by the prefix: 0x1F is 31, 010 is 8 and 10 is 10. The whole text must be
// used up, so 12px gives nothing, and neither does a text without digits. Callers apply their own
// range.
std::optional<long> number(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so a value left by
    // an earlier call has to go first.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 0);
    if (*end || errno == ERANGE) return std::nullopt;
    return value;
}

// A device coordinate: a number that a LONG holds.
std::optional<LONG> coordinate(const std::string& text)
{
    const std::optional<long> value = number(text);
    if (!value || *value < std::numeric_limits<LONG>::min() || *value > std::numeric_limits<LONG>::max())
        return std::nullopt;
    return LONG(*value);
}

// Bytes written as pairs of hex digits.
std::optional<std::vector<uint8_t>> hexBytes(const std::string& text)
{
    // An odd count is refused before the loop, which reads two digits at a time and would run past
    // the end. An empty text gives an empty list, not a refusal.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t byte = 0;
        // The end pointer is checked as well as the error code, because from_chars stops quietly
        // at the first character that is no digit: 4G would otherwise read as 4.
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        bytes.push_back(byte);
    }
    return bytes;
}

// Options of the form name=value, and bare flags.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;

    explicit Arguments(const std::vector<std::string>& words)
    {
        // Word 0 is the command and is skipped. style=4,2 has its '=' before the comma and becomes
        // an option with the value 4,2, while 10,20 stays positional. With no comma, find answers
        // npos, the largest value, so the comparison holds.
        for (size_t i = 1; i < words.size(); ++i) {
            auto equals = words[i].find('=');
            // A point X,Y has no '='; an option's value may hold commas.
            if (equals != std::string::npos && equals < words[i].find(','))
                options.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
            else
                positional.push_back(words[i]);
        }
    }
    std::optional<std::string> option(const std::string& name) const
    {
        for (const auto& [key, value] : options)
            if (key == name) return value;
        return std::nullopt;
    }
    long optionNumber(const std::string& name, long fallback) const
    {
        auto text = option(name);
        auto value = text ? number(*text) : std::nullopt;
        return value ? *value : fallback;
    }
    bool flag(const std::string& name) const
    {
        for (const auto& p : positional)
            if (p == name) return true;
        return false;
    }
};

// The public DEVMODE fields a script names, by their DEVMODE names: where
// each lies, its width and the dmFields bit it sets.
struct DevModeField {
    // The option name in a script. The macro below makes it from the field itself, so a row cannot
    // name one field and point at another.
    const char* name;
    size_t offset;
    size_t bytes;
    DWORD bit;
};
#define KV_DEVMODE_FIELD(field, bit)                                                                                   \
    {                                                                                                                  \
#field, offsetof(DEVMODEW, field), sizeof(DEVMODEW::field), bit                                                \
    }
constexpr DevModeField kDevModeFields[] = {
    KV_DEVMODE_FIELD(dmOrientation, DM_ORIENTATION),
    KV_DEVMODE_FIELD(dmPaperSize, DM_PAPERSIZE),
    KV_DEVMODE_FIELD(dmPaperLength, DM_PAPERLENGTH),
    KV_DEVMODE_FIELD(dmPaperWidth, DM_PAPERWIDTH),
    KV_DEVMODE_FIELD(dmScale, DM_SCALE),
    KV_DEVMODE_FIELD(dmCopies, DM_COPIES),
    KV_DEVMODE_FIELD(dmDefaultSource, DM_DEFAULTSOURCE),
    KV_DEVMODE_FIELD(dmPrintQuality, DM_PRINTQUALITY),
    KV_DEVMODE_FIELD(dmColor, DM_COLOR),
    KV_DEVMODE_FIELD(dmDuplex, DM_DUPLEX),
    KV_DEVMODE_FIELD(dmYResolution, DM_YRESOLUTION),
    KV_DEVMODE_FIELD(dmTTOption, DM_TTOPTION),
    KV_DEVMODE_FIELD(dmCollate, DM_COLLATE),
    KV_DEVMODE_FIELD(dmBitsPerPel, DM_BITSPERPEL),
    KV_DEVMODE_FIELD(dmPelsWidth, DM_PELSWIDTH),
    KV_DEVMODE_FIELD(dmPelsHeight, DM_PELSHEIGHT),
    KV_DEVMODE_FIELD(dmICMMethod, DM_ICMMETHOD),
    KV_DEVMODE_FIELD(dmICMIntent, DM_ICMINTENT),
    KV_DEVMODE_FIELD(dmMediaType, DM_MEDIATYPE),
    KV_DEVMODE_FIELD(dmDitherType, DM_DITHERTYPE),
};
#undef KV_DEVMODE_FIELD

// The largest DEVMODE file an enable line reads.
constexpr size_t kMaxDevModeBytes = 64u << 10;

// The DEVMODE of an enable or reset line: a whole one from a file
// (devmode=FILE), or a public part of 220 bytes; then the fields the line
// names (dmCopies=3, dmFormName="A4", and the short width, height, bpp,
// copies and dpi) with their dmFields bits. With settings=NAME:V,... the
// public part is followed by the driver's private part carrying the
// printer's default settings with those values (SettingsDevMode.h).
std::optional<std::vector<uint8_t>> devmodeOf(const Arguments& a, const std::u16string& printer, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (const auto file = a.option("devmode")) {
        const kv::platform::InputBytes read = kv::platform::readInputFile(*file, kMaxDevModeBytes);
        if (!read)
            return (error = "cannot read the DEVMODE " + printableName(*file) + ": " + read.problem(), std::nullopt);
        bytes.assign(read.bytes.begin(), read.bytes.end());
        if (bytes.size() < sizeof(DEVMODEW))
            return (error = "the DEVMODE " + printableName(*file) + " is shorter than its public part", std::nullopt);
    } else {
        // dmFields starts at zero, so these defaults sit in the structure without being marked as
        // set; put adds a field's bit when the line names it. An enable line without options hands
        // over 300 dpi, 24 bits and one copy with no bit set.
        DEVMODEW dm {};
        dm.dmSize = sizeof dm;
        dm.dmSpecVersion = 0x401;
        dm.dmBitsPerPel = 24;
        dm.dmCopies = 1;
        dm.dmPrintQuality = dm.dmYResolution = 300;
        bytes.resize(sizeof dm);
        std::memcpy(bytes.data(), &dm, sizeof dm);
    }
    // This pointer and put both reach into the vector's storage, so nothing may resize bytes until
    // the fields are written.
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    const auto put = [&](const DevModeField& field, long value) {
        // dmCopies=3 writes 03 00. A negative value keeps its sign in two bytes: dmPrintQuality=-4
        // writes FC FF and reads back as -4.
        std::memcpy(bytes.data() + field.offset, &value, field.bytes);  // little-endian: the low bytes
        dm->dmFields |= field.bit;
    };
    const auto field = [](const char* name) -> const DevModeField* {
        for (const auto& f : kDevModeFields)
            if (std::strcmp(f.name, name) == 0) return &f;
        return nullptr;
    };
    // dpi has two rows because one value fills both resolutions: dpi=600 writes dmPrintQuality and
    // dmYResolution and sets both bits. The loop over this table therefore goes on after a match.
    const struct {
        const char* option;
        const char* field;
    } shortNames[] = {{"width", "dmPelsWidth"}, {"height", "dmPelsHeight"}, {"bpp", "dmBitsPerPel"},
        {"copies", "dmCopies"}, {"dpi", "dmPrintQuality"}, {"dpi", "dmYResolution"}};
    for (const auto& [name, value] : a.options) {
        if (name == "devmode" || name == "settings") continue;
        if (name == "dmFormName") {
            const std::u16string form = utf8ToUtf16(value);
            // Cleared first so that a shorter name leaves no tail of one taken from a file. The
            // copy stops one unit short of the field, which keeps the terminator.
            std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
            std::memcpy(dm->dmFormName, form.data(), std::min(form.size(), CCHFORMNAME - 1) * sizeof(char16_t));
            dm->dmFields |= DM_FORMNAME;
            continue;
        }
        const std::optional<long> parsed = number(value);
        bool known = false;
        for (const auto& s : shortNames)
            if (name == s.option) {
                known = true;
                // Each field named in shortNames has a row in kDevModeFields, which is why the
                // pointer is used directly; a new short name needs its row there too.
                if (parsed) put(*field(s.field), *parsed);
            }
        if (const DevModeField* f = field(name.c_str())) {
            known = true;
            if (parsed) put(*f, *parsed);
        }
        if (!known) return (error = "no DEVMODE field " + printableName(name), std::nullopt);
        if (!parsed) return (error = name + " needs a number", std::nullopt);
    }
    const auto settings = a.option("settings");
    if (!settings) return bytes;
    if (a.option("devmode")) return (error = "settings= makes the private part: no devmode= with it", std::nullopt);
    std::vector<std::pair<std::string, int16_t>> values;
    std::istringstream list(*settings);
    for (std::string item; std::getline(list, item, ',');) {
        const size_t colon = item.find(':');
        const std::optional<long> value = colon != std::string::npos ? number(item.substr(colon + 1)) : std::nullopt;
        // An item without a colon has no value and is refused here. A:3,B:-1 gives the pairs A, 3
        // and B, -1; B:40000 is refused, since values are kept as signed 16-bit numbers.
        if (!value || *value < INT16_MIN || *value > INT16_MAX)
            return (error = "settings are NAME:VALUE with 16-bit values, not " + printableName(item), std::nullopt);
        values.emplace_back(item.substr(0, colon), int16_t(*value));
    }
    return settingsDevMode(printer, bytes, values, error);
}

// Row 0 comes first, so pixel x,y is entry y * width + x. A width or height of zero or less gives
// no pixels. Callers bound the size beforehand.
std::vector<uint32_t> gradient(LONG width, LONG height)
{
    std::vector<uint32_t> pixels;
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            pixels.push_back(gradientPixel(x, y, width, height));
    return pixels;
}

// Reads four words from p[first] as left, top, right and bottom, and leaves r as it was when one
// is missing or no coordinate. The edges are not put in order: a call that needs a non-empty
// rectangle tests that itself, as image does.
bool rectOf(const std::vector<std::string>& p, size_t first, RECTL& r)
{
    if (p.size() < first + 4) return false;
    auto l = coordinate(p[first]), t = coordinate(p[first + 1]), rr = coordinate(p[first + 2]),
         b = coordinate(p[first + 3]);
    if (!l || !t || !rr || !b) return false;
    r = {*l, *t, *rr, *b};
    return true;
}

// Bytes in a code page as the run's Unicode text; none when the code page
// is not one the system converts or a byte sequence is not a character of it.
std::optional<std::u16string> codePageText(DWORD codePage, const std::vector<uint8_t>& bytes)
{
    // MultiByteToWideChar refuses a length of 0, so an empty text is answered here. The first call
    // below counts the UTF-16 units and the second fills them; MB_ERR_INVALID_CHARS makes a bad
    // sequence fail instead of turning into a substitute character.
    if (bytes.empty()) return std::u16string();
    const auto* narrow = reinterpret_cast<LPCSTR>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow, size, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::u16string wide(size_t(needed), u'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, narrow, size, wide.data(), needed) != needed)
        return std::nullopt;
    return wide;
}

// Glyph indices written as numbers between commas or spaces.
std::optional<std::u16string> glyphIndexText(const std::string& text)
{
    // Indices travel in a UTF-16 string like text, one to a unit, hence the limit of 65535. 36,37
    // 38 is cut at the comma, then at the space, and gives three indices; a list without a number
    // is refused.
    std::u16string indices;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        std::istringstream words(item);
        for (std::string word; words >> word;) {
            const std::optional<long> index = number(word);
            if (!index || *index < 0 || *index > 0xFFFF) return std::nullopt;
            indices.push_back(char16_t(*index));
        }
    }
    if (indices.empty()) return std::nullopt;
    return indices;
}

// Style entries "A,B,...": non-negative numbers below 32768; none when one is
// not.
std::vector<float> pointsText(const std::string& text)
{
    std::vector<float> entries;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const float value = std::strtof(item.c_str(), &end);
        // The range is written as a negated test so that a NaN, which fails both comparisons, is
        // refused as well. The empty list is the sign of failure that the caller looks for.
        if (item.empty() || end == nullptr || *end != '\0' || !(value >= 0 && value < 32768)) return {};
        entries.push_back(value);
    }
    return entries;
}

// The most colours an indexed source of the format holds; 0 for a direct one.
size_t paletteSize(ULONG format)
{
    switch (format) {
    case BMF_1BPP:
        return 2;
    case BMF_4BPP:
    case BMF_4RLE:
        return 16;
    case BMF_8BPP:
    case BMF_8RLE:
        return 256;
    default:
        return 0;
    }
}

// Colours "C,C,...", each 0xRRGGBB, at most `most` of them; none when one is
// not a colour or there are too many.
std::vector<ULONG> coloursText(const std::string& text, size_t most)
{
    std::vector<ULONG> colours;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const std::optional<long> colour = number(item);
        // The count is tested before the push, so the list holds at most `most` colours. With
        // `most` at 0 even the first colour empties the result, which callers take as a refusal.
        if (!colour || *colour < 0 || *colour > 0xFFFFFF || colours.size() == most) return {};
        colours.push_back(ULONG(*colour));
    }
    return colours;
}

// Figures of points X,Y; a "|" starts the next figure.
std::vector<std::vector<POINTL>> figuresOf(const std::vector<std::string>& p)
{
    // 0,0 10,0 | 5,5 9,9 gives two figures of two points. A bar with nothing before it opens no
    // figure and an empty last one is dropped, so the list may be empty but holds no empty figure.
    // Flags such as closed have no comma and are passed over.
    std::vector<std::vector<POINTL>> figures(1);
    for (const auto& word : p) {
        if (word == "|") {
            if (!figures.back().empty()) figures.emplace_back();
            continue;
        }
        auto comma = word.find(',');
        if (comma == std::string::npos) continue;
        auto x = coordinate(word.substr(0, comma)), y = coordinate(word.substr(comma + 1));
        if (x && y) figures.back().push_back({*x, *y});
    }
    if (figures.back().empty()) figures.pop_back();
    return figures;
}

// What a line expects of the call it makes: the answer, and the thread's
// last error after it when given.
struct Expectation {
    long answer = 0;
    std::optional<unsigned long> lastError;
};

// Takes "=> ANSWER [error=N]" off the end of a line's words: ANSWER is TRUE,
// FALSE or a number. Nothing when the line states no expectation; an
// ill-formed one is an error.
std::optional<Expectation> expectationOf(std::vector<std::string>& w, std::string& error)
{
    const auto arrow = std::find(w.begin(), w.end(), "=>");
    if (arrow == w.end()) return std::nullopt;
    // Copied before the erase, which destroys the range it comes from. Taking these words out of w
    // keeps error=N from reaching Arguments as an option of the call.
    const std::vector<std::string> rest(arrow + 1, w.end());
    w.erase(arrow, w.end());
    Expectation expected;
    const auto answer = rest.empty() ? std::nullopt
        : rest[0] == "TRUE"          ? std::optional<long>(1)
        : rest[0] == "FALSE"         ? std::optional<long>(0)
                                     : number(rest[0]);
    // fill 0,0 9,0 9,9 => TRUE error=0 leaves four words in w and gives the answer 1 with last
    // error 0. A second word after the answer must be error=N, and a third is refused.
    if (!answer || rest.size() > 2 || (rest.size() == 2 && rest[1].rfind("error=", 0) != 0)) {
        error = "an expectation is => TRUE, FALSE or a number, then error=N";
        return std::nullopt;
    }
    expected.answer = *answer;
    if (rest.size() == 2) {
        const auto last = number(rest[1].substr(6));
        if (!last || *last < 0) {
            error = "an expectation is => TRUE, FALSE or a number, then error=N";
            return std::nullopt;
        }
        expected.lastError = static_cast<unsigned long>(*last);
    }
    return expected;
}

// The allocations a failalloc line names.
constexpr struct {
    const char* name;
    AllocKind kind;
} kAllocKinds[] = {
    {"memory", AllocKind::eMemory},
    {"bitmap", AllocKind::eBitmap},
    {"path", AllocKind::ePath},
    {"clip", AllocKind::eClip},
    {"brush", AllocKind::eBrush},
    {"palette", AllocKind::ePalette},
    {"semaphore", AllocKind::eSemaphore},
};

// Carries state from one script line to the next. The device is made on the driver and writes its
// trace into m_lines, so it has to go before either: the destructor resets the device, then the
// driver, and flushes last. A new member that the device refers to must be declared above
// m_device.
class Session {
public:
    Session(std::string driverName, std::ostream& out, bool trace, bool devinfo)
        : m_driverName(std::move(driverName)), m_out(out), m_trace(trace), m_devinfo(devinfo)
    { }
    // The driver is unloaded before the last trace lines, so the files its
    // stop touched are listed too.
    ~Session()
    {
        m_device.reset();
        m_driver.reset();
        flushTrace();
    }

    // Runs one script line. False with the reason in `error` when the line
    // is wrong or its call failed; a line that states an expectation answers
    // true whatever the call did and reports in `mismatch` where the call
    // answered otherwise.
    bool run(std::vector<std::string> w, std::string& error, std::string& mismatch);
    std::vector<DWORD> jobs() const { return m_jobs; }
    const std::u16string& printer() const { return m_printer; }
    // The last load of the driver failed.
    bool driverRefused() const { return m_driverRefused; }

private:
    // The driver, loaded by the first line that needs it.
    bool needDriver(std::string& error)
    {
        // A failed load leaves m_driver null, so the next line that needs the driver tries again
        // and m_driverRefused follows that latest attempt. runGdisim reads it to choose between
        // exit status 2 and 1.
        if (m_driver) return true;
        m_driver = DriverLibrary::load(m_driverName, error);
        m_driverRefused = m_driver == nullptr;
        return m_driver != nullptr;
    }
    bool needDevice(std::string& error)
    {
        if (m_device) return true;
        error = "no device: enable first";
        return false;
    }
    bool check(bool ok, std::string& error)
    {
        // The trace is written whatever the result, so the calls that led to a failure are printed
        // too. The reason is copied out of the device here, which lets enable discard a failed
        // device afterwards.
        flushTrace();
        if (!ok && m_device) error = m_device->error();
        return ok;
    }
    // Module and file calls print as "file: ..." lines, each just before the
    // entry that made it; those made since the last entry come last.
    void flushTrace()
    {
        if (m_trace) {
            // The engine's journal is emptied here only when tracing, but m_lines is cleared in
            // either case, so entries do not pile up over a long script.
            for (std::string& call : EngineControl::takeFileCalls())
                m_lines.push_back("file: " + std::move(call));
            for (const auto& line : m_lines)
                m_out << (line.starts_with("file: ") ? "" : "trace: ") << line << "\n";
        }
        m_lines.clear();
    }
    // A call's answer: the driver's, or (for a boolean call) whether it
    // succeeded. Sets `answer`; false with the reason when the line is wrong.
    bool call(const std::vector<std::string>& w, const Arguments& a, long& answer, std::string& error);
    bool control(const std::vector<std::string>& w, const Arguments& a, bool& handled, std::string& error);
    void dumpDeviceInfo();

    std::string m_driverName;
    std::unique_ptr<DriverLibrary> m_driver;
    bool m_driverRefused = false;
    std::ostream& m_out;
    bool m_trace;
    bool m_devinfo;
    std::u16string m_printer = u"GDI Simulator";
    std::vector<std::string> m_lines;  // the trace of the device, which outlives it
    std::unique_ptr<DeviceContext> m_device;
    std::vector<RECTL> m_clip;
    BYTE m_clipMode = TC_RECTANGLES;
    std::vector<DWORD> m_jobs;
};

std::string fontText(const char* name, const LOGFONTW& f)
{
    std::ostringstream out;
    // BYTE fields are cast to int because a stream would print them as characters. The face name
    // is cut at its first zero or at LF_FACESIZE, so a name that fills the array without a
    // terminator is not read past its end.
    out << " " << name << ".lfHeight=" << f.lfHeight << " " << name << ".lfWidth=" << f.lfWidth << " " << name
        << ".lfEscapement=" << f.lfEscapement << " " << name << ".lfOrientation=" << f.lfOrientation << " " << name
        << ".lfWeight=" << f.lfWeight << " " << name << ".lfItalic=" << int(f.lfItalic) << " " << name
        << ".lfUnderline=" << int(f.lfUnderline) << " " << name << ".lfStrikeOut=" << int(f.lfStrikeOut) << " " << name
        << ".lfCharSet=" << int(f.lfCharSet) << " " << name << ".lfOutPrecision=" << int(f.lfOutPrecision) << " "
        << name << ".lfClipPrecision=" << int(f.lfClipPrecision) << " " << name << ".lfQuality=" << int(f.lfQuality)
        << " " << name << ".lfPitchAndFamily=0x" << std::hex << int(f.lfPitchAndFamily) << std::dec << " " << name
        << ".lfFaceName=\""
        << utf16ToUtf8(std::u16string(f.lfFaceName, std::find(f.lfFaceName, f.lfFaceName + LF_FACESIZE, u'\0')))
        << "\"";
    return out.str();
}

std::string chroma(const char* name, const CIECHROMA& c)
{
    return std::string(" ") + name + "=" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.Y);
}

void Session::dumpDeviceInfo()
{
    const GDIINFO& g = m_device->gdiInfo();
    const DEVINFO& d = m_device->devInfo();
    const COLORINFO& c = g.ciDevice;
    // m_out is the caller's stream and keeps std::hex until told otherwise, so each hexadecimal
    // field is followed by std::dec; without it the numbers after it would change base.
    m_out << "GDIINFO ulVersion=0x" << std::hex << g.ulVersion << std::dec << " ulTechnology=" << g.ulTechnology
          << " ulHorzSize=" << g.ulHorzSize << " ulVertSize=" << g.ulVertSize << " ulHorzRes=" << g.ulHorzRes
          << " ulVertRes=" << g.ulVertRes << " cBitsPixel=" << g.cBitsPixel << " cPlanes=" << g.cPlanes
          << " ulNumColors=" << g.ulNumColors << " flRaster=" << g.flRaster << " ulLogPixelsX=" << g.ulLogPixelsX
          << " ulLogPixelsY=" << g.ulLogPixelsY << " flTextCaps=0x" << std::hex << g.flTextCaps << std::dec
          << " ulDACRed=" << g.ulDACRed << " ulDACGreen=" << g.ulDACGreen << " ulDACBlue=" << g.ulDACBlue
          << " ulAspectX=" << g.ulAspectX << " ulAspectY=" << g.ulAspectY << " ulAspectXY=" << g.ulAspectXY
          << " xStyleStep=" << g.xStyleStep << " yStyleStep=" << g.yStyleStep << " denStyleStep=" << g.denStyleStep
          << " ptlPhysOffset=" << g.ptlPhysOffset.x << "," << g.ptlPhysOffset.y << " szlPhysSize=" << g.szlPhysSize.cx
          << "," << g.szlPhysSize.cy << " ulNumPalReg=" << g.ulNumPalReg << chroma("ciDevice.Red", c.Red)
          << chroma("ciDevice.Green", c.Green) << chroma("ciDevice.Blue", c.Blue) << chroma("ciDevice.Cyan", c.Cyan)
          << chroma("ciDevice.Magenta", c.Magenta) << chroma("ciDevice.Yellow", c.Yellow)
          << chroma("ciDevice.AlignmentWhite", c.AlignmentWhite) << " ciDevice.Gamma=" << c.RedGamma << ","
          << c.GreenGamma << "," << c.BlueGamma << " ciDevice.Dyes=" << c.MagentaInCyanDye << "," << c.YellowInCyanDye
          << "," << c.CyanInMagentaDye << "," << c.YellowInMagentaDye << "," << c.CyanInYellowDye << ","
          << c.MagentaInYellowDye << " ulDevicePelsDPI=" << g.ulDevicePelsDPI << " ulPrimaryOrder=" << g.ulPrimaryOrder
          << " ulHTPatternSize=" << g.ulHTPatternSize << " ulHTOutputFormat=" << g.ulHTOutputFormat << " flHTFlags=0x"
          << std::hex << g.flHTFlags << std::dec << "\n";
    m_out << "DEVINFO flGraphicsCaps=0x" << std::hex << d.flGraphicsCaps << std::dec
          << fontText("lfDefaultFont", d.lfDefaultFont) << fontText("lfAnsiVarFont", d.lfAnsiVarFont)
          << fontText("lfAnsiFixFont", d.lfAnsiFixFont) << " cFonts=" << d.cFonts
          << " iDitherFormat=" << d.iDitherFormat << " cxDither=" << d.cxDither << " cyDither=" << d.cyDither
          << " hpalDefault=" << (d.hpalDefault ? "set" : "none") << "\n";
    const SURFOBJ* surface = m_device->surface();
    m_out << "SURFACE hooks=0x" << std::hex << EngineControl::surfaceHooks(surface) << std::dec
          << " format=" << (surface ? surface->iBitmapFormat : 0) << " size="
          << (surface ? std::to_string(surface->sizlBitmap.cx) + "," + std::to_string(surface->sizlBitmap.cy) : "0,0")
          << " banding=" << (EngineControl::bandingSurface(surface) ? "yes" : "no") << "\n";
}

bool Session::control(const std::vector<std::string>& w, const Arguments& a, bool& handled, std::string& error)
{
    const std::string& command = w[0];
    const auto& p = a.positional;
    // Set up front so that the branches need only return. The end of the function takes it back
    // for a command none of them matched, and run then passes the line to call.
    handled = true;
    if (command == "engine") {
        if (m_driver) return (error = "engine lines come before the driver is loaded", false);
        if (a.options.empty()) return (error = "engine needs version=N or record=N", false);
        for (const auto& [name, value] : a.options) {
            const auto parsed = number(value);
            if ((name != "version" && name != "record") || !parsed || *parsed < 0 || *parsed > 0xFFFFFFFFL)
                return (error = "engine takes version=N and record=N", false);
            if (name == "version")
                EngineControl::setEngineVersion(ULONG(*parsed));
            else
                EngineControl::setEnableRecordSize(ULONG(*parsed));
        }
        return true;
    }
    if (command == "abort") {
        if (p.size() == 2 && p[0] == "after") {
            const long answers = number(p[1]).value_or(-1);
            if (answers < 0 || answers > 0xFFFFFFFFL) return (error = "abort after needs a count", false);
            EngineControl::setAbortAfter(uint32_t(answers));
            return true;
        }
        if (p.size() != 1 || (p[0] != "on" && p[0] != "off")) return (error = "abort needs on, off or after N", false);
        EngineControl::setAbort(p[0] == "on");
        return true;
    }
    if (command == "failalloc") {
        // nth stays -1 unless the line has two or three words, and the loop tests it before it
        // looks at p[0], so a bare failalloc is refused without reading a missing word. failalloc
        // bitmap 3 passes on 3 with a count of 1.
        const long nth = p.size() == 2 || p.size() == 3 ? number(p[1]).value_or(-1) : -1;
        const long count = p.size() == 3 ? number(p[2]).value_or(-1) : 1;
        for (const auto& kind : kAllocKinds)
            if (nth >= 0 && nth <= 0xFFFFFFFFL && count >= 0 && count <= 0xFFFFFFFFL && p[0] == kind.name) {
                EngineControl::failAllocation(kind.kind, uint32_t(nth), uint32_t(count));
                return true;
            }
        return (error = "failalloc needs memory, bitmap, path, clip, brush, palette or semaphore, its number and an "
                        "optional run",
            false);
    }
    if (command == "spooler") {
        // Starts from the faults in force, so spooler chunk=512 leaves the capacity as it was,
        // while clear starts from the defaults. The result is set after the last option has been
        // read, so a line with a wrong option changes nothing.
        kv::platform::SpoolerFaults faults = kv::platform::SpoolerFaults::current();
        if (p.size() == 1 && p[0] == "clear") faults = {};
        for (const auto& [name, value] : a.options) {
            const auto parsed = number(value);
            if (!parsed || *parsed < 0) return (error = "spooler takes chunk=N and capacity=N", false);
            if (name == "chunk")
                faults.writeChunk = DWORD(*parsed);
            else if (name == "capacity")
                faults.jobCapacity = uint64_t(*parsed);
            else
                return (error = "spooler takes chunk=N and capacity=N", false);
        }
        kv::platform::SpoolerFaults::set(faults);
        return true;
    }
    if (command == "throw") {
        if (p.size() != 1) return (error = "throw needs the name of an engine service", false);
        EngineControl::throwInService(p[0]);
        return true;
    }
    if (command == "printer") {
        if (p.empty()) return (error = "printer needs a name", false);
        // With model= the printer is installed from the models folder. Without it, a printer the
        // spooler already has, compared without regard to case, is left as it is, and a missing
        // one gets a plain record on the FILE: port.
        m_printer = utf8ToUtf16(p[0]);
        if (const auto model = a.option("model")) {
            if (const auto problem = installPrinter(m_printer, *model, KV_GDISIM_MODELS_DIR))
                return (error = *problem, false);
            return true;
        }
        auto state = kv::platform::SpoolerControl::state();
        for (const auto& printer : state.printers)
            if (kv::platform::equalsIgnoreCase(printer.name, m_printer)) return true;
        kv::platform::spooler::PrinterRecord record;
        record.name = m_printer;
        record.portName = u"FILE:";
        record.driverName = u"GDI Simulator Driver";
        kv::platform::SpoolerControl::putPrinter(record);
        return true;
    }
    if (command == "setdata") {
        if (p.size() < 2 || !number(p[1])) return (error = "setdata needs a name and a number", false);
        HANDLE handle = nullptr;
        std::u16string name = m_printer;
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(name.data(), &handle, &defaults)) return (error = "no such printer", false);
        DWORD value = DWORD(*number(p[1]));
        std::u16string valueName = utf8ToUtf16(p[0]);
        // The first 4 is the REG_DWORD type, the second the size in bytes. The status is kept
        // until the handle is closed, so a failed write does not leak it.
        DWORD status = SetPrinterDataW(handle, valueName.c_str(), 4, reinterpret_cast<const BYTE*>(&value), 4);
        ClosePrinter(handle);
        return status == 0 ? true : (error = "SetPrinterData failed", false);
    }
    if (command == "clip") {
        // A clip line replaces the earlier clip and its mode. clip path 0 0 50 50 60 0 90 50 gives
        // two rectangles passed on as TC_PATHOBJ; the same numbers without path go as
        // TC_RECTANGLES.
        m_clip.clear();
        m_clipMode = TC_RECTANGLES;
        if (!p.empty() && p[0] == "none") return true;
        const size_t first = !p.empty() && p[0] == "path" ? 1 : 0;
        if (first == 1) m_clipMode = TC_PATHOBJ;
        for (size_t i = first; i + 3 < p.size(); i += 4) {
            RECTL r;
            if (!rectOf(p, i, r)) return (error = "clip needs rectangles of four numbers", false);
            m_clip.push_back(r);
        }
        return m_clip.empty() ? (error = "clip needs 'none' or rectangles", false) : true;
    }
    handled = false;
    return true;
}

// Works in stages: load and enable come before the device test because they bring the device
// about; document calls and escapes follow and return on their own; the rest fill one DrawCall and
// end at draw. False means a wrong line or a failed call, while answer holds what run compares
// with an expectation.
bool Session::call(const std::vector<std::string>& w, const Arguments& a, long& answer, std::string& error)
{
    const std::string& command = w[0];
    const auto& p = a.positional;
    answer = 0;
    if (command == "load") {
        answer = needDriver(error) ? 1 : 0;
        return answer == 1;
    }
    if (command == "enable") {
        if (!needDriver(error)) return false;
        if (m_device) return (error = "already enabled", false);
        const auto devmode = devmodeOf(a, m_printer, error);
        if (!devmode) return false;
        m_device = std::make_unique<DeviceContext>(*m_driver, m_printer, &m_lines);
        const bool ok = check(m_device->enable(*devmode), error);
        // check has copied the reason, so the failed device can go; left in place, it would make
        // the next enable answer that one is already there.
        if (!ok) {
            m_device.reset();
            return false;
        }
        answer = 1;
        if (m_devinfo) dumpDeviceInfo();
        return true;
    }
    if (!needDevice(error)) return false;
    const auto done = [&](bool ok) {
        answer = ok ? 1 : 0;
        return check(ok, error);
    };
    if (command == "reset") {
        const auto devmode = devmodeOf(a, m_printer, error);
        if (!devmode) return false;
        // Unlike a failed enable, a failed reset keeps the device, so a script that expected the
        // failure can go on with it.
        const bool ok = done(m_device->reset(*devmode));
        if (ok && m_devinfo) dumpDeviceInfo();
        return ok;
    }
    if (command == "startdoc") {
        const bool ok = done(m_device->startDoc(utf8ToUtf16(p.empty() ? "gdisim" : p[0])));
        // The number is kept for --output, which writes a job's bytes once for each match in this
        // list; an id equal to the last one recorded is therefore not added again.
        if (ok && (m_jobs.empty() || m_jobs.back() != m_device->jobId())) m_jobs.push_back(m_device->jobId());
        return ok;
    }
    if (command == "startpage") return done(m_device->startPage());
    if (command == "sendpage") return done(m_device->sendPage());
    if (command == "enddoc") return done(m_device->endDoc(a.flag("abort")));
    if (command == "disable") {
        m_device->disable();
        flushTrace();
        m_device.reset();
        answer = 1;
        return true;
    }
    if (command == "escape" || command == "drawescape" || command == "fontmgmt") {
        if (p.empty() || !number(p[0])) return (error = command + " needs a number", false);
        std::optional<std::vector<uint8_t>> in = std::vector<uint8_t>();
        if (p.size() > 1) in = hexBytes(p[1]);
        if (!in) return (error = command + " data must be pairs of hex digits", false);
        // The output is filled with 0xCC, so bytes the driver leaves alone show.
        const long outSize = a.optionNumber("out", command == "escape" ? 256 : 0);
        if (outSize < 0 || outSize > 0x10000) return (error = "out is 0 to 65536 bytes", false);
        std::vector<uint8_t> out(size_t(outSize), 0xCC);
        const auto mode = ULONG(*number(p[0]));
        if (command == "escape")
            answer = long(m_device->escape(mode, *in, &out));
        else if (command == "drawescape")
            answer = long(m_device->drawEscape(mode, *in));
        else
            answer = long(m_device->fontManagement(
                a.option("font").value_or("DejaVuSans.ttf"), LONG(a.optionNumber("size", 100)), mode, *in, &out));
        // The trace goes out first, so the driver's calls stand above the answer they led to. The
        // line succeeds whatever the answer is: a driver that answers 0 to escape 8 prints escape
        // 8 -> 0 and the replay goes on.
        flushTrace();
        m_out << command << " " << p[0] << " -> " << answer;
        if (a.option("out")) {
            m_out << " out=";
            for (const uint8_t byte : out)
                m_out << "0123456789ABCDEF"[byte >> 4] << "0123456789ABCDEF"[byte & 15];
        }
        m_out << "\n";
        return true;
    }
    DrawCall drawing;
    drawing.clip = m_clip;
    drawing.clipMode = m_clipMode;
    drawing.colour = ULONG(a.optionNumber("colour", 0));
    if (auto hatch = a.option("hatch"); hatch && number(*hatch)) drawing.hatch = ULONG(*number(*hatch));
    if (auto pattern = a.option("pattern")) {
        static const std::map<std::string, ULONG> formats {
            {"1", BMF_1BPP}, {"4", BMF_4BPP}, {"8", BMF_8BPP}, {"24", BMF_24BPP}};
        if (!formats.count(*pattern)) return (error = "pattern is 1, 4, 8 or 24", false);
        drawing.patternFormat = formats.at(*pattern);
        drawing.patternTopDown = !a.flag("bottomup");
        if (auto file = a.option("patternfile")) {
            HBITMAP png = kv::dc::loadPng(*file);
            const kv::dc::Image image = png ? kv::dc::imageOf(png) : kv::dc::Image {};
            // image holds the pixels from here on, so the bitmap is released before the checks,
            // which may return. An image without pixels stands for a file that could not be
            // loaded.
            if (png) DeleteObject(png);
            if (image.pixels.empty()) return (error = "patternfile is not a PNG file: " + *file, false);
            if (image.width > kMaxPatternSide || image.height > kMaxPatternSide)
                return (
                    error = "patternfile is larger than " + std::to_string(kMaxPatternSide) + " pixels a side", false);
            drawing.patternPixels = image.pixels;
            drawing.patternSize = {image.width, image.height};
        }
    } else if (a.option("patternfile")) {
        return (error = "patternfile needs pattern=1|4|8|24", false);
    }
    if (command == "fill" || command == "stroke" || command == "strokefill") {
        drawing.kind = command == "fill" ? DrawCall::Kind::eFill
            : command == "stroke"        ? DrawCall::Kind::eStroke
                                         : DrawCall::Kind::eStrokeAndFill;
        drawing.figures = figuresOf(p);
        drawing.closed = command != "stroke" || a.flag("closed");
        // A stroke-and-fill call strokes in colour= and fills in fillcolour=.
        drawing.fillColour = ULONG(a.optionNumber("fillcolour", 0xFFFFFF));
        if (drawing.figures.empty() || drawing.figures[0].size() < 2)
            return (error = command + " needs points X,Y", false);
        if (a.flag("winding")) drawing.fillOptions = FP_WINDINGMODE;
        drawing.width = float(a.optionNumber("width", 0));
        drawing.bezier = a.flag("bezier");
        drawing.ellipse = a.flag("ellipse");
        if (auto style = a.option("style")) {
            for (const auto& entry : pointsText(*style))
                drawing.style.push_back(entry);
            if (drawing.style.empty()) return (error = "style needs numbers A,B,...", false);
        }
        if (a.flag("alternate")) drawing.lineFlags |= LA_ALTERNATE;
        if (a.flag("startgap")) drawing.lineFlags |= LA_STARTGAP;
        static const std::map<std::string, ULONG> joins {
            {"round", JOIN_ROUND}, {"bevel", JOIN_BEVEL}, {"miter", JOIN_MITER}};
        static const std::map<std::string, ULONG> caps {
            {"round", ENDCAP_ROUND}, {"square", ENDCAP_SQUARE}, {"butt", ENDCAP_BUTT}};
        if (auto join = a.option("join")) {
            if (!joins.count(*join)) return (error = "join is round, bevel or miter", false);
            drawing.join = joins.at(*join);
        }
        if (auto cap = a.option("cap")) {
            if (!caps.count(*cap)) return (error = "cap is round, square or butt", false);
            drawing.cap = caps.at(*cap);
        }
        drawing.miterLimit = float(a.optionNumber("miter", 10));
    } else if (command == "rect" || command == "image" || command == "stretch" || command == "copybits") {
        if (!rectOf(p, 0, drawing.rect)) return (error = command + " needs L T R B", false);
        if (command == "rect") {
            drawing.kind = DrawCall::Kind::eBitBlt;
            // A ROP4 carries two raster operations, one a byte, and the same code in both makes
            // them agree. F0 copies the pattern, which suits a call without a source; the CC of
            // image and copybits copies the source.
            drawing.rop4 = ULONG(a.optionNumber("rop", 0xF0F0));
        } else if (command == "image" || command == "copybits") {
            drawing.kind = command == "image" ? DrawCall::Kind::eBitBlt : DrawCall::Kind::eCopyBits;
            drawing.rop4 = ULONG(a.optionNumber("rop", 0xCCCC));
            // Widened before the subtraction, which could overflow a LONG: right 2147483647 less
            // left -1 is 2147483648.
            const int64_t width = int64_t(drawing.rect.right) - drawing.rect.left;
            const int64_t height = int64_t(drawing.rect.bottom) - drawing.rect.top;
            if (width <= 0 || height <= 0) return (error = "image needs a non-empty rectangle", false);
            // The sides are tested alone first, because the product of two unbounded ones could
            // overflow even 64 bits. Once both are at most 2^24 the product is at most 2^48.
            if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
                return (error = "image is larger than " + std::to_string(kMaxImagePixels) + " pixels", false);
            drawing.sourceSize = {LONG(width), LONG(height)};
            // The source is as large as the target rectangle, so pixels go over one to one.
            // stretch below keeps a fixed 8 by 8 source and lets the rectangle set the scale.
            drawing.sourcePixels = gradient(drawing.sourceSize.cx, drawing.sourceSize.cy);
            static const std::map<std::string, ULONG> formats {{"1", BMF_1BPP}, {"4", BMF_4BPP}, {"8", BMF_8BPP},
                {"16", BMF_16BPP}, {"24", BMF_24BPP}, {"32", BMF_32BPP}, {"rle4", BMF_4RLE}, {"rle8", BMF_8RLE}};
            const auto format = formats.find(a.option("bpp").value_or("24"));
            if (format == formats.end()) return (error = "bpp is 1, 4, 8, 16, 24, 32, rle4 or rle8", false);
            drawing.sourceFormat = format->second;
            if (auto palette = a.option("palette")) {
                // paletteSize gives 0 for a direct format, so palette= with bpp=24 comes back
                // empty and is refused, as is a third colour with bpp=1.
                drawing.sourcePalette = coloursText(*palette, paletteSize(format->second));
                if (drawing.sourcePalette.empty())
                    return (error = "palette needs an indexed bpp and 1 to 2^bpp colours 0xRRGGBB,...", false);
            }
            if (auto kind = a.option("xlate")) {
                if (*kind != "table" && *kind != "vector") return (error = "xlate is table or vector", false);
                drawing.vectorOnly = *kind == "vector";
            }
        } else {
            drawing.kind = DrawCall::Kind::eStretchBlt;
            drawing.sourceSize = {8, 8};
            drawing.sourcePixels = gradient(8, 8);
            drawing.sourceRect = {0, 0, 8, 8};
            drawing.stretchMode = a.flag("halftone") ? HALFTONE : COLORONCOLOR;
            drawing.sameSource = a.flag("again");
        }
    } else if (command == "paint") {
        drawing.kind = DrawCall::Kind::ePaint;
    } else if (command == "text") {
        const auto bytes = a.option("bytes");
        // bytes= is an option and not in p, so two positional words do for it; otherwise the third
        // is the text. Flags therefore come after the text: in text 10 20 "Hello" bold, p[2] is
        // Hello.
        if (p.size() < (bytes ? 2u : 3u) || !coordinate(p[0]) || !coordinate(p[1]))
            return (error = "text needs X Y \"Text\" or X Y bytes=HEX", false);
        drawing.kind = DrawCall::Kind::eText;
        drawing.origin = {*coordinate(p[0]), *coordinate(p[1])};
        drawing.codePage = DWORD(a.optionNumber("codepage", 1252));
        drawing.glyphIndices = a.flag("glyphindex");
        if (bytes) {
            const auto raw = hexBytes(*bytes);
            if (!raw || raw->empty()) return (error = "bytes must be pairs of hex digits", false);
            // Decoded in the call's own code page: byte 80 in the default 1252 becomes the euro
            // sign, U+20AC.
            const auto converted = codePageText(drawing.codePage, *raw);
            if (!converted)
                return (error = "bytes are no text of code page " + std::to_string(drawing.codePage), false);
            drawing.text = *converted;
        } else if (drawing.glyphIndices) {
            const auto indices = glyphIndexText(p[2]);
            if (!indices) return (error = "glyphindex text is glyph numbers 0 to 65535", false);
            drawing.text = *indices;
        } else {
            drawing.text = utf8ToUtf16(p[2]);
        }
        drawing.font = a.option("font").value_or("DejaVuSans.ttf");
        drawing.fontSize = a.optionNumber("size", 16);
        drawing.givePositions = !a.flag("enumerate");
        if (auto opaque = a.option("opaque"); opaque && number(*opaque)) drawing.opaqueColour = ULONG(*number(*opaque));
        drawing.underline = a.flag("underline");
        drawing.strikeOut = a.flag("strikeout");
        // The font object's transform: angles in degrees, shear and stretch in percent.
        FontStyle& style = drawing.fontStyle;
        // The remainder keeps the sign of the angle, so a negative one gets a full turn added: -90
        // becomes 270, and 450 becomes 90. The result lies from 0 to 359.
        const long angle = a.optionNumber("angle", 0) % 360;
        style.angle = double(angle < 0 ? angle + 360 : angle);
        style.shear = double(a.optionNumber("shear", 0)) / 100;
        const long stretch = a.optionNumber("stretch", 100);
        if (stretch <= 0 || stretch > 1000) return (error = "stretch is a percentage from 1 to 1000", false);
        style.stretch = double(stretch) / 100;
        // Tested after the division by 100, so the 10 here is 1000 percent; stretch above is
        // tested while still in percent.
        if (style.shear < -10 || style.shear > 10) return (error = "shear is a percentage from -1000 to 1000", false);
        style.mirror = a.flag("mirror");
        style.bold = a.flag("bold");
        style.italic = a.flag("italic");
        style.vertical = a.flag("vertical");
        if (a.flag("raster") && a.flag("device")) return (error = "a font is raster or device, not both", false);
        style.type = a.flag("raster") ? FO_TYPE_RASTER : a.flag("device") ? FO_TYPE_DEVICE : FO_TYPE_TRUETYPE;
        const long face = a.optionNumber("face", 0);
        if (face < 0 || face > 0xFFFF) return (error = "face is a collection member from 0 to 65535", false);
        style.faceIndex = LONG(face);
        const long charInc = a.optionNumber("charinc", 0);
        if (charInc < 0 || charInc > 0xFFFF) return (error = "charinc is pixels from 0 to 65535", false);
        drawing.charInc = ULONG(charInc);
    } else {
        return (error = "unknown call " + command, false);
    }
    return done(m_device->draw(drawing));
}

bool Session::run(std::vector<std::string> w, std::string& error, std::string& mismatch)
{
    // Comes off first, so that control and call see the words of the call alone. Nothing comes
    // back both for no expectation and for a bad one; the error text tells them apart, so error
    // has to be empty on entry.
    const std::optional<Expectation> expected = expectationOf(w, error);
    if (!error.empty()) return false;
    if (w.empty()) return (error = "an expectation needs a call", false);
    const Arguments a(w);
    bool handled = false;
    if (!control(w, a, handled, error)) return false;
    if (handled) {
        if (expected) return (error = w[0] + " is no call: it answers nothing to expect", false);
        return true;
    }
    if (!expected) {
        long answer = 0;
        return call(w, a, answer, error);
    }
    // A probe: the engine passes the call on whatever its own order says,
    // and the replay goes on whatever the call answers.
    if (m_device) m_device->forwardEveryCall(true);
    // Cleared so that a value read after the call was set during it and not by an earlier line.
    EngSetLastError(0);
    long answer = 0;
    // Kept apart from error, because a probe that fails is not a failed line; the text is added to
    // the mismatch if the answer was not the expected one.
    std::string failure;
    (void)call(w, a, answer, failure);
    const unsigned long lastError = EngGetLastError();
    // The pointer is tested again because the probed call may itself have made the device or, with
    // disable, destroyed it.
    if (m_device) m_device->forwardEveryCall(false);
    // The last error is compared only when the answer agreed. A fill that answers 0 under => TRUE
    // reports "fill answered 0, not 1", with the reason in brackets if there is one.
    if (answer != expected->answer)
        mismatch = w[0] + " answered " + std::to_string(answer) + ", not " + std::to_string(expected->answer) +
            (failure.empty() ? "" : " (" + failure + ")");
    else if (expected->lastError && lastError != *expected->lastError)
        mismatch =
            w[0] + " left last error " + std::to_string(lastError) + ", not " + std::to_string(*expected->lastError);
    return true;
}

void dumpPrinterData(const std::u16string& printer, std::ostream& out)
{
    HANDLE handle = nullptr;
    std::u16string name = printer;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return;
    for (DWORD i = 0;; ++i) {
        WCHAR valueName[512];
        BYTE data[4096];
        DWORD nameBytes = 0, type = 0, dataBytes = 0;
        // The sizes are in bytes, which sizeof yields for the WCHAR array too. The index rises
        // until the call answers something other than 0, as it does when no values are left.
        if (EnumPrinterDataW(handle, i, valueName, sizeof valueName, &nameBytes, &type, data, sizeof data, &dataBytes))
            break;
        // nameBytes counts the terminating zero, so 14 bytes are 7 units and a name of 6. The test
        // keeps a count of 0 from going below zero.
        out << "printer data " << utf16ToUtf8(std::u16string(valueName, nameBytes / 2 ? nameBytes / 2 - 1 : 0))
            << " type=" << type << " bytes=";
        for (DWORD k = 0; k < dataBytes; ++k)
            out << std::hex << std::setw(2) << std::setfill('0') << int(data[k]) << std::dec;
        out << "\n";
    }
    ClosePrinter(handle);
}

}  // namespace

// Works in a fixed order: options, engine changes, script, printer data, output file. Answers 0
// for a replay without failure, 1 for a failed line, a mismatch or an output that could not be
// written, and 2 for a wrong command line, an unreadable script or a refused driver.
int runGdisim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("gdisim",
        "loads a printer graphics driver into the simulated graphics engine, replays a script of drawing calls on "
        "it, one call a line, and writes the spooled bytes of every document",
        {"gdisim --driver NAME [--output FILE] [--bands DIR] [--devinfo] [--printer-data] [--trace] "
         "[--remove-native ntdll.dll|ENTRY]... SCRIPT"},
        {"gdisim --driver KVRNDR --output out/drawn.pxl tools/gdisim/scripts/sample.gdi",
            "gdisim --driver KVRNDR --trace tools/gdisim/scripts/sample.gdi"},
        "The script's calls (printer, enable, startdoc, startpage, fill, stroke, text, image, escape...) and the "
        "lines that set the engine's faults and answers are told in tools/gdisim/GdisimCommand.h; lines starting "
        "with # are comments. It exits with 1 for a failed script line or an answer other than expected, 2 for a "
        "driver that cannot be loaded.\n");
    CLI::App& app = commandLine.app();
    std::string driverName, output, bands, scriptFile;
    std::vector<std::string> removedNative;
    bool trace = false, devinfo = false, printerData = false;
    app.add_option("--driver", driverName, "the driver's module name (KVRNDR)")
        ->type_name("NAME")
        ->required()
        ->check(kv::tools::kNotEmpty);
    app.add_option("--output", output, "the file the spooled bytes of every document go to")->type_name("FILE");
    app.add_option("--bands", bands,
           "the folder where the bitmaps the engine painted are written as PNG at every band and page end")
        ->type_name("DIR");
    app.add_flag("--devinfo", devinfo,
        "print every field of the capability records the driver filled, and the device surface's hooks, after "
        "each enable and reset");
    app.add_flag("--printer-data", printerData, "print the printer's data values after the script");
    app.add_flag("--trace", trace,
        "print the driver's calls, with the module calls, file opens and closes and debug text each made");
    kv::tools::addRepeatedOption(app, "--remove-native", removedNative,
        "take the engine's native image (ntdll.dll), or one of its functions, away before the driver loads")
        ->type_name("NAME");
    app.add_option("SCRIPT", scriptFile, "the script of drawing calls")->required()->check(kv::tools::kNotEmpty);
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    // The engine's native image, or one of its functions, is taken away before
    // the driver loads.
    for (const std::string& removed : removedNative) {
        if (removed == "ntdll.dll")
            EngineControl::removeNativeImage();
        else if (!EngineControl::removeNativeFunction(removed)) {
            err << "gdisim: --remove-native: ntdll.dll has no function " << printableName(removed) << "\n";
            return 2;
        }
    }
    const kv::platform::InputBytes script = kv::platform::readInputFile(scriptFile, kMaxScriptBytes);
    if (!script) {
        err << "gdisim: cannot read " << printableName(scriptFile) << ": " << script.problem() << "\n";
        return 2;
    }
    if (!bands.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(bands, ec);
        EngineControl::setBandCaptureDirectory(bands);
    }
    int status = 0;
    std::vector<DWORD> jobs;
    std::u16string printer;
    // Switched on before the session exists and off after it is gone, so the journal covers the
    // driver's loading and unloading too.
    EngineControl::setFileJournal(trace);
    {
        // The end of this block destroys the session, so the driver is unloaded and the last trace
        // lines are out before printer data is listed and jobs are collected. jobs and printer are
        // copied out for that reason.
        Session session(driverName, out, trace, devinfo);
        std::string_view rest = script.bytes;
        // Blank and comment lines are counted too, so the number in a message is the line's place
        // in the script. A last line without a newline leaves rest empty, which ends the loop.
        for (int number = 1; !rest.empty(); ++number) {
            const size_t end = rest.find('\n');
            const std::string line(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            auto w = words(line);
            if (w.empty() || w[0][0] == '#') continue;
            std::string error, mismatch;
            bool ok = false;
            // An exception becomes the line's error text. ok is still false then, so the replay
            // stops as for another failed line and the session is closed in order.
            try {
                ok = session.run(std::move(w), error, mismatch);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // A mismatch sets the status and the replay goes on, so one run can report several. A
            // failed line ends the replay and sets its own status.
            if (!mismatch.empty()) {
                err << printableName(scriptFile) << ":" << number << ": " << mismatch << "\n";
                status = 1;
            }
            if (!ok) {
                err << printableName(scriptFile) << ":" << number << ": " << error << "\n";
                // A driver that cannot be loaded is the command's to refuse.
                status = session.driverRefused() ? 2 : 1;
                break;
            }
        }
        jobs = session.jobs();
        printer = session.printer();
    }
    if (printerData) dumpPrinterData(printer, out);
    if (!output.empty()) {
        std::string problem;
        const std::unique_ptr<kv::platform::OutputFile> file = kv::platform::OutputFile::open(output, problem);
        bool written = file != nullptr;
        // The outer loop goes over the spooler's jobs and the inner one over the ids of this run,
        // so the file follows the spooler's order and leaves out jobs this script did not start.
        // After a failed write, written skips the rest and the commit.
        for (const auto& job : kv::platform::SpoolerControl::jobs(printer))
            for (DWORD id : jobs)
                if (written && job.id == id) written = file->write(job.bytes.data(), job.bytes.size());
        if (written && !file->commit()) written = false;
        if (!written) {
            err << "gdisim: cannot write " << printableName(output) << ": " << (file ? file->problem() : problem)
                << "\n";
            // A status set by the script stays, so a refused driver still exits with 2 when the
            // output fails as well.
            status = status ? status : 1;
        }
    }
    // Both settings belong to the engine and outlast the session, so they are put back for a later
    // run in the same process.
    EngineControl::setBandCaptureDirectory({});
    EngineControl::setFileJournal(false);
    return status;
}

}  // namespace kv::gdi
