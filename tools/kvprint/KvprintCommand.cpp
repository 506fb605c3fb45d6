#include "tools/kvprint/KvprintCommand.h"

#include "engine/driver/GDriverServer.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/osfactry.h"
#include "engine/host/HostPrinterContext.h"
#include "engine/host/HostServerKey.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tools/kvprint/PrintHost.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleJob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: kvprint [--output FILE] [--pages N | --text FILE] [--language pclxl] [--spool PRINTER] [--model FILE]";
constexpr const char* kHelp =
    "Prints through the KV Quillmark Q30/Q80 driver into a PCL XL file or a spooler queue.\n"
    "\n"
    "  --output FILE     the job file (default out/sample.pxl)\n"
    "  --pages N         pages of the sample document, 1 to 9999 (default 4: vector\n"
    "                    drawing, type styles and sizes, scripts and symbols, images)\n"
    "  --text FILE       print the UTF-8 text file instead of the sample: DejaVu Sans at\n"
    "                    10 points, lines wrapped at the printable width, tabs every\n"
    "                    8 characters, a form feed starts a new page; ill-formed UTF-8\n"
    "                    prints as U+FFFD\n"
    "  --language pclxl  the printer language\n"
    "  --spool PRINTER   send the job to the spooler's printer instead of a file\n"
    "  --model FILE      the printer's driver data file\n";
constexpr const char* kDefaultOutput = "out/sample.pxl";
// The printer kvprint registers for printing to a file.
constexpr const char16_t* kFilePrinter = u"KV Quillmark Q30/Q80";
constexpr const char16_t* kDriverName = u"KV Quillmark Q30/Q80";
constexpr int kMaxPages = 9999;
// Largest driver data file taken.
constexpr size_t kMaxModelBytes = 16u << 20;
// Largest text file taken.
constexpr size_t kMaxTextBytes = 64u << 20;

struct Options {
    std::string output = kDefaultOutput;
    bool outputGiven = false;
    int pages = 4;
    bool pagesGiven = false;
    std::string text;
    bool textGiven = false;
    std::string spool;
    std::string model = KVPRINT_DEFAULT_MODEL;
    bool modelGiven = false;
    bool help = false;
};

struct UsageError {
    std::string message;
};

// One line on `err`: "kvprint: " and the message.
int fail(std::ostream& err, const std::string& message, int code)
{
    err << "kvprint: " << message << '\n';
    return code;
}

std::optional<int> pageCount(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxPages) return std::nullopt;
    return value;
}

Options parse(const std::vector<std::string>& args)
{
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError {"option " + arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--output" || arg == "-o") {
            options.output = value();
            options.outputGiven = true;
            if (options.output.empty()) throw UsageError {"an empty output file name"};
        } else if (arg == "--pages") {
            const std::string& text = value();
            const auto pages = pageCount(text);
            if (!pages) throw UsageError {"bad page count \"" + text + "\" (1 to " + std::to_string(kMaxPages) + ")"};
            options.pages = *pages;
            options.pagesGiven = true;
        } else if (arg == "--text") {
            options.text = value();
            options.textGiven = true;
            if (options.text.empty()) throw UsageError {"an empty text file name"};
        } else if (arg == "--language") {
            const std::string& language = value();
            if (language == "pcl5e" || language == "postscript")
                throw UsageError {"the " + language + " printer language is not available"};
            if (language != "pclxl") throw UsageError {"unknown printer language \"" + language + "\" (pclxl)"};
        } else if (arg == "--spool") {
            options.spool = value();
            if (options.spool.empty()) throw UsageError {"an empty printer name"};
        } else if (arg == "--model") {
            options.model = value();
            options.modelGiven = true;
        } else {
            throw UsageError {"unknown option \"" + arg + "\"; " + kUsage};
        }
    }
    if (!options.spool.empty() && options.outputGiven) throw UsageError {"--output and --spool exclude each other"};
    if (options.pagesGiven && options.textGiven) throw UsageError {"--pages and --text exclude each other"};
    return options;
}

bool spoolerHasPrinter(const std::u16string& name)
{
    std::u16string copy = name;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(copy.data(), &printer, nullptr)) return false;
    (void)ClosePrinter(printer);
    return true;
}

// Puts the model's driver data file where the driver server reads the
// printer's stored objects. A spooler printer that already has one keeps it
// unless a model is named.
std::optional<std::string> installDriverData(kv::host::HostOSFactory& host, const std::u16string& printer,
    const Options& options, bool keepExisting)
{
    kv::host::HostPrinterContext context(printer);
    RWWString name;
    host.objectName(name, &context);
    const fs::path target = kv::platform::utf16ToUtf8(name.str());
    if (keepExisting && !options.modelGiven && fs::exists(target)) return std::nullopt;
    bool missing = false;
    const auto bytes = kv::platform::readWholeFile(options.model, kMaxModelBytes, &missing);
    if (!bytes || bytes->empty())
        return "cannot read the driver data file " + options.model + (missing ? ": no such file" : "");
    if (!kv::platform::replaceFile(target, *bytes)) return "cannot store the printer's driver data in " + target.string();
    return std::nullopt;
}

// What to print: the sample's pages, or the text file's bytes.
struct Job {
    const Options& options;
    std::string text;
    int pages = 0;  // the pages printed
};

