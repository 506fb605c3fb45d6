/*
 * Parses the kvdrvui command line and runs the one subcommand it names. Install and the two report
 * commands, settings and config, are done here, while caps, forms, devmode, sheet, job, event and
 * check are handed to functions of the kvdrvui namespace with the parsed values. Install reads the
 * driver's name out of the model file, copies files into the driver directory, then adds the
 * driver and, for a new name, the printer. The reports load the interface library first and the
 * report module second, and release them in reverse. Helpers pass a failure back as a text, or
 * write it as one line on the error stream, and it ends as exit status 1.
 */
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PrintableName.h"
#include "platform/modules/Modules.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/rw/RWbistream.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvdrvui/CapsCommands.h"
#include "tools/kvdrvui/EventCommands.h"
#include "tools/kvdrvui/SettingsReport.h"
#include "tools/kvdrvui/SheetCommand.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Upper bounds for reading a file whole into memory: 256 MiB for each library file and 64 MiB for
// a model, which is read under the same bound when it is parsed and when it is copied.
constexpr size_t kMaxLibraryBytes = size_t(256) << 20;
constexpr size_t kMaxModelBytes = size_t(64) << 20;
// Used only when a printer is newly added; one that already exists keeps the port it has.
const char16_t kPrinterPort[] = u"LPT1:";
const char16_t kEnvironment[] = u"Windows NT x86";
// The rendering driver is not kvdrvui's to install: the spooler takes a
// bare name to be in the driver directory already.
const char16_t kRenderingDriver[] = u"KVRNDR.DLL";
// The driver's files, as the build names them beside kvdrvui: the printer
// interface library, its resources, the application flags and the settings
// plug-in the models name.
const char* const kLibraryFiles[] = {
    "libKVDRVUI.so", "libKVQMRES.so", "libKVQMRES.so.kvres", "libKVAPPFLAGS32.so", "libKVUIPLG.so"};

// Joined to the closing notes given to ToolCommandLine in runKvdrvui. The adjacent literals form
// one string, so a line ends only where a \n is written; the sentence on --in runs over two
// literals for that reason.
const char kSheetSteps[] =
    "The script of kvdrvui sheet plays a user's steps on the sheet, one a line ('#' starts a comment):\n"
    "  page N          the page made from dialog template N, else the N-th tab\n"
    "  press ID        click a button          choose ID N   pick item N of a list\n"
    "  type ID TEXT    type into an edit        spin ID N     N steps of a spin control\n"
    "  slide ID N      move a track bar         click ID X Y  click the control at a point\n"
    "  scroll ID N     drag a scroll bar's thumb to N\n"
    "  key ID left|right                        answer ok|cancel|yes|no  the next message box\n"
    "  ok | cancel     close the sheet (cancel when the script ends without either)\n"
    "--in gives the DEVMODE the document sheet starts from, --out receives the one it returns (only when "
    "confirmed); the public fields and the settings (by key) that changed are listed.\n"
    "\n"
    "One setting change from the sheet to a printed job, by hand:\n"
    "  kvdrvui install P\n"
    "  kvdrvui sheet P --document --script tools/kvdrvui/examples/landscape.txt --out dm.bin --png pages/\n"
    "  kvdevmode dm.bin\n"
    "  kvprint --devmode dm.bin --output job.pxl && pxldump --check job.pxl\n"
    "  gdisim --driver KVRNDR --output rendered.pxl tools/gdisim/scripts/devmode.gdi\n";

// A CLI11 check of a text that `read` reads, named `what` in the refusal.
CLI::Validator readBy(std::optional<int> (*read)(const std::string&), const std::string& what)
{
    // CLI11 takes an empty string as acceptance and any other text as the refusal. With
    // jobPageCount and "a page count", the text 100 is refused as "not a page count: 100". The
    // value read is dropped, so runKvdrvui reads the text again after parsing. Both captures are
    // copies because the validator outlives this call.
    return CLI::Validator(
        [read, what](const std::string& text) { return read(text) ? std::string() : "not " + what + ": " + text; }, "",
        what);
}

