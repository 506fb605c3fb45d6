/*
 * Turns a command line into one print job and runs it through the driver server, into a file or to
 * a printer of the spooler. runKvprint() collects the options in the order given, parse() makes
 * them an Options and refuses combinations that do not fit, and the settings go to a PrintHost
 * before it is installed. printToFile() or printToSpooler() then stores the driver data before
 * printJob() registers a job context and prints. A problem of the job travels back as an optional
 * string, empty for success, and ends as one line on the error stream with code 1.
 */
#include "tools/kvprint/KvprintCommand.h"

#include "driverui/DevModeLayout.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/driver/GDriverServer.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/osfactry.h"
#include "engine/host/HostPrinterContext.h"
#include "engine/host/HostServerKey.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"
#include "platform/files/OutputFile.h"
#include "platform/files/PrintableName.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvprint/PrintHost.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleJob.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

using kv::platform::printableName;

constexpr const char* kUsage =
    "kvprint [--output FILE] [--pages N | --text FILE] [--language pclxl|postscript|pcl5e] "
    "[--truetype-as type42|type1] [--spool PRINTER] [--model FILE] [--nup N [--nup-order 0..3] [--borders]] "
    "[--scale PERCENT] [--fit PAPER [--fit-mode center|scale]] [--margins scale|replace] [--back-cover first|TRAY] "
    "[--reverse] [--booklet [--booklet-right-to-left] [--booklet-inner-first]] [--duplex long|short] [--manual-duplex] "
    "[--watermark TEXT [--watermark-first] [--watermark-color R,G,B] [--watermark-shade N]] [--devmode FILE]";
constexpr const char* kDetails =
    "The DejaVu fonts are read from " KVPRINT_FONT_DIR ", or from the directory KVPRINT_FONT_DIR names in the "
    "environment. The page filter options each set what their filter reads in the document's settings.\n"
    "\n"
    "A DEVMODE from the settings sheet, by hand:\n"
    "  kvdrvui install P\n"
    "  kvdrvui sheet P --document --script tools/kvdrvui/examples/landscape.txt --out dm.bin\n"
    "  kvprint --devmode dm.bin --output job.pxl\n"
    "  pxldump --check job.pxl\n";

// kvprint's options: the names, the word of the value (none for a switch)
// and what it does.
struct OptionText {
    // Comma-separated with the long name first: runKvprint() cuts at the first comma, so
    // "--output,-o" reaches parse() as "--output" whichever form was typed.
    const char* names;
    // A null pointer here makes the option a switch without a value.
    const char* value;
    const char* description;
};

// An option added here needs its branch in parse() under the same long name, or parse() refuses it
// as unknown.
const OptionText kOptionTexts[] = {
    {"--output,-o", "FILE",
        "the job file (default out/sample.pxl, out/sample.ps for PostScript or out/sample.pcl for PCL 5e), "
        "replaced only by a whole job; a FIFO or a device is written straight into"},
    {"--pages", "N",
        "pages of the sample document, 1 to 9999 (default 4: vector drawing, type styles and sizes, scripts and "
        "symbols, images)"},
    {"--text", "FILE",
        "print the UTF-8 text file instead of the sample: DejaVu Sans at 10 points, lines wrapped at the printable "
        "width, tabs every 8 characters, a form feed starts a new page; ill-formed UTF-8 prints as U+FFFD; "
        "characters DejaVu Sans lacks (Chinese, Japanese, Korean) print in an installed face that has them"},
    {"--language", "NAME", "the printer language: pclxl (the default), postscript or pcl5e"},
    {"--truetype-as", "KIND",
        "with postscript: TrueType fonts go to the printer as type42 fonts (their own data, the default) or as "
        "type1 fonts (outlines made into charstrings)"},
    {"--spool", "PRINTER", "send the job to the spooler's printer instead of a file"},
    {"--model", "FILE", "the printer's driver data file"},
    {"--devmode", "FILE",
        "print with the settings a DEVMODE file carries (as kvdrvui sheet --out writes it), taken as the driver "
        "takes it: a whole DEVMODE of the printer's driver brings its own settings, any other the printer's; then "
        "the public fields its dmFields mark apply"},
    {"--nup", "N", "N pages on each sheet, 1 to 16"},
    {"--nup-order", "K",
        "the order of the cells: 0 rows left to right, 1 columns top to bottom, 2 rows right to left, 3 columns "
        "right to left"},
    {"--borders", nullptr, "frame every cell"},
    {"--scale", "PERCENT", "enlarge or reduce every page, 10 to 400"},
    {"--fit", "PAPER", "print every page on letter, legal, executive, a4 or a5"},
    {"--fit-mode", "MODE", "scale (the default) fits the page into the paper's printable area; center only centres it"},
    {"--margins", "MODE",
        "scale shrinks pages into the printer's own margins; replace only gives them the printer's media"},
    {"--back-cover", "SRC",
        "end each document with a blank cover fed from the first page's tray (first) or from tray SRC (1 to 7)"},
    {"--reverse", nullptr, "print the last page first (pages are spooled to disk)"},
    {"--booklet", nullptr,
        "print a folded booklet on Letter: two pages to a side, both sides, padded to a multiple of four pages"},
    {"--booklet-right-to-left", nullptr, "pages run right to left"},
    {"--booklet-inner-first", nullptr, "the innermost sheet prints first"},
    {"--duplex", "BINDING",
        "print on both sides, bound at the long or the short edge; an odd page count gets a blank page before "
        "the back cover"},
    {"--manual-duplex", nullptr,
        "both sides on a printer without a duplex unit: one side of every sheet first, the other after the stack "
        "is put back"},
    {"--watermark", "TEXT", "draw TEXT in DejaVu Sans at 72 points across every page"},
    {"--watermark-first", nullptr, "only across the first page"},
    {"--watermark-color", "R,G,B", "its colour, each 0 to 255 (default 128,128,128)"},
    {"--watermark-shade", "N", "how light it prints, 0 to 255 (default 200)"},
};