// Prints the job through a job context the driver server registers for
// `printer`; the output goes to `outputName`. An empty answer is success.
std::optional<std::string> printJob(const std::u16string& printer, const std::string& outputName, Job& job)
{
    GDriverServer server;
    uint32_t handle = 0;
    auto* key = new kv::host::HostServerKey(RWWString(printer), RWWString(kDriverName), RWWString(u""));
    GJobContext* context = server.registerContext(key, &handle);
    if (context == nullptr)
        return "cannot load the driver of printer \"" + kv::platform::utf16ToUtf8(printer) + "\"";
    if (auto* own = dynamic_cast<kvprint::PrintJobContext*>(context)) own->setServerHandle(handle);
    const RWWString output(kv::platform::utf8ToUtf16(outputName));
    std::optional<kvprint::JobFailure> failure;
    if (job.options.textGiven) {
        const std::u16string title = kv::platform::utf8ToUtf16(fs::path(job.options.text).filename().string());
        failure = kvprint::printTextJob(*context, output, title, job.text, &job.pages);
    } else {
        job.pages = job.options.pages;
        failure = kvprint::printSampleJob(*context, output, job.pages);
    }
    (void)server.unregisterContext(handle);
    if (!failure) return std::nullopt;
    return std::string("the job failed at ") + failure->step + " (status " + std::to_string(failure->status) + ")";
}

// The text file's bytes, when the job prints one.
std::optional<std::string> readText(const Options& options, Job& job)
{
    if (!options.textGiven) return std::nullopt;
    std::error_code ec;
    if (fs::is_directory(options.text, ec)) return "cannot read the text file " + options.text + ": it is a directory";
    bool missing = false;
    auto bytes = kv::platform::readWholeFile(options.text, kMaxTextBytes, &missing);
    if (!bytes) {
        if (missing) return "cannot read the text file " + options.text + ": no such file";
        if (fs::file_size(options.text, ec) > kMaxTextBytes && !ec)
            return "the text file " + options.text + " is larger than " + std::to_string(kMaxTextBytes >> 20) + " MiB";
        return "cannot read the text file " + options.text;
    }
    job.text.assign(bytes->begin(), bytes->end());
    return std::nullopt;
}

// The temporary beside `target` that the job is written to before it takes
// the target's name; made here so that an unwritable place is told clearly.
// The job file is readable by others, as any file the user writes.
std::optional<std::string> makeTemporary(const fs::path& target, fs::path& temporary)
{
    fs::path stem = target;
    stem += ".tmp.";
    std::optional<kv::platform::ExclusiveFile> file = kv::platform::createExclusiveFile(stem);
    if (!file) return "cannot write " + target.string() + ": " + std::strerror(errno);
    temporary = file->path();
    (void)::fchmod(file->fd(), 0644);
    return std::nullopt;
}

int printToFile(kv::host::HostOSFactory& host, const Options& options, std::ostream& out, std::ostream& err)
{
    const fs::path target = options.output;
    std::error_code ec;
    if (!options.outputGiven && target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (fs::is_directory(target, ec)) return fail(err, "cannot write " + target.string() + ": it is a directory", 1);
    fs::path temporary;
    if (auto problem = makeTemporary(target, temporary)) return fail(err, *problem, 1);
    Job job {options, {}, 0};
    auto problem = readText(options, job);
    if (!problem) problem = installDriverData(host, kFilePrinter, options, false);
    if (!problem) problem = printJob(kFilePrinter, temporary.string(), job);
    if (!problem) {
        fs::rename(temporary, target, ec);
        if (ec) problem = "cannot write " + target.string() + ": " + ec.message();
    }
    if (problem) {
        fs::remove(temporary, ec);
        return fail(err, *problem, 1);
    }
    out << "kvprint: " << job.pages << (job.pages == 1 ? " page" : " pages") << " of PCL XL in "
        << target.string() << " (" << fs::file_size(target, ec) << " bytes)\n";
    return 0;
}

int printToSpooler(kv::host::HostOSFactory& host, const Options& options, std::ostream& out, std::ostream& err)
{
    const std::u16string printer = kv::platform::utf8ToUtf16(options.spool);
    if (!spoolerHasPrinter(printer)) return fail(err, "no printer named \"" + options.spool + "\" in the spooler", 1);
    Job job {options, {}, 0};
    auto problem = readText(options, job);
    if (!problem) problem = installDriverData(host, printer, options, true);
    if (!problem) problem = printJob(printer, "kvprint", job);
    if (problem) return fail(err, *problem, 1);
    out << "kvprint: " << job.pages << (job.pages == 1 ? " page" : " pages") << " of PCL XL sent to \""
        << options.spool << "\"\n";
    return 0;
}

}  // namespace

int runKvprint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& e) {
        return fail(err, e.message, 2);
    }
    if (options.help) {
        out << kUsage << "\n\n" << kHelp;
        return 0;
    }
    kvprint::PrintHost host(options.spool.empty());
    if (!GOSFactory::install(&host)) return fail(err, "the platform services are taken", 1);
    int code = 0;
    {
        // The fonts' data source, made with the platform's lock, outlives
        // every font of the job.
        const kvprint::FontServices fonts;
        GSpoolerProvider provider;
        const bool registered = GProviderList::instance().registerProvider(&provider, "Basic Spooler") == 0;
        code = options.spool.empty() ? printToFile(host, options, out, err) : printToSpooler(host, options, out, err);
        if (registered) (void)GProviderList::instance().unregisterProvider("Basic Spooler");
    }
    GOSFactory::withdraw(&host);
    return code;
}
