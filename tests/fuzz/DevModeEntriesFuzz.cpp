/*
 * Feeds arbitrary bytes, cut to a DEVMODE whose sizes fit them, to a Quillmark driver object, and
 * aborts unless each answer is an allowed refusal or a DEVMODE that GNTDevMode::validate accepts.
 * EntriesPrinter installs the driver and printer and acquires the driver object once;
 * entriesPrinter() keeps it from one input to the next, and endDevModeEntriesPrinter() destroys
 * it. Each input goes through convertDevMode first and then, from the same buffer, through
 * documentPropertySheets.
 */
#include "tests/fuzz/DevModeEntriesFuzz.h"

#include "driverui/DevModeLayout.h"
#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/driver/GDriverServer.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

void entriesCheck(bool condition)
{
    // abort stops the run in every build, where an assert would vanish under NDEBUG.
    if (!condition) std::abort();
}

// A state root with the Quillmark driver, the printer "Quill Fuzz" and its
// driver object.
class EntriesPrinter {
public:
    EntriesPrinter()
    {
        namespace fs = std::filesystem;
        const fs::path directory = kv::platform::HostConfig::driverDirectory();
        // The library below is loaded from its copy in the driver directory, so the files must be
        // there first.
        for (const char* file : {KV_TEST_RESOURCES_PATH, KV_TEST_RESOURCES_PATH ".kvres", KV_TEST_APPFLAGS_PATH})
            fs::copy_file(file, directory / fs::path(file).filename());
        m_factory = GDriverUIOSFactory::install();
        m_library = LoadLibraryExA(
            (directory / fs::path(KV_TEST_RESOURCES_PATH).filename()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        entriesCheck(m_factory != nullptr && m_library != nullptr);
        m_factory->setValue(static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_library)));
        GDriverServer::create();
        m_server = GDriverServer::instance();

        std::u16string driver = u"KV Quillmark Fuzz", environment = u"Windows NT x86", renderer = u"KVRNDR.DLL",
                       config = u"KVDRVUI.DLL", data = kv::platform::utf8ToUtf16(KV_TEST_MODEL_PATH);
        DRIVER_INFO_3W info {};
        info.cVersion = 2;
        info.pName = driver.data();
        info.pEnvironment = environment.data();
        info.pDriverPath = renderer.data();
        info.pDataFile = data.data();
        info.pConfigFile = config.data();
        entriesCheck(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)) != FALSE);
        std::u16string port = u"LPT1:";
        PRINTER_INFO_2W printer {};
        printer.pPrinterName = m_name.data();
        printer.pPortName = port.data();
        printer.pDriverName = driver.data();
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
        // The handle from AddPrinterW is closed at once; the one kept comes from OpenPrinterW,
        // with full access.
        entriesCheck(added != nullptr && ClosePrinter(added));
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        entriesCheck(OpenPrinterW(m_name.data(), &m_printer, &defaults) != FALSE);
        m_driver =
            dynamic_cast<GNTPrinterInterface*>(m_server->acquire(new GPrinterKey(m_printer, RWWString()), &m_handle));
        entriesCheck(m_driver != nullptr);
        m_valid.resize(DevModeLayout::kTotalSize);
        // With no input the driver writes a DEVMODE of its own, kept as the starting output of
        // each conversion.
        entriesCheck(request(nullptr, m_valid.data()) == 1);
    }

    // Undoes the constructor backwards: the driver object is released while its printer handle and
    // server still exist, and the library is freed only after the factory that was given its
    // handle.
    ~EntriesPrinter()
    {
        (void)m_server->release(m_handle);
        ClosePrinter(m_printer);
        delete m_server;
        delete m_factory;
        FreeLibrary(m_library);
    }

    EntriesPrinter(const EntriesPrinter&) = delete;
    EntriesPrinter& operator=(const EntriesPrinter&) = delete;

    LONG request(DEVMODEW* input, uint8_t* output)
    {
        // The output must hold kTotalSize bytes, the size claimed here. DM_IN_BUFFER is set only
        // with an input, so a null input is never announced as a buffer.
        DOCUMENTPROPERTYHEADER header {sizeof header, 0, m_printer, nullptr, input, reinterpret_cast<DEVMODEW*>(output),
            static_cast<DWORD>(DevModeLayout::kTotalSize), (input ? DM_IN_BUFFER : 0) | DM_OUT_BUFFER};
        return m_driver->documentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
    }

    GNTPrinterInterface& driver() { return *m_driver; }
    std::u16string& name() { return m_name; }
    const std::vector<uint8_t>& valid() const { return m_valid; }