// The printer, driver and file names put into this file's messages pass through here first.
std::string shown(const std::string& name) { return kv::platform::printableName(name); }

// The driver directory as the spooler names it; empty when it does not answer.
fs::path driverDirectory()
{
    // One element more than MAX_PATH, all zero. The size handed over is in bytes and leaves out
    // the last element, so whatever the spooler fills in, the text stays terminated: with MAX_PATH
    // 260 the array is 522 bytes and 520 are offered.
    char16_t path[MAX_PATH + 1] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(path), sizeof path - 2, &needed))
        return {};
    return fs::path(kv::platform::utf16ToUtf8(path));
}

// The printer's name in the model's driver data file; empty when the file is
// not one.
std::string modelPrinterName(const fs::path& model, std::string& error)
{
    // The whole file is read before parsing, so an unreadable file and one with the wrong content
    // get different messages.
    const auto bytes = kv::platform::readWholeFile(model, kMaxModelBytes);
    if (!bytes) {
        error = "cannot read the driver data file " + shown(model.string());
        return {};
    }
    std::istringstream in(*bytes);
    RWbistream stream(in);
    MPersistentObject* restored = nullptr;
    stream >> restored;
    // Takes ownership before the stream state is looked at, so an object restored by a read that
    // then failed is still deleted.
    const std::unique_ptr<MPersistentObject> root(restored);
    // The lookup goes from the root object to the device model and from there to the printer. A
    // null root, a failed stream or a missing step leaves a null pointer that falls through to the
    // single test below.
    const MPersistentObject* device = root && !stream.fail() ? root->findByKey(eAttr_DeviceModel) : nullptr;
    // The cast gives null when the object under the key is of another type, which counts as not
    // being a driver data file.
    const auto* printer = device ? dynamic_cast<const GPrinter*>(device->findByKey(eAttr_Printer)) : nullptr;
    if (printer == nullptr || printer->name().isNull()) {
        error = shown(model.string()) + " is not a driver data file";
        return {};
    }
    // The name is copied into the returned string before root is destroyed at the end of the
    // function.
    return printer->name().data();
}

// Reads the source completely before touching the target, so a missing or unreadable source leaves
// an existing target as it was. On failure the error names the side that failed.
bool copyInto(const fs::path& from, const fs::path& to, size_t limit, std::string& error)
{
    const auto content = kv::platform::readWholeFile(from, limit);
    if (!content) {
        error = "cannot read " + shown(from.string());
        return false;
    }
    if (!kv::platform::replaceFile(to, *content)) {
        error = "cannot write " + shown(to.string());
        return false;
    }
    return true;
}

