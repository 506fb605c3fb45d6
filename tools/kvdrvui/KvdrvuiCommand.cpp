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

constexpr size_t kMaxLibraryBytes = size_t(256) << 20;
constexpr size_t kMaxModelBytes = size_t(64) << 20;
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

const char kUsage[] = "usage: kvdrvui install PRINTER [--model FILE] | kvdrvui settings PRINTER | "
                      "kvdrvui caps PRINTER [INDEX...] | kvdrvui forms PRINTER | kvdrvui devmode PRINTER [--in FILE] "
                      "[--out FILE] [--convert | --default | --fmode N] | kvdrvui sheet PRINTER --document|--device "
                      "[--script FILE] [--png DIR] [--in FILE] [--out FILE] | kvdrvui job PRINTER [--pages N] "
                      "[--devmode FILE] [--png DIR] | "
                      "kvdrvui event PRINTER NAME | "
                      "kvdrvui check PRINTER FILE | kvdrvui config PRINTER | kvdrvui --help";
const char kHelp[] =
    "kvdrvui sheet shows a printer's document or device property sheet and plays a script of\n"
    "steps on it, one a line ('#' starts a comment):\n"
    "  page N          the page made from dialog template N, else the N-th tab\n"
    "  press ID        click a button          choose ID N   pick item N of a list\n"
    "  type ID TEXT    type into an edit        spin ID N     N steps of a spin control\n"
    "  slide ID N      move a track bar         click ID X Y  click the control at a point\n"
    "  key ID left|right                        answer ok|cancel|yes|no  the next message box\n"
    "  ok | cancel     close the sheet (cancel when the script ends without either)\n"
    "--in gives the DEVMODE the document sheet starts from, --out receives the one it returns\n"
    "(only when confirmed); the public fields and the settings (by key) that changed are listed.\n"
    "\n"
    "One setting change from the sheet to a printed job, by hand:\n"
    "  kvdrvui install P\n"
    "  kvdrvui sheet P --document --script tools/kvdrvui/examples/landscape.txt --out dm.bin --png pages/\n"
    "  kvdevmode dm.bin\n"
    "  kvprint --devmode dm.bin --output job.pxl && pxldump --check job.pxl\n"
    "  gdisim --driver KVRNDR --output rendered.pxl tools/gdisim/scripts/devmode.gdi\n";

std::string shown(const std::string& name) { return kv::platform::printableName(name); }

// The driver directory as the spooler names it; empty when it does not answer.
fs::path driverDirectory()
{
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
    const auto bytes = kv::platform::readWholeFile(model, kMaxModelBytes);
    if (!bytes) {
        error = "cannot read the driver data file " + shown(model.string());
        return {};
    }
    std::istringstream in(*bytes);
    RWbistream stream(in);
    MPersistentObject* restored = nullptr;
    stream >> restored;
    const std::unique_ptr<MPersistentObject> root(restored);
    const MPersistentObject* device = root && !stream.fail() ? root->findByKey(eAttr_DeviceModel) : nullptr;
    const auto* printer = device ? dynamic_cast<const GPrinter*>(device->findByKey(eAttr_Printer)) : nullptr;
    if (printer == nullptr || printer->name().isNull()) {
        error = shown(model.string()) + " is not a driver data file";
        return {};
    }
    return printer->name().data();
}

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
    std::u16string name = printer;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr)) return std::nullopt;
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::unique_ptr<uint64_t[]> buffer(new uint64_t[needed / 8 + 1]);
    std::u16string driver;
    if (GetPrinterW(handle, 2, reinterpret_cast<LPBYTE>(buffer.get()), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.get());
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
    auto entry =
        report ? reinterpret_cast<decltype(&KvdrvuiSettingsReport)>(GetProcAddress(report, entryName)) : nullptr;
    std::ostringstream text;
    const BOOL reported = entry ? entry(handle, writeLine, &text) : FALSE;
    if (report) FreeLibrary(report);
    FreeLibrary(driverInterface);
    ClosePrinter(handle);
    if (entry == nullptr) {
        err << "kvdrvui: the settings report module is missing beside kvdrvui\n";
        return 1;
    }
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

bool installPrinter(const std::u16string& printer, const fs::path& model, const fs::path& from, std::string& error)
{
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
    const fs::path dataFile = directory / model.filename();
    if (!copyInto(model, dataFile, kMaxModelBytes, error)) return false;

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
    const fs::path printerData = kv::platform::driverDataFile(printer);
    if ((!existing || !fs::exists(printerData, ec)) && !copyInto(model, printerData, kMaxModelBytes, error))
        return false;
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
    ClosePrinter(added);
    return true;
}

}  // namespace kvdrvui

int runKvdrvui(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            out << kUsage << "\n\n" << kHelp;
            return 0;
        }
        if (args.size() < 2 || args[1].empty()) {
            err << kUsage << '\n';
            return 2;
        }
        const std::u16string printer = kv::platform::utf8ToUtf16(args[1]);
        if (args[0] == "settings" && args.size() == 2) return runReport(printer, "KvdrvuiSettingsReport", out, err);
        if (args[0] == "config" && args.size() == 2) return runReport(printer, "KvdrvuiConfigReport", out, err);
        if (args[0] == "caps") return kvdrvui::runCaps(args, out, err);
        if (args[0] == "forms") return kvdrvui::runForms(args, out, err);
        if (args[0] == "devmode") return kvdrvui::runDevmode(args, out, err);
        if (args[0] == "sheet") return kvdrvui::runSheet(args, out, err);
        if (args[0] == "job") return kvdrvui::runJob(args, out, err);
        if (args[0] == "event") return kvdrvui::runEvent(args, out, err);
        if (args[0] == "check") return kvdrvui::runCheck(args, out, err);
        if (args[0] != "install") {
            err << kUsage << '\n';
            return 2;
        }
        fs::path model = KVDRVUI_DEFAULT_MODEL;
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] == "--model" && i + 1 < args.size()) {
                model = args[++i];
            } else {
                err << kUsage << '\n';
                return 2;
            }
        }
        std::string error;
        if (!kvdrvui::installPrinter(printer, model, kv::platform::moduleFilePath(nullptr).parent_path(), error)) {
            err << "kvdrvui: " << error << '\n';
            return 1;
        }
        out << "installed " << shown(args[1]) << '\n';
        return 0;
    } catch (const std::exception& e) {
        err << "kvdrvui: " << e.what() << '\n';
        return 1;
    }
}