private:
    // Declared first, so the state root exists before the constructor body installs anything and
    // outlives the destructor body.
    kv::test::TempStateRoot m_root;
    std::u16string m_name = u"Quill Fuzz";
    GOSFactory* m_factory = nullptr;
    HMODULE m_library = nullptr;
    GDriverServer* m_server = nullptr;
    HANDLE m_printer = nullptr;
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
    std::vector<uint8_t> m_valid;
};

// Kept for the life of the process and never destroyed: at exit the
// platform services it closes its printer through have already ended.
std::unique_ptr<EntriesPrinter>& entriesPrinter()
{
    static auto* printer = new std::unique_ptr<EntriesPrinter>;
    return *printer;
}

}  // namespace

void fuzzDevModeEntries(const uint8_t* data, size_t size)
{
    using namespace DevModeLayout;
    auto& printer = entriesPrinter();
    if (!printer) {
        // The driver UI loads and frees libraries (its plug-ins among them)
        // on each call; the fuzzer's counters inside them must stay mapped.
        kv::platform::keepLibrariesMapped(true);
        printer = std::make_unique<EntriesPrinter>();
    }

    // The bytes are the whole of the caller's DEVMODE: its sizes may claim
    // no more than that.
    std::vector<uint8_t> bytes(data, data + size);
    // Zero padding makes the size fields readable even for an empty input.
    if (bytes.size() < kFields + 4) bytes.resize(kFields + 4, 0);
    // The public part is cut first and the driver part gets what is left. Of 300 bytes claiming
    // 220 and 500, 220 and 80 remain; claiming 400 and 500, 300 and 0.
    const size_t publicPart = std::min<size_t>(getU16(bytes.data(), kSize), bytes.size());
    putU16(bytes.data(), kSize, static_cast<uint16_t>(publicPart));
    const size_t extra = std::min<size_t>(getU16(bytes.data(), kDriverExtraAt), bytes.size() - publicPart);
    putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(extra));
    bytes.resize(publicPart + extra);
    // The cut can leave less than the padding gave: a claimed size of 10 with no driver part
    // leaves 10 bytes.
    if (bytes.size() < kFields + 4) return;
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());

    GNTDevMode check(printer->driver(), nullptr);
    std::vector<uint8_t> out = printer->valid();
    LONG needed = static_cast<LONG>(out.size());
    // Clears the error, so that a stale code cannot pass for this call's refusal below.
    SetLastError(0);
    if (printer->driver().convertDevMode(
            printer->name().data(), dm, reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT)) {
        entriesCheck(needed == static_cast<LONG>(kTotalSize));
        entriesCheck(check.validate(reinterpret_cast<const DEVMODEW*>(out.data())) == 1);
    } else {
        entriesCheck(GetLastError() == static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    std::vector<uint8_t> requested(kTotalSize);
    // Unlike the conversion, this request has no accepted refusal: it must answer 1 for any input
    // that gets here.
    entriesCheck(printer->request(dm, requested.data()) == 1);
    entriesCheck(check.validate(reinterpret_cast<const DEVMODEW*>(requested.data())) == 1);
}

// A later fuzzDevModeEntries call would find the holder empty and set up a new printer.
void endDevModeEntriesPrinter() { entriesPrinter().reset(); }