// The driver name of an existing printer; empty when there is none.
std::optional<std::u16string> driverOfPrinter(const std::u16string& printer)
{
    // OpenPrinterW takes a pointer to mutable text, so the name is copied instead of casting const
    // away.
    std::u16string name = printer;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return std::nullopt;
    DWORD needed = 0;
    // Called with no buffer only to learn the size in bytes; its failure is expected and not
    // tested.
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    // Allocated as 64-bit words so the structure with its pointers is aligned. The extra word
    // covers the remainder of the division: 20 bytes needed give 20 / 8 + 1 = 3 words, 24 bytes,
    // and 0 still gives one word.
    std::unique_ptr<uint64_t[]> buffer(new uint64_t[needed / 8 + 1]);
    std::u16string driver;
    if (GetPrinterW(handle, 2, reinterpret_cast<LPBYTE>(buffer.get()), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
        // Copied while the buffer lives, since pDriverName points outside the string. A printer
        // that opens but gives no driver name returns an empty string, not nullopt; installPrinter
        // then sees an existing printer with a different driver and refuses it.
        if (info->pDriverName) driver = info->pDriverName;
    }
    ClosePrinter(handle);
    return driver;
}

void writeLine(const char* line, void* user) { *static_cast<std::ostream*>(user) << line << '\n'; }

// Runs an entry of the report module kvdrvui loads beside itself.
int runReport(const std::u16string& printer, const char* entryName, std::ostream& out, std::ostream& err)
{
    const fs::path library = driverDirectory() / "KVDRVUI.DLL";
    std::u16string name = printer;
    HANDLE handle = nullptr;
    // The printer is opened before any library is loaded, so an unknown name ends here with
    // nothing to release.
    if (!OpenPrinterW(name.data(), &handle, nullptr)) {
        err << "kvdrvui: no printer " << shown(kv::platform::utf16ToUtf8(printer)) << '\n';
        return 1;
    }
    HMODULE driverInterface = LoadLibraryA(library.c_str());
    if (driverInterface == nullptr) {
        ClosePrinter(handle);
        err << "kvdrvui: KVDRVUI is not in the driver directory (error " << GetLastError() << ")\n";
        return 1;
    }
    // The report binds to the library just loaded; it lies beside kvdrvui.
    const fs::path reportFile = kv::platform::moduleFilePath(nullptr).parent_path() / "libkvdrvuireport.so";
    HMODULE report = LoadLibraryA(reportFile.c_str());
    // Null when the module did not load as well as when it lacks the entry; both end in the same
    // message below. Every entry named by a caller must have the signature of
    // KvdrvuiSettingsReport, because the cast checks nothing.
    auto entry =
        report ? reinterpret_cast<decltype(&KvdrvuiSettingsReport)>(GetProcAddress(report, entryName)) : nullptr;
    // The report is gathered here and reaches `out` only after it succeeded, so a report that
    // fails half way prints none of its lines.
    std::ostringstream text;
    const BOOL reported = entry ? entry(handle, writeLine, &text) : FALSE;
    // The report module goes first because it is bound to the driver library, and the printer
    // handle it was given is closed last. Everything is released before the outcome is judged, so
    // the branches below can simply return; `entry` is from here on only compared with null, not
    // called.
    if (report) FreeLibrary(report);
    FreeLibrary(driverInterface);
    ClosePrinter(handle);
    if (entry == nullptr) {
        err << "kvdrvui: the settings report module is missing beside kvdrvui\n";
        return 1;
    }
    // Reached only with an entry that was called, so FALSE here is the report's own answer.
    if (!reported) {
        err << "kvdrvui: the driver object of " << shown(kv::platform::utf16ToUtf8(printer))
            << " cannot be had: is it a printer of this driver?\n";
        return 1;
    }
    out << text.str();
    return 0;
}

}  // namespace