// A printer language: its name on the command line and in messages, the
// default job file, the driver data file and the printer (and driver) name
// kvprint prints to a file through, and the document settings its jobs get
// beside kvprint's own.
struct Language {
    const char* option;
    const char* shown;
    const char* defaultOutput;
    const char* defaultModel;
    // Names the driver of the job in both modes; with --spool the printer's own name comes from
    // the command line instead.
    const char16_t* printer;
    // These come first in the list the host gets, ahead of the values made from the options.
    kvprint::PrintJobContext::DocumentValues documentValues;
};

// PostScript jobs print in colour (colour mode 0).
const Language kLanguages[] = {
    {"pclxl", "PCL XL", "out/sample.pxl", KVPRINT_DEFAULT_MODEL, u"KV Quillmark Q30/Q80", {}},
    {"postscript", "PostScript", "out/sample.ps", KVPRINT_POSTSCRIPT_MODEL, u"KV Quillmark Q80 PS",
        {{eAttr_ColorMode, 0}}},
    {"pcl5e", "PCL 5e", "out/sample.pcl", KVPRINT_PCL5C_MODEL, u"KV Quillmark Q80 PCL 5C", {}},
};
constexpr int kMaxPages = 9999;
// The papers --fit names, with their paper codes.
const std::pair<const char*, int16_t> kFitPapers[] = {
    {"letter", 1}, {"legal", 2}, {"executive", 3}, {"a4", 23}, {"a5", 24}};
// Largest driver data file taken.
constexpr size_t kMaxModelBytes = 16u << 20;
// Largest text file taken.
constexpr size_t kMaxTextBytes = 64u << 20;

struct Options {
    const Language* language = &kLanguages[0];
    std::string output;
    bool outputGiven = false;
    int pages = 4;
    bool pagesGiven = false;
    std::string text;
    bool textGiven = false;
    std::string spool;
    std::string model;
    bool modelGiven = false;
    // The PostScript TrueType font setting: 0 Type 42, 1 Type 1.
    std::optional<int16_t> trueTypeAs;
    // The page filters' settings: values of the document group, and the
    // n-up group.
    kvprint::PrintJobContext::DocumentValues filterValues;
    // Empty without --nup; then the host gets no n-up group at all.
    kvprint::PrintJobContext::DocumentValues nupValues;
    std::optional<kvprint::WatermarkChoice> watermark;
    // The DEVMODE file whose settings the job takes, and its bytes.
    std::string devmode;
    // Filled by runKvprint() after parse(). printJob() takes an empty vector to mean that no
    // DEVMODE was named.
    std::vector<uint8_t> devmodeBytes;
    // The printer reports no duplex unit and the job ends its first half
    // with the manual-duplex marker.
    bool manualDuplex = false;
};

// Thrown by parse() and the helpers it calls, and caught in runKvprint(), which hands the message
// to the command line's refusal.
struct UsageError {
    std::string message;
};

// One line on `err`: "kvprint: " and the message.
int fail(std::ostream& err, const std::string& message, int code)
{
    err << "kvprint: " << message << '\n';
    return code;
}

