/*
 * Feeds arbitrary bytes to the settings plug-in's font readers and font list, and aborts when a
 * result breaks a rule. The three entry points share one host, built on first use, with a printer,
 * its driver, a sheet model and a settings store. Each call writes its input into the host's
 * folder, replacing the previous input of that name, and passes the path on. The two readers are
 * judged by their return value against what they leave in memory, while the list is judged by the
 * file it saves. Because folder and store are shared, calls must not overlap.
 */
#include "tests/fuzz/FontInstallFuzz.h"

#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/driver/GDriverServer.h"
#include "engine/fonts/GMassStorageFontFile.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"
#include "tests/fuzz/WholeDriverRoot.h"
#include "tests/support/SpoolerPrinters.h"
#include "tests/support/TempStateRoot.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/fonts/GPcmReader.h"
#include "uiplugin/fonts/GPfmReader.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

namespace fs = std::filesystem;

// Unlike assert, this stays active in builds that define NDEBUG, and the abort is what a fuzzer
// records as a failure.
void require(bool condition)
{
    if (!condition) std::abort();
}

// The driver's side of the process for one printer under a state root of
// its own, kept for the process.
class FontInstallHost {
public:
    // The order matters: the driver must be installed before a printer can name it, the printer
    // must exist before it is opened, and the settings, model and store are all made from the
    // driver the server returns.
    FontInstallHost()
    {
        m_factory.reset(GDriverUIOSFactory::install());
        fs::create_directories(kv::platform::HostConfig::driverDirectory());
        require(kv::test::installSpoolerDriver(u"KV Fuzz Quillmark", KV_FUZZ_MODEL_PATH));
        require(kv::test::addSpoolerPrinter(u"Fuzz One", u"KV Fuzz Quillmark"));
        std::u16string name = u"Fuzz One";
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        require(OpenPrinterW(name.data(), &m_printer, &defaults) != FALSE);
        m_server = std::make_unique<GDriverServer>();
        m_driver =
            dynamic_cast<GNTPrinterInterface*>(m_server->acquire(new GPrinterKey(m_printer, RWWString()), &m_handle));
        require(m_driver != nullptr);
        m_settings = m_driver->defaultSettings();
        m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, 0);
        m_store.reset(GOSFactory::instance()->newSettingsStore(m_driver));
        require(m_store != nullptr);
        m_folder = m_root.path() / "fuzzed";
        fs::create_directories(m_folder);
    }
    // Takes things down in reverse: what was built on the driver goes first, then the driver's
    // handle, the server and at last the printer handle.
    ~FontInstallHost()
    {
        m_store.reset();
        m_model.reset();
        delete m_settings;
        (void)m_server->release(m_handle);
        m_server.reset();
        ClosePrinter(m_printer);
    }
    FontInstallHost(const FontInstallHost&) = delete;
    FontInstallHost& operator=(const FontInstallHost&) = delete;

    // The bytes as a file of the name; its path in Windows form.
    RWWString put(const char* name, const uint8_t* data, size_t size)
    {
        const fs::path file = m_folder / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Flushing before the test makes a failed write show here, not as a shorter input later.
        require(static_cast<bool>(out.flush()));
        return RWWString(kv::platform::utf8ToUtf16(file.string()));
    }

    GNTPrinterInterface& driver() { return *m_driver; }
    GSheetModel& model() { return *m_model; }
    GSettingsStore& store() { return *m_store; }

private:
    // Declared first and so destroyed last, after the factory and the other members.
    kv::test::TempStateRoot m_root {kv::fuzz::wholeDriverStateParent()};
    std::unique_ptr<GOSFactory> m_factory;
    HANDLE m_printer = nullptr;
    std::unique_ptr<GDriverServer> m_server;
    uint32_t m_handle = 0;
    // Borrowed from the server and given back through m_handle, never deleted here.
    GNTPrinterInterface* m_driver = nullptr;
    // Owned, and deleted in the destructor before the driver is released.
    GAttributeComposite* m_settings = nullptr;
    std::unique_ptr<GSheetModel> m_model;
    std::unique_ptr<GSettingsStore> m_store;
    fs::path m_folder;
};

FontInstallHost& host()
{
    static FontInstallHost made;
    return made;
}

// A converted record: its size first, two character-set codes, and both
// texts zero-ended within it.
void checkRecord(const std::vector<uint8_t>& record)
{
    kv::platform::ByteReader reader(record);
    uint32_t size = 0, faceAt = 0, selectionAt = 0;
    uint16_t faceLength = 0, selectionLength = 0, codes = 0;
    // The fields before the code count take 4 + 2 + 4 + 2 + 4 + 8 = 24 bytes, so the count sits at
    // byte 24.
    require(reader.readU32(size) && reader.readU16(faceLength) && reader.readU32(faceAt) &&
        reader.readU16(selectionLength) && reader.readU32(selectionAt) && reader.skip(8) && reader.readU16(codes));
    require(size == record.size() && codes == 2);
    // Widening to size_t comes before the sum: in 32 bits an offset of 0xFFFFFFFF plus a length of
    // 2 would wrap to 1 and pass.
    require(size_t {faceAt} + faceLength <= size && size_t {selectionAt} + selectionLength <= size);
    // The lengths include the ending zero. Testing for at least 1 first keeps the index from
    // falling before the text.
    require(faceLength >= 1 && record[faceAt + faceLength - 1] == 0);
    require(selectionLength >= 1 && record[selectionAt + selectionLength - 1] == 0);
}