namespace kvdrvui {

// Checks come before changes: the model must parse and an existing printer must use its driver
// before a file is copied. Then the files go in, the driver is added, the printer's data file is
// provided and the printer is added, since each later step names what an earlier one put in place.
// A failure returns at once and undoes nothing; running it again for a printer already installed
// refreshes the files and the driver and stops before adding the printer.
bool installPrinter(const std::u16string& printer, const fs::path& model, const fs::path& from, std::string& error)
{
    // The printer name stored in the model serves as the driver's name, both for the comparison
    // with an existing printer and for the registration.
    const std::string modelName = modelPrinterName(model, error);
    if (modelName.empty()) return false;
    std::u16string driverName = kv::platform::utf8ToUtf16(modelName);
    // A printer of that name must be new or already this driver's.
    const auto existing = driverOfPrinter(printer);
    if (existing && *existing != driverName) {
        error = "the printer " + shown(kv::platform::utf16ToUtf8(printer)) + " uses another driver";
        return false;
    }
    const fs::path directory = driverDirectory();
    if (directory.empty()) {
        error = "the spooler names no driver directory";
        return false;
    }
    for (const char* file : kLibraryFiles)
        if (!copyInto(from / file, directory / file, kMaxLibraryBytes, error)) return false;
    // The model keeps its own file name in the driver directory, and pDataFile below points to
    // this copy, not to the file given by the caller.
    const fs::path dataFile = directory / model.filename();
    if (!copyInto(model, dataFile, kMaxModelBytes, error)) return false;

    // The driver structure holds pointers to mutable text, so each constant or path gets a local
    // string of its own. They must live until AddPrinterDriverW returns, which rules out
    // temporaries in the assignments.
    std::u16string environment = kEnvironment;
    std::u16string renderer = kRenderingDriver;
    std::u16string data = kv::platform::utf8ToUtf16(dataFile.string());
    std::u16string config = kv::platform::utf8ToUtf16((directory / "libKVDRVUI.so").string());
    DRIVER_INFO_3W driver {};
    driver.cVersion = 2;
    driver.pName = driverName.data();
    driver.pEnvironment = environment.data();
    driver.pDriverPath = renderer.data();
    driver.pDataFile = data.data();
    driver.pConfigFile = config.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) {
        error =
            "the spooler refuses the driver " + shown(modelName) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The rendering driver reads the printer's driver objects from the
    // printer's own data file: a new printer, or one without it, gets the
    // model's.
    std::error_code ec;
    // Three cases: a new printer gets the model's file even if one of that name is already there,
    // an existing printer with a file keeps it, and an existing printer without one gets the
    // model's. The error_code form of exists does not throw, and an error counts as no file.
    const fs::path printerData = kv::platform::driverDataFile(printer);
    if ((!existing || !fs::exists(printerData, ec)) && !copyInto(model, printerData, kMaxModelBytes, error))
        return false;
    // An existing printer was shown above to use this driver, so there is nothing left to add.
    if (existing) return true;

    std::u16string name = printer;
    std::u16string port = kPrinterPort;
    PRINTER_INFO_2W info {};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driverName.data();
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (added == nullptr) {
        error = "the spooler refuses the printer " + shown(kv::platform::utf16ToUtf8(printer)) + " (error " +
            std::to_string(GetLastError()) + ")";
        return false;
    }
    // AddPrinterW returns an open handle; closing it does not remove the printer.
    ClosePrinter(added);
    return true;
}

}  // namespace kvdrvui