std::optional<int> numberIn(const std::string& text, int minimum, int maximum)
{
    int value = 0;
    // The end pointer must reach the end of the text, so "40x" is refused although 40 was read
    // from it. An empty text, a leading blank or plus sign, and a number too large for an int are
    // refused as well.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<int> pageCount(const std::string& text) { return numberIn(text, 1, kMaxPages); }

// The option's number within its range, or a usage error naming both.
int16_t rangedValue(const std::string& option, const std::string& text, int minimum, int maximum)
{
    const auto number = numberIn(text, minimum, maximum);
    if (!number)
        throw UsageError {"bad value \"" + printableName(text) + "\" for " + option + " (" + std::to_string(minimum) +
            " to " + std::to_string(maximum) + ")"};
    // The ranges the callers pass lie between 0 and 400, so the narrowing keeps the value. A wider
    // range than int16_t holds would need another return type.
    return static_cast<int16_t>(*number);
}

// One of the words an option takes, as its index.
size_t chosenWord(const std::string& option, const std::string& text, std::initializer_list<const char*> words)
{
    // Callers turn this index into a setting, so the order of the words they pass matters: with
    // "center", "scale" the answer for "scale" is 1. Rearranging such a list changes what is
    // printed.
    size_t index = 0;
    std::string known;
    for (const char* word : words) {
        if (text == word) return index;
        known += (index++ == 0 ? "" : ", ") + std::string(word);
    }
    throw UsageError {"bad value \"" + printableName(text) + "\" for " + option + " (" + known + ")"};
}

// The options as given, in their order: each one's long name and its value
// (empty for a switch).
using GivenOptions = std::vector<std::pair<std::string, std::string>>;

// Works in two passes. The loop takes one option at a time and checks its value alone; what
// depends on several options waits until after the loop, so their order on the command line does
// not matter there. Single fields are overwritten by a later option, while filterValues grows by a
// pair each time. The first fault found is thrown and nothing is returned.
Options parse(const GivenOptions& args)
{
    Options options;
    std::optional<int16_t> nupPages;
    std::optional<int16_t> nupOrder;
    std::optional<int16_t> fitMode;
    bool borders = false;
    kvprint::WatermarkChoice watermark;
    bool watermarkDetails = false;
    bool booklet = false;
    bool bookletRightToLeft = false;
    bool bookletInnerFirst = false;
    for (const auto& option : args) {
        const std::string& arg = option.first;
        const std::string& given = option.second;
        const auto value = [&given]() -> const std::string& { return given; };
        if (arg == "--devmode") {
            options.devmode = value();
            if (options.devmode.empty()) throw UsageError {"an empty DEVMODE file name"};
        } else if (arg == "--output") {
            options.output = value();
            options.outputGiven = true;
            if (options.output.empty()) throw UsageError {"an empty output file name"};
        } else if (arg == "--pages") {
            const std::string& text = value();
            const auto pages = pageCount(text);
            if (!pages)
                throw UsageError {
                    "bad page count \"" + printableName(text) + "\" (1 to " + std::to_string(kMaxPages) + ")"};
            options.pages = *pages;
            options.pagesGiven = true;
        } else if (arg == "--text") {
            options.text = value();
            options.textGiven = true;
            if (options.text.empty()) throw UsageError {"an empty text file name"};
        } else if (arg == "--language") {
            const std::string& language = value();
            const auto known = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                [&](const Language& each) { return language == each.option; });
            if (known == std::end(kLanguages))
                throw UsageError {
                    "unknown printer language \"" + printableName(language) + "\" (pclxl, postscript, pcl5e)"};
            options.language = &*known;
        } else if (arg == "--truetype-as") {
            const std::string& kind = value();
            if (kind == "type42")
                options.trueTypeAs = 0;
            else if (kind == "type1")
                options.trueTypeAs = 1;
            else
                throw UsageError {"unknown TrueType font kind \"" + printableName(kind) + "\" (type42, type1)"};
        } else if (arg == "--spool") {
            options.spool = value();
            if (options.spool.empty()) throw UsageError {"an empty printer name"};
        } else if (arg == "--model") {
            options.model = value();
            options.modelGiven = true;
        } else if (arg == "--nup") {
            nupPages = rangedValue(arg, value(), 1, 16);
        } else if (arg == "--nup-order") {
            nupOrder = rangedValue(arg, value(), 0, 3);
        } else if (arg == "--borders") {
            borders = true;
        } else if (arg == "--scale") {
            // Appended and not replaced: "--scale 50 --scale 80" leaves both pairs in the list, 80
            // behind 50.
            options.filterValues.emplace_back(eAttr_ScalePercent, rangedValue(arg, value(), 10, 400));
        } else if (arg == "--fit") {
            const std::string& paper = value();
            const auto known = std::find_if(
                std::begin(kFitPapers), std::end(kFitPapers), [&](const auto& each) { return paper == each.first; });
            if (known == std::end(kFitPapers))
                throw UsageError {
                    "bad value \"" + printableName(paper) + "\" for --fit (letter, legal, executive, a4, a5)"};
            // Two settings belong together here, the switch and the paper code, so "a4" gives 1
            // and 23. The third, the mode, is added after the loop because --fit-mode may still
            // follow.
            options.filterValues.emplace_back(eAttr_FitToSize, 1);
            options.filterValues.emplace_back(eAttr_FitToSizePaperSize, known->second);
        } else if (arg == "--fit-mode") {
            fitMode = static_cast<int16_t>(chosenWord(arg, value(), {"center", "scale"}));
        } else if (arg == "--margins") {
            const size_t mode = chosenWord(arg, value(), {"scale", "replace"});
            // The two words set different attributes to 1; they are not two values of one
            // attribute. Giving the option twice with different words therefore turns both on.
            options.filterValues.emplace_back(mode == 0 ? eAttr_MediaPoolSelect711 : eAttr_MarginAdjustedMedia, 1);
        } else if (arg == "--watermark") {
            watermark.text = value();
            // The length is counted in bytes, which equals characters because the next test lets
            // only ASCII through.
            if (watermark.text.empty() || watermark.text.size() > 64)
                throw UsageError {"a watermark of 1 to 64 characters"};
            // Control characters and every byte from 0x7F up are refused, so a UTF-8 letter such
            // as é, bytes 0xC3 0xA9, cannot pass.
            if (std::any_of(watermark.text.begin(), watermark.text.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E;
                }))
                throw UsageError {"a watermark of printable ASCII characters"};
            // This copy marks that a watermark is wanted. Colour, shade and page choice may still
            // follow, so the details are copied again after the loop.
            options.watermark = watermark;
        } else if (arg == "--watermark-first") {
            watermark.firstPageOnly = true;
            watermarkDetails = true;
        } else if (arg == "--watermark-color") {
            const std::string& text = value();
            const size_t first = text.find(',');
            // A missing first comma is carried over as npos, so the one test below covers both
            // commas. For "10,20,30" the commas are at 2 and 5, and the pieces are "10", "20" and
            // "30". A fourth number stays in the last piece, "30,40", and fails as a bad number.
            const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
            if (second == std::string::npos)
                throw UsageError {"bad value \"" + printableName(text) + "\" for --watermark-color (R,G,B)"};
            watermark.red = rangedValue(arg, text.substr(0, first), 0, 255);
            watermark.green = rangedValue(arg, text.substr(first + 1, second - first - 1), 0, 255);
            watermark.blue = rangedValue(arg, text.substr(second + 1), 0, 255);
            watermarkDetails = true;
        } else if (arg == "--watermark-shade") {
            watermark.shade = rangedValue(arg, value(), 0, 255);
            watermarkDetails = true;
        } else if (arg == "--duplex") {
            // The printer's duplex values: 1 bound at the short edge, 2 at the long edge.
            const size_t binding = chosenWord(arg, value(), {"long", "short"});
            // The index runs the other way from the setting: "long" is word 0 and becomes 2,
            // "short" is word 1 and becomes 1.
            options.filterValues.emplace_back(eAttr_Duplex, static_cast<int16_t>(binding == 0 ? 2 : 1));
        } else if (arg == "--manual-duplex") {
            options.manualDuplex = true;
        } else if (arg == "--reverse") {
            options.filterValues.emplace_back(eAttr_ReversePageOrder, 1);
        } else if (arg == "--booklet") {
            booklet = true;
        } else if (arg == "--booklet-right-to-left") {
            bookletRightToLeft = true;
        } else if (arg == "--booklet-inner-first") {
            bookletInnerFirst = true;
        } else if (arg == "--back-cover") {
            const std::string& source = value();
            if (source == "first") {
                options.filterValues.emplace_back(eAttr_BackCover, 1);
            } else {
                // A numbered tray needs two settings, the tray itself and the cover value 2, which
                // stands apart from the 1 that "first" sets. With "--back-cover 3" the pairs are
                // source 3 and cover 2.
                options.filterValues.emplace_back(eAttr_BackCoverSource, rangedValue(arg, source, 1, 7));
                options.filterValues.emplace_back(eAttr_BackCover, 2);
            }
        } else {
            throw UsageError {"unknown option \"" + printableName(arg) + "\""};
        }
    }
    // From here on the checks and defaults need the whole command line.
    if (!options.spool.empty() && options.outputGiven) throw UsageError {"--output and --spool exclude each other"};
    // Filled in only now because --language, which decides the default, may come anywhere on the
    // command line. outputGiven stays false, and printToFile() uses that to tell the default from
    // a name the user typed.
    if (!options.outputGiven) options.output = options.language->defaultOutput;
    // modelGiven likewise stays false for a default, which lets installDriverData() keep the data
    // a spooler printer already has.
    if (!options.modelGiven) options.model = options.language->defaultModel;
    if (options.pagesGiven && options.textGiven) throw UsageError {"--pages and --text exclude each other"};
    if ((nupOrder || borders) && !nupPages) throw UsageError {"--nup-order and --borders need --nup"};
    // The group is written whole, with order 0 and no frames where nothing was said: "--nup 4
    // --borders" gives 4, 0 and 1.
    if (nupPages)
        options.nupValues = {{eAttr_PagesPerSheet, *nupPages}, {eAttr_NupOption268, nupOrder.value_or(0)},
            {eAttr_NupOption267, static_cast<int16_t>(borders ? 1 : 0)}};
    // Whether --fit was given is read back from the list, since Options has no flag of its own for
    // it.
    const bool fits = std::any_of(options.filterValues.begin(), options.filterValues.end(),
        [](const auto& each) { return each.first == eAttr_FitToSize; });
    if ((bookletRightToLeft || bookletInnerFirst) && !booklet)
        throw UsageError {"the --booklet- options need --booklet"};
    // The booklet is printed on Letter (paper code 1).
    if (booklet)
        options.filterValues.insert(options.filterValues.end(),
            {{eAttr_Booklet, static_cast<int16_t>(bookletRightToLeft ? 2 : 1)},
                {eAttr_BookletOption288, static_cast<int16_t>(bookletInnerFirst ? 1 : 0)},
                {eAttr_BookletPaperSize, 1}});
    // Manual duplex serves documents that ask for both sides (long edge
    // unless --duplex says otherwise); the sheets go to the top bin (1),
    // whose kind decides the order of the halves.
    const bool duplexGiven = std::any_of(options.filterValues.begin(), options.filterValues.end(),
        [](const auto& each) { return each.first == eAttr_Duplex; });
    // Added only without --duplex, so that a short edge binding the user chose is not followed by
    // a second, contrary value.
    if (options.manualDuplex && !duplexGiven) options.filterValues.emplace_back(eAttr_Duplex, 2);
    if (options.manualDuplex) options.filterValues.emplace_back(eAttr_OutputBin, 1);
    if (fitMode && !fits) throw UsageError {"--fit-mode needs --fit"};
    // The default 1 is the index of "scale" in the word list of --fit-mode; the two must stay in
    // step.
    if (fits) options.filterValues.emplace_back(eAttr_FitToSizeMode, fitMode.value_or(1));
    if (watermarkDetails && !options.watermark) throw UsageError {"the --watermark- options need --watermark"};
    // Details given before or after the text count alike.
    if (options.watermark) {
        // For "--watermark DRAFT --watermark-shade 100" the copy made at the text still has the
        // default shade, while the local record has 100. The record replaces the copy and the
        // accepted text is put back.
        const std::string text = options.watermark->text;
        options.watermark = watermark;
        options.watermark->text = text;
    }
    // The string_view makes this a comparison of characters; two plain pointers would be compared
    // by address.
    if (options.trueTypeAs && std::string_view(options.language->option) != "postscript")
        throw UsageError {"--truetype-as needs --language postscript"};
    return options;
}