// Gives nothing when the path has no host form or the read yields nothing; 16 MiB is passed as the
// read limit.
std::optional<std::string> fileOf(const RWWString& path)
{
    const auto host = kv::platform::hostPathOf(std::u16string_view(path.str()));
    return host ? kv::platform::readWholeFile(*host, 16u << 20) : std::nullopt;
}

}  // namespace

void fuzzPfmReader(const uint8_t* data, size_t size)
{
    FontInstallHost& fixture = host();
    GPfmReader reader(fixture.put("fuzzed.pfm", data, size), &fixture.driver());
    if (reader.convert() == 1) {
        // A successful conversion implies an input of at least the header size and below the
        // reader's upper limit; any other result must leave the record empty.
        require(size >= GPfmReader::kHeaderSize && size < GPfmReader::kTooLarge);
        checkRecord(reader.record());
        require(reader.nameRead() == 1 && reader.selectionForm() != 3);
    } else {
        require(reader.record().empty());
    }
}

void fuzzPcmReader(const uint8_t* data, size_t size)
{
    FontInstallHost& fixture = host();
    // Storage 7 never gets a file: the description stays in memory.
    GFontDimmDescription description(7, &fixture.driver());
    GFontFileSet set(&fixture.model());
    GPcmReader reader(fixture.put("fuzzed.pcm", data, size), description, set, &fixture.driver());
    const int converted = reader.convert();
    // The return value must agree with the description, which starts fresh on each call: 1 exactly
    // when at least one font arrived.
    require(converted == (description.fontCount() > 0 ? 1 : 0));
}

void fuzzFontListRoundTrip(const uint8_t* data, size_t size)
{
    FontInstallHost& fixture = host();
    GSettingsStore& store = fixture.store();
    // Storage 6 is pointed at the new input and enabled on each call, since the store outlives the
    // call.
    require(SetFontStoragePath(store, 6, fixture.put("list.kvd", data, size)) == 1);
    require(EnableFontStorage(store, 6, 1) == 1);
    const RWWString added(u"Fuzzed Font");
    int fonts = 0;
    bool held = false;
    RWWString written;
    {
        GFontDimmDescription description(6, &fixture.driver());
        int32_t key = 0;
        (void)description.load(key);
        // Asked before adding, because the expected result depends on it: add must return 0 for a
        // name already listed and 1 for a new one.
        held = description.contains(added) == 1;
        // One character-set code, so that the engine lists the font.
        std::vector<uint8_t> record(GFontDimmDescription::kRecordHead + 2, 0);
        // Byte 24 starts the code count and byte 26 the first code, the layout checkRecord reads.
        record[24] = 1;
        record[26] = 106;
        require(description.add(added, RWWString(u"!9R!Fuzzed!"), record) == (held ? 0 : 1));
        fonts = description.fontCount();
        (void)description.saveIfChanged();
        // The path is read back from the store after the save, so the checks below follow whatever
        // file the store now names.
        written = FontStoragePath(store, 6);
    }
    // A file that held the name already is left as it was.
    if (held) return;
    const std::optional<std::string> saved = fileOf(written);
    // The size test guards the subtraction, which would wrap for a file under three bytes. The
    // "KVD" ending is then left out of the span to be walked.
    require(saved && saved->size() >= 3 && saved->compare(saved->size() - 3, 3, "KVD") == 0);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(saved->data()), saved->size() - 3);
    // Every font the description held is written whole, the new one first.
    int walked = 0;
    require(GMassStorageFontFile::forEachEntry(
        bytes, false, [&](const RWCString& face, const RWCString&, const GMassStorageFontEntry&) {
            // Returning true keeps the walk going, so that walked can be compared with the
            // description's own count.
            if (walked == 0) require(face.str() == "Fuzzed Font");
            ++walked;
            return true;
        }));
    require(walked == fonts);

    // Loaded and saved again unchanged, the file stays as it is.
    {
        GFontDimmDescription again(6, &fixture.driver());
        int32_t key = 0;
        require(again.load(key) != nullptr);
        require(again.contains(added) == 1);
        (void)again.saveIfChanged();
    }
    // Compares whole contents, and also fails if the file can no longer be read.
    require(fileOf(FontStoragePath(store, 6)) == saved);
    std::error_code ignored;
    if (const auto file = kv::platform::hostPathOf(std::u16string_view(written.str()))) fs::remove(*file, ignored);
}