// Declares the subcommands with the variables their options fill, parses once, then tests which
// subcommand was met. CLI11 keeps references to those variables, so they are declared in this
// scope and stay alive past the parse.
int runKvdrvui(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvdrvui",
        "a person's way into the printer interface library KVDRVUI: installs a printer of the driver, prints its "
        "settings, capabilities, forms and DEVMODEs, shows its property sheets headless with a script of a user's "
        "steps, plays a print job's document events, sends printer events and checks a DEVMODE for printing",
        {"kvdrvui install PRINTER [--model FILE]", "kvdrvui settings PRINTER", "kvdrvui config PRINTER",
            "kvdrvui caps PRINTER [INDEX...]", "kvdrvui forms PRINTER",
            "kvdrvui devmode PRINTER [--in FILE] [--out FILE] [--convert | --default | --fmode N]",
            "kvdrvui sheet PRINTER --document|--device [--script FILE] [--png DIR] [--in FILE] [--out FILE]",
            "kvdrvui job PRINTER [--pages N] [--devmode FILE] [--png DIR]",
            "kvdrvui event PRINTER add-connection|delete-connection|initialize|delete|cache-refresh|cache-delete|"
            "NUMBER",
            "kvdrvui check PRINTER FILE"},
        {"kvdrvui install Quill", "kvdrvui settings Quill", "kvdrvui caps Quill 8 0x5048",
            "kvdrvui devmode Quill --default --out out/dm.bin",
            "kvdrvui sheet Quill --document --script tools/kvdrvui/examples/landscape.txt --out dm.bin",
            "kvdrvui job Quill --pages 2", "kvdrvui event Quill initialize", "kvdrvui check Quill dm.bin"},
        std::string("The library is loaded by name from the driver directory, as the spooler and applications do. An "
                    "error prints one line and exits with 1.\n\n") +
            kSheetSteps);
    CLI::App& app = commandLine.app();
    // Exactly one subcommand must be given. The dispatch below relies on this when it treats
    // whatever is left over as install.
    app.require_subcommand(1);
    std::string printer;
    // Adds a subcommand with its required, non-empty PRINTER. All of them write to the same
    // `printer`, which works because only one subcommand can be met in a run.
    const auto command = [&](const std::string& name, const std::string& summary) {
        CLI::App* added = commandLine.addCommand(app, name, summary);
        added->add_option("PRINTER", printer, "the printer's name")->required()->check(kv::tools::kNotEmpty);
        return added;
    };
    // The path comes from a macro set by the build and stays in place when --model is not given.
    std::string model = KVDRVUI_DEFAULT_MODEL;
    CLI::App* installCommand = command("install",
        "puts KVDRVUI, its resources, the application flags and the model's driver data file into the driver "
        "directory and adds the driver and the printer on LPT1: (a printer of that name must be new or use that "
        "driver already)");
    installCommand->add_option("--model", model, "the driver data file (default the Quillmark Q30/Q80 file built)")
        ->type_name("FILE");
    CLI::App* settingsCommand = command("settings",
        "prints the printer's current settings tree, its stored groups and its application flags (a printer met "
        "for the first time stores its defaults)");
    CLI::App* configCommand = command("config",
        "runs the printer's configuration query and prints its status and the lines of the model information "
        "that changed");
    std::vector<std::string> indexes;
    CLI::App* capsCommand = command("caps", "prints the driver's capability answers, arrays decoded");
    capsCommand->add_option("INDEX", indexes, "a capability, decimal or hex (every one when none is given)")
        ->check(readBy(kvdrvui::parseIndex, "a capability index"));
    CLI::App* formsCommand = command("forms", "prints the spooler's forms and which ones the driver offers");
    kvdrvui::DevmodeRequest devmode;
    CLI::App* devmodeCommand = command("devmode",
        "asks the driver for a DEVMODE: DrvDocumentProperties with the mode (DM_OUT_BUFFER unless --fmode), or "
        "DrvConvertDevMode");
    devmodeCommand->add_option("--in", devmode.input, "the DEVMODE handed to the driver")->type_name("FILE");
    devmodeCommand->add_option("--out", devmode.output, "where the DEVMODE returned goes")->type_name("FILE");
    CLI::Option* convert = devmodeCommand->add_flag("--convert", devmode.convert, "converts the DEVMODE of --in");
    CLI::Option* defaults = devmodeCommand->add_flag("--default", devmode.defaults, "the driver's default DEVMODE");
    std::string mode;
    CLI::Option* fmode = devmodeCommand->add_option("--fmode", mode, "the mode of DrvDocumentProperties")
                             ->type_name("N")
                             ->check(readBy(kvdrvui::parseIndex, "a mode"));
    // Together with the next line this covers all three pairs, so at most one of --convert,
    // --default and --fmode is accepted.
    convert->excludes(defaults)->excludes(fmode);
    defaults->excludes(fmode);
    kvdrvui::SheetRequest sheet;
    CLI::App* sheetCommand =
        command("sheet", "shows the printer's document or device property sheets headless and plays a script on them");
    bool documentSheets = false, deviceSheets = false;
    CLI::Option* document = sheetCommand->add_flag("--document", documentSheets, "the document sheets");
    CLI::Option* device = sheetCommand->add_flag("--device", deviceSheets, "the device sheets");
    // Rules out giving both; giving neither passes the parser and is refused in the dispatch
    // below.
    document->excludes(device);
    sheetCommand->add_option("--script", sheet.script, "the user's steps")->type_name("FILE");
    sheetCommand->add_option("--png", sheet.pictures, "the folder of the pictures of the pages")->type_name("DIR");
    // Only the document sheets take and give a DEVMODE.
    sheetCommand->add_option("--in", sheet.input, "the DEVMODE the document sheets start from")
        ->type_name("FILE")
        ->excludes(device);
    sheetCommand->add_option("--out", sheet.output, "where the DEVMODE the document sheets return goes")
        ->type_name("FILE")
        ->excludes(device);
    kvdrvui::JobRequest job;
    std::string pages;
    CLI::App* jobCommand = command("job", "plays an application's print job through DrvDocumentEvent");
    jobCommand->add_option("--pages", pages, "how many pages (1 to 99, default 1)")
        ->type_name("N")
        ->check(readBy(kvdrvui::jobPageCount, "a page count"));
    jobCommand->add_option("--devmode", job.devmode, "the job's DEVMODE (default the printer's)")->type_name("FILE");
    jobCommand->add_option("--png", job.pictures, "the folder of the pictures of the pages")->type_name("DIR");
    std::string event;
    CLI::App* eventCommand = command("event", "sends a printer event to DrvPrinterEvent");
    eventCommand->add_option("EVENT", event, "the event's name or number")
        ->required()
        ->check(readBy(kvdrvui::eventNumber, "a printer event"));
    std::string checked;
    CLI::App* checkCommand = command("check", "asks DevQueryPrintEx whether the printer can print a DEVMODE");
    checkCommand->add_option("FILE", checked, "the DEVMODE")->required()->check(kv::tools::kNotEmpty);
    // A status means the run ends at the command line and no subcommand is carried out. Past this
    // point the checks attached to the options have accepted their texts.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    try {
        const std::u16string name = kv::platform::utf8ToUtf16(printer);
        if (settingsCommand->parsed()) return runReport(name, "KvdrvuiSettingsReport", out, err);
        if (configCommand->parsed()) return runReport(name, "KvdrvuiConfigReport", out, err);
        if (capsCommand->parsed()) {
            std::vector<int> asked;
            // readBy has already run parseIndex on each text, so the dereference finds a value.
            // With no INDEX given the list stays empty, which the option describes as asking for
            // every capability.
            for (const std::string& index : indexes)
                asked.push_back(*kvdrvui::parseIndex(index));
            return kvdrvui::runCaps(printer, asked, out, err);
        }
        if (formsCommand->parsed()) return kvdrvui::runForms(printer, out, err);
        if (devmodeCommand->parsed()) {
            // Without --fmode the text is empty and devmode.mode keeps what the request was
            // constructed with.
            if (!mode.empty()) devmode.mode = kvdrvui::parseIndex(mode);
            return kvdrvui::runDevmode(printer, devmode, out, err);
        }
        if (sheetCommand->parsed()) {
            if (!documentSheets && !deviceSheets) return commandLine.refuse("--document or --device is needed", err);
            // One flag is enough for the request: exactly one of the two options is set here, so
            // false means the device sheets.
            sheet.document = documentSheets;
            return kvdrvui::runSheet(printer, sheet, out, err);
        }
        if (jobCommand->parsed()) {
            // An omitted --pages leaves the default of 1 from JobRequest; a given text was
            // accepted by the same function during parsing.
            if (!pages.empty()) job.pages = *kvdrvui::jobPageCount(pages);
            return kvdrvui::runJob(printer, job, out, err);
        }
        if (eventCommand->parsed()) return kvdrvui::runEvent(printer, event, out, err);
        if (checkCommand->parsed()) return kvdrvui::runCheck(printer, checked, out, err);
        // Only install is left here. A new subcommand needs its own branch above this point, or it
        // would run an installation.
        std::string error;
        // The library files are taken from the folder kvdrvui itself lies in, while the model may
        // come from anywhere.
        if (!kvdrvui::installPrinter(name, model, kv::platform::moduleFilePath(nullptr).parent_path(), error)) {
            err << "kvdrvui: " << error << '\n';
            return 1;
        }
        out << "installed " << shown(printer) << '\n';
        return 0;
    } catch (const std::exception& e) {
        // Exceptions thrown while a subcommand runs, such as a filesystem error, become the same
        // one-line message and status 1 as an ordinary failure.
        err << "kvdrvui: " << e.what() << '\n';
        return 1;
    }
}