// Why the spooler's printer cannot be used, or nothing when it can.
std::optional<std::string> spoolerRefuses(const std::u16string& name, const std::string& shown)
{
    // OpenPrinterW takes a pointer to writable characters, so it gets a copy and the caller's name
    // stays const.
    std::u16string copy = name;
    HANDLE printer = nullptr;
    // The printer is opened merely to learn that it exists, so the handle is closed again at once.
    if (OpenPrinterW(copy.data(), &printer, nullptr)) {
        (void)ClosePrinter(printer);
        return std::nullopt;
    }
    // Asked straight after the failed open, since another call could change the thread's last
    // error. A damaged spooler state is told apart from an unknown name because the user's remedy
    // differs.
    if (GetLastError() == static_cast<DWORD>(ERROR_BADDB))
        return "cannot look up printer \"" + shown + "\": the spooler's state is damaged";
    return "no printer named \"" + shown + "\" in the spooler";
}

// Puts the model's driver data file where the driver server reads the
// printer's stored objects. A spooler printer that already has one keeps it
// unless a model is named; a file with the model's bytes is not written again.
std::optional<std::string> installDriverData(
    kv::host::HostOSFactory& host, const std::u16string& printer, const Options& options, bool keepExisting)
{
    kv::host::HostPrinterContext context(printer);
    RWWString name;
    host.objectName(name, &context);
    const fs::path target = kv::platform::utf16ToUtf8(name.str());
    // Leaves before the model is read, so printing to a spooler printer that has its data works
    // even where the default model file is absent. Printing to a file passes false for
    // keepExisting and goes on to compare the bytes.
    if (keepExisting && !options.modelGiven && fs::exists(target)) return std::nullopt;
    const kv::platform::InputBytes model = kv::platform::readInputFile(options.model, kMaxModelBytes);
    if (!model) return "cannot read the driver data file " + printableName(options.model) + ": " + model.problem();
    if (model.bytes.empty())
        return "cannot read the driver data file " + printableName(options.model) + ": it is empty";
    // A file that already holds these bytes is left as it is.
    const kv::platform::InputBytes stored = kv::platform::readInputFile(target, model.bytes.size() + 1);
    // The limit of the read above is one byte beyond the model's size: for a model of 1000 bytes,
    // 1001 are enough to show that a longer file differs. A target that is absent or cannot be
    // read fails this test too and is written below.
    if (stored && stored.bytes == model.bytes) return std::nullopt;
    if (!kv::platform::replaceFile(target, model.bytes))
        return "cannot store the printer's driver data in " + printableName(target.string());
    return std::nullopt;
}

// What to print: the sample's pages, or the text file, read as its pages
// are made.
struct Job {
    // A reference, so the Options must outlive the Job; both print functions keep the Job as a
    // local for that.
    const Options& options;
    // Opened by openText(), read piece by piece while printJob() runs, and asked for its status
    // again afterwards.
    kv::platform::InputReader text;
    // Known beforehand for the sample; for a text file it is counted while printing.
    int pages = 0;  // the pages printed
};

// Prints the job through a job context the driver server registers for
// `printer`; the output goes to `outputName`. An empty answer is success.
std::optional<std::string> printJob(const std::u16string& printer, const std::string& outputName, Job& job)
{
    GDriverServer server;
    uint32_t handle = 0;
    // The first name is the printer and the second its driver. For a file both are the language's
    // printer name; with --spool the first is the spooler's printer.
    auto* key =
        new kv::host::HostServerKey(RWWString(printer), RWWString(job.options.language->printer), RWWString(u""));
    GJobContext* context = server.registerContext(key, &handle);
    if (context == nullptr)
        return "cannot load the driver of printer \"" + printableName(kv::platform::utf16ToUtf8(printer)) + "\"";
    // The driver server answers with the general context type, while the three steps below belong
    // to kvprint's own. They come before printing starts, so that the job already runs with the
    // DEVMODE's settings and the manual duplex choice. A context of another type would skip them
    // and print without.
    if (auto* own = dynamic_cast<kvprint::PrintJobContext*>(context)) {
        own->setServerHandle(handle);
        if (job.options.manualDuplex) own->printBackSidesByHand();
        if (!job.options.devmodeBytes.empty()) {
            // The context is already registered here, so this early way out has to unregister it
            // just as the normal end does.
            if (auto refused = own->takeDevMode(job.options.devmodeBytes)) {
                (void)server.unregisterContext(handle);
                return printableName(job.options.devmode) + ": " + *refused;
            }
        }
    }
    const RWWString output(kv::platform::utf8ToUtf16(outputName));
    std::optional<kvprint::JobFailure> failure;
    if (job.options.textGiven) {
        // Only the last part of the path becomes the title: "notes/today.txt" prints as
        // "today.txt".
        const std::u16string title = kv::platform::utf8ToUtf16(fs::path(job.options.text).filename().string());
        // The text is pulled through the callback in pieces as pages are made, so it is not loaded
        // whole first. Its page count is unknown until the end, which is why the address of
        // job.pages goes along.
        failure = kvprint::printTextJob(
            *context, output, title, [&job](char* into, size_t room) { return job.text.read(into, room); }, &job.pages);
    } else {
        job.pages = job.options.pages;
        failure = kvprint::printSampleJob(*context, output, job.pages);
    }
    // What went wrong with the spool folder says more than a status.
    const std::string spoolProblem = failure ? context->spoolProblem() : std::string();
    (void)server.unregisterContext(handle);
    if (!failure) return std::nullopt;
    // The most exact reason wins: a font problem first, then the spool folder's, and the general
    // message last. The spool folder's text was copied before the context was unregistered,
    // because the context is not to be used after that.
    if (!failure->fontProblem.empty()) return failure->fontProblem;
    if (!spoolProblem.empty()) return spoolProblem;
    return kvprint::failureMessage(*failure);
}

// Why the text file could not be read, or nothing.
std::optional<std::string> textProblem(const Options& options, const Job& job)
{
    // Asked twice in each job, once after opening and once after printing. The file is read during
    // the job, so a read that fails on a later page shows up only in the second answer.
    if (!options.textGiven || job.text.status()) return std::nullopt;
    return "cannot read the text file " + printableName(options.text) + ": " + job.text.status().problem();
}

// Opens the text file, when the job prints one.
std::optional<std::string> openText(const Options& options, Job& job)
{
    // The result can be dropped because the reader keeps its status, which textProblem() turns
    // into the message.
    if (options.textGiven) (void)job.text.open(options.text, kMaxTextBytes);
    return textProblem(options, job);
}

std::string pageCountText(int pages) { return std::to_string(pages) + (pages == 1 ? " page" : " pages"); }

// The job goes into the output file, which takes the output's name only when
// the whole job is written (a FIFO or a device gets it as it is made).
int printToFile(kvprint::PrintHost& host, const Options& options, std::ostream& out, std::ostream& err)
{
    const fs::path target = options.output;
    const std::string shown = printableName(options.output);
    std::error_code ec;
    // Only the folder of a default name such as out/sample.pxl is made; a folder the user typed
    // must exist. A failure here is not reported, since opening the file below gives its own
    // reason.
    if (!options.outputGiven && target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    Job job {options, {}, 0};
    // Comes before the output file is opened, so a text file that cannot be opened leaves the
    // target untouched.
    if (auto problem = openText(options, job)) return fail(err, *problem, 1);
    std::string reason;
    const std::unique_ptr<kv::platform::OutputFile> file = kv::platform::OutputFile::open(target, reason);
    if (!file) return fail(err, "cannot write " + shown + ": " + reason, 1);
    const std::u16string printer = options.language->printer;
    auto problem = installDriverData(host, printer, options, false);
    if (!problem) {
        // The host borrows the file for the length of the print. The pointer is taken back below
        // on success and failure alike, because the file dies with this function while the host
        // lives on in runKvprint().
        host.setOutputFile(file.get());
        problem = printJob(printer, options.output, job);
        // A print that ended well may still have lost its text halfway, and that must be known
        // before the file is committed.
        if (!problem) problem = textProblem(options, job);
        host.setOutputFile(nullptr);
    }
    // A write that failed (a full disk among them) is what failed the job.
    if (file->failed() || (!problem && !file->commit())) problem = "cannot write " + shown + ": " + file->problem();
    // The test above commits only when the job reported no problem and no write failed. A failed
    // write replaces the message the job gave, as it is the cause and the job's failure the
    // result.
    if (problem) return fail(err, *problem, 1);
    out << "kvprint: " << pageCountText(job.pages) << " of " << options.language->shown << " in " << shown << " ("
        << file->bytesWritten() << " bytes)\n";
    return 0;
}

// Runs a chain in which each step is tried only while no problem is set, so the first message is
// the one shown. The printer is looked up before anything is opened or stored. The host gets no
// output file here, and no byte count is printed.
int printToSpooler(kvprint::PrintHost& host, const Options& options, std::ostream& out, std::ostream& err)
{
    const std::u16string printer = kv::platform::utf8ToUtf16(options.spool);
    const std::string shown = printableName(options.spool);
    if (auto refused = spoolerRefuses(printer, shown)) return fail(err, *refused, 1);
    Job job {options, {}, 0};
    auto problem = openText(options, job);
    if (!problem) problem = installDriverData(host, printer, options, true);
    // There is no file to name, so the output gets the fixed name "kvprint".
    if (!problem) problem = printJob(printer, "kvprint", job);
    if (!problem) problem = textProblem(options, job);
    if (problem) return fail(err, *problem, 1);
    out << "kvprint: " << pageCountText(job.pages) << " of " << options.language->shown << " sent to \"" << shown
        << "\"\n";
    return 0;
}

// The bytes of a DEVMODE file, as many as its sizes say, with its public
// fields checked where its dmFields mark them; false with a message for a
// file that is not a DEVMODE.
bool readDevMode(const std::string& file, std::vector<uint8_t>& devmode, std::string& message)
{
    using namespace DevModeLayout;
    // The limit leaves room for the public part and 65535 driver bytes, the most the 16-bit size
    // of the driver's part can state.
    const auto content = kv::platform::readWholeFile(file, kPublicSize + 65535);
    if (!content) {
        message = "cannot read " + printableName(file);
        return false;
    }
    const auto* image = reinterpret_cast<const uint8_t*>(content->data());
    // The order of the tests matters: the file must hold the whole public part before its two size
    // fields are read. Their sum must then fit the file, so sizes of 220 and 100 need 320 bytes
    // and a file of 300 is refused.
    if (content->size() < kPublicSize || getU16(image, kSize) < kPublicSize ||
        size_t {getU16(image, kSize)} + getU16(image, kDriverExtraAt) > content->size()) {
        message = printableName(file) + " is not a DEVMODE";
        return false;
    }
    const uint32_t fields = getU32(image, kFields);
    const int16_t orientation = getI16(image, kOrientation);
    // An orientation whose bit is not set in dmFields is let through whatever it holds. Where it
    // is marked, 1 is portrait and 2 landscape.
    if ((fields & kOrientationBit) && orientation != 1 && orientation != 2) {
        message = printableName(file) + ": orientation " + std::to_string(orientation) + " is neither 1 nor 2";
        return false;
    }
    const int16_t copies = getI16(image, kCopies);
    // The count is read as a signed number, so the bytes FF FF mean -1 and are refused like 0.
    if ((fields & kCopiesBit) && copies < 1) {
        message = printableName(file) + ": " + std::to_string(copies) + " copies";
        return false;
    }
    // Bytes behind the stated sizes are dropped: a file of 400 bytes that states 220 and 100 gives
    // a vector of 320.
    devmode.assign(image, image + size_t {getU16(image, kSize)} + getU16(image, kDriverExtraAt));
    return true;
}

}  // namespace

// Checks everything the command line can get wrong first, then fills the host, installs it, prints
// and withdraws it. Answers 0 for a printed job, 1 for a job that failed, and the command line's
// own status when that ended the run.
int runKvprint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvprint",
        "prints the sample document, or a text file, through the KV Quillmark Q30/Q80 driver into a PCL XL file, "
        "the KV Quillmark Q80 PS driver into a PostScript file, the KV Quillmark Q80 PCL 5C driver into a PCL 5e "
        "file, or to a printer of the spooler, with the page filters of the printer's model",
        {kUsage},
        {"kvprint", "kvprint --nup 2 --watermark DRAFT", "kvprint --language postscript --output out/sample.ps",
            "kvprint --pages 2 --duplex long --output out/duplex.pxl"},
        kDetails);
    CLI::App& app = commandLine.app();
    // Each option is taken as often as it is given, one value each time,
    // and applied in the order given: a later one wins.
    std::map<const CLI::Option*, std::string> names;
    for (const OptionText& text : kOptionTexts) {
        CLI::Option* option = text.value ? app.add_option(text.names, text.description)->type_name(text.value)
                                         : app.add_flag(text.names, text.description);
        // TakeAll keeps the value of each repetition, where the library would otherwise refuse a
        // repeated option. Without extra arguments an option takes just one value each time and
        // does not swallow the words behind it.
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->allow_extra_args(false);
        const std::string all = text.names;
        names[option] = all.substr(0, all.find(','));
    }
    // A status means that the command line has already answered, so there is nothing to print.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    GivenOptions given;
    std::map<const CLI::Option*, size_t> taken;
    // The order lists an option once for each time it was given, and `taken` counts which of its
    // values is next. "--pages 2 --borders --pages 3" becomes "--pages" with "2", "--borders" with
    // an empty text, and "--pages" with "3", so parse() ends with 3 pages.
    for (const CLI::Option* option : app.parse_order()) {
        const size_t index = taken[option]++;
        // A switch expects no value, so its minimum is 0 and it gets an empty text.
        const bool valued = option->get_expected_min() > 0 && index < option->results().size();
        given.emplace_back(names[option], valued ? option->results()[index] : std::string());
    }
    Options options;
    try {
        options = parse(given);
    } catch (const UsageError& e) {
        return commandLine.refuse(e.message, err);
    }
    kvprint::PrintHost host;
    kvprint::PrintJobContext::DocumentValues values = options.language->documentValues;
    // The language's values stay in front and those from the options follow, so the list keeps the
    // order in which they were decided.
    values.insert(values.end(), options.filterValues.begin(), options.filterValues.end());
    if (options.trueTypeAs) values.emplace_back(eAttr_PostScriptTrueTypeFormat, *options.trueTypeAs);
    if (!options.devmode.empty()) {
        std::string message;
        // Read before the host is installed, so a bad DEVMODE file can return from here with
        // nothing to withdraw.
        if (!readDevMode(options.devmode, options.devmodeBytes, message)) return fail(err, message, 1);
    }
    host.setDocumentValues(std::move(values));
    if (!options.nupValues.empty()) host.setDocumentGroups({{eAttr_NupSettings, options.nupValues}});
    host.setWatermark(options.watermark);
    // When the host is not installed, nothing has been registered yet, and the return skips the
    // withdrawal that belongs to a successful install.
    if (!GOSFactory::install(&host)) return fail(err, "the platform services are taken", 1);
    int code = 0;
    {
        // The fonts' data source, made with the platform's lock, outlives
        // every font of the job.
        const kvprint::FontServices fonts;
        GSpoolerProvider provider;
        // An answer of 0 means registered. The provider is a local object, so it has to be taken
        // out of the list before this block ends; the flag keeps that to a provider this run put
        // in.
        const bool registered = GProviderList::instance().registerProvider(&provider, "Basic Spooler") == 0;
        code = options.spool.empty() ? printToFile(host, options, out, err) : printToSpooler(host, options, out, err);
        if (registered) (void)GProviderList::instance().unregisterProvider("Basic Spooler");
    }
    // Comes after the block, so the provider and the font services are destroyed while the host is
    // still installed.
    GOSFactory::withdraw(&host);
    return code;
}
