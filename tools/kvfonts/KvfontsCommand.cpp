/*
 * Installs font files into a printer, lists the fonts of its storages, or dumps one font
 * description file, depending on the subcommand. Installing and listing both open a session that
 * holds the printer, its driver object, a settings store and a sheet model, which must be torn
 * down in a fixed order. The installer is not asked what it wrote: the state of the storages is
 * taken before and after it runs, and those that differ are printed. Dumping needs no printer and
 * works on the file's bytes alone.
 */
#include "tools/kvfonts/KvfontsCommand.h"

#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/driver/GDriverServer.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/files/PrintableName.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tools/cli/ToolCommandLine.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

namespace fs = std::filesystem;
using kv::platform::printableName;
using kv::platform::utf16ToUtf8;
using kv::platform::utf8ToUtf16;

// No list file of a storage comes near this size.
constexpr size_t kLargestFile = 16u << 20;
// The inclusive range of storage indexes that install compares; a change in a storage outside it
// is not printed.
constexpr int kFirstDimm = 6, kLastDimm = 9;

// The span borrows the string's bytes, so the string must outlive it and stay unchanged meanwhile.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string quoted(const std::string& text) { return "\"" + printableName(text) + "\""; }

// Each code brings its own leading space, as does " none" for an empty list, so callers write
// their label without a space after it: codes 0 and 2 give " 0 2".
template <typename Codes>
std::string codeList(const Codes& codes)
{
    std::string line;
    for (const auto code : codes)
        line += " " + std::to_string(code);
    return line.empty() ? " none" : line;
}

// "DIMM 1" for storage 6: the storage's kind and its number among them.
std::string storageTitle(int index)
{
    // Indexed directly by the number FontStorageKind returns, so the names must stay in that order
    // and cover each kind it can give.
    static constexpr std::array<const char*, 5> kinds = {"none", "ROM", "disk", "flash", "DIMM"};
    const int32_t kind = FontStorageKind(index);
    // Walks back to the first storage of the same kind, which relies on storages of a kind being
    // adjacent. With storage 6 as the first DIMM, storage 8 gives 8 - 6 + 1, so "DIMM 3".
    int first = index;
    while (first > 0 && FontStorageKind(first - 1) == kind)
        --first;
    return std::string(kinds[static_cast<size_t>(kind)]) + " " + std::to_string(index - first + 1);
}

// The zero-ended text at the offset held at `field`, read within the bytes;
// none when the offset lies outside them.
std::optional<std::string> textAt(std::span<const uint8_t> bytes, size_t field)
{
    kv::platform::ByteReader reader(bytes);
    uint32_t offset = 0;
    // The offset counts from the start of `bytes`, and one equal to the size is refused as well,
    // since no byte lies there.
    if (!reader.skip(field) || !reader.readU32(offset) || offset >= bytes.size()) return std::nullopt;
    const auto text = bytes.subspan(offset);
    // Text without a closing zero ends with the bytes: an offset of 90 in 100 bytes yields at most
    // 10 characters.
    size_t length = 0;
    while (length < text.size() && text[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(text.data()), length);
}

// The file of a storage's path, bounded; none when it cannot be read.
std::optional<std::string> storageFile(GSettingsStore& store, int index)
{
    const RWWString path = FontStoragePath(store, index);
    // A storage without a path, a path with no host counterpart and an unreadable file all end as
    // no value; callers cannot tell them apart.
    const auto host = path.isNull() ? std::nullopt : kv::platform::hostPathOf(std::u16string_view(path.str()));
    return host ? kv::platform::readWholeFile(*host, kLargestFile) : std::nullopt;
}

// Every font of a list file's bytes, disabled ones too; false when a
// damaged font ended the walk.
bool printFileFonts(std::span<const uint8_t> bytes, std::ostream& out)
{
    return GMassStorageFontFile::forEachEntry(
        bytes, false, [&](const RWCString& face, const RWCString& selection, const GMassStorageFontEntry& entry) {
            out << "  font " << quoted(face.str()) << " selection " << quoted(selection.str()) << " codes"
                << codeList(entry.characterSets);
            // One bit of `technology` is tested; the other bits do not affect the output.
            if (entry.technology & GMassStorageFontEntry::kNotForDeviceLists) out << " disabled";
            out << "\n";
            return true;
        });
}

// The driver's side of the process for one printer: the platform services,
// a driver server, the printer's driver object and a sheet model over its
// default settings.
class PrinterSession {
public:
    // Each step needs the ones before it, so the order matters. A failure returns false with the
    // session partly built, and the destructor releases what was reached; model() and store() may
    // be used only after true.
    bool open(const std::string& printer, std::ostream& err)
    {
        // A factory that is already installed is used but not owned; only one installed here is
        // kept for deletion.
        if (GOSFactory::instance() == nullptr) m_factory.reset(GDriverUIOSFactory::install());
        if (GOSFactory::instance() == nullptr) {
            err << "kvfonts: the platform services cannot start\n";
            return false;
        }
        // OpenPrinterW takes a writable string, so the name needs a local, non-const copy.
        std::u16string name = utf8ToUtf16(printer);
        PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(name.data(), &m_printer, &defaults)) {
            // Cleared so that the destructor does not close a handle that was never opened.
            m_printer = nullptr;
            err << "kvfonts: no printer " << printableName(printer) << "\n";
            return false;
        }
        m_server = std::make_unique<GDriverServer>();
        m_driver =
            dynamic_cast<GNTPrinterInterface*>(m_server->acquire(new GPrinterKey(m_printer, RWWString()), &m_handle));
        m_settings = m_driver ? m_driver->defaultSettings() : nullptr;
        m_store.reset(m_driver ? GOSFactory::instance()->newSettingsStore(m_driver) : nullptr);
        if (!m_driver || !m_settings || !m_store) {
            err << "kvfonts: the driver of " << printableName(printer) << " cannot be started\n";
            return false;
        }
        // The model receives the address of m_settings, so that member has to stay where it is for
        // as long as the model lives.
        m_model = std::make_unique<GSheetModel>(*m_driver, &m_settings, 0);
        return true;
    }

    // Tears down in reverse order of dependence: the model uses the settings and the driver, the
    // driver object is released through its server, and the printer handle its key was made from
    // is closed last.
    ~PrinterSession()
    {
        m_model.reset();
        delete m_settings;
        m_store.reset();
        if (m_driver) (void)m_server->release(m_handle);
        m_server.reset();
        if (m_printer) ClosePrinter(m_printer);
    }

    GSheetModel& model() { return *m_model; }
    GSettingsStore& store() { return *m_store; }

private:
    // Declared first and not reset in the destructor's body, so it is destroyed after everything
    // else and the platform services outlast the driver.
    std::unique_ptr<GOSFactory> m_factory;
    HANDLE m_printer = nullptr;
    std::unique_ptr<GDriverServer> m_server;
    uint32_t m_handle = 0;
    GNTPrinterInterface* m_driver = nullptr;
    // Owned, though a raw pointer, because the model takes its address; the destructor deletes the
    // object it points to by then.
    GAttributeComposite* m_settings = nullptr;
    std::unique_ptr<GSettingsStore> m_store;
    std::unique_ptr<GSheetModel> m_model;
};

// What tells a storage's state: its path, its switch and its file.
struct StorageState {
    RWWString path;
    bool disabled = false;
    std::optional<std::string> file;
    // Compares the file's whole contents, so a storage rewritten with the same bytes, path and
    // switch counts as unchanged.
    bool operator==(const StorageState&) const = default;
};

StorageState stateOf(GSettingsStore& store, int index)
{
    return {FontStoragePath(store, index), IsFontStorageDisabled(store, index), storageFile(store, index)};
}

// Leaves the line open, so the caller can add the storage's name or end it. A missing path prints
// as none without quotes, which sets it apart from a path of that name.
void printStorageLine(GSettingsStore& store, int index, std::ostream& out)
{
    const RWWString path = FontStoragePath(store, index);
    out << "storage " << index << " " << storageTitle(index) << " disabled "
        << (IsFontStorageDisabled(store, index) ? 1 : 0) << " path "
        << (path.isNull() ? std::string("none") : quoted(utf16ToUtf8(path.str())));
}

// The driver's resource library beside kvfonts, for the plug-in's texts and
// the converter's name, while the object lives; one loaded already stays.
class ResourceLibrary {
public:
    ResourceLibrary()
    {
        // The address of a function in this module finds the module's own file, so the library is
        // looked for beside it and not in the working directory.
        const fs::path self =
            kv::platform::moduleFilePath(kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&runKvfonts)));
        const fs::path library = self.parent_path() / "libKVQMRES.so";
        std::error_code ec;
        // m_loaded becomes true only when this object loaded the library itself, so the destructor
        // leaves one that was there before in place.
        if (GUIResources::resourceModule() == nullptr && fs::exists(library, ec))
            m_loaded = GUIResources::loadResourceLibrary(RWWString(utf8ToUtf16(library.string()))) == 1;
    }
    ~ResourceLibrary()
    {
        if (m_loaded) GUIResources::freeResourceLibrary();
    }
    // A copy would free the library a second time.
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

private:
    bool m_loaded = false;
};

int install(const std::string& printer, const std::optional<std::string>& name, const std::vector<std::string>& files,
    std::ostream& out, std::ostream& err)
{
    // The files are checked and made absolute before the printer is opened, so one missing file or
    // a directory among them stops the run with nothing installed.
    std::vector<RWWString> paths;
    for (const std::string& file : files) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(file, ec);
        if (ec || !fs::is_regular_file(absolute, ec)) {
            err << "kvfonts: " << printableName(file) << ": no such file\n";
            return 1;
        }
        paths.emplace_back(utf8ToUtf16(absolute.string()));
    }
    PrinterSession session;
    if (!session.open(printer, err)) return 1;
    const ResourceLibrary resources;
    // Cleared here so that the message boxes read back at the end belong to this installation.
    kv::ui::clearJournal();
    // Sized for the full set so that a storage's index can be used directly; only entries 6 to 9
    // are filled.
    std::array<StorageState, kFontStorageCount> before;
    for (int index = kFirstDimm; index <= kLastDimm; ++index)
        before[static_cast<size_t>(index)] = stateOf(session.store(), index);

    GFontFileSet set(&session.model());
    // Without a given name setName is not called at all, which differs from setting an empty one.
    if (name) set.setName(RWWString(utf8ToUtf16(*name)));
    const int taken = set.installFiles(paths);

    for (int index = kFirstDimm; index <= kLastDimm; ++index) {
        const StorageState after = stateOf(session.store(), index);
        // A storage that changed but has no readable file now, such as one whose path was removed,
        // is passed over too.
        if (after == before[static_cast<size_t>(index)] || !after.file) continue;
        printStorageLine(session.store(), index, out);
        // The name's offset is held at byte 14: in the header as dump reads it, three 32-bit
        // fields and one 16-bit length come before it, 4 + 4 + 4 + 2.
        const auto storageName = textAt(bytesOf(*after.file), 14);
        out << " name " << quoted(storageName.value_or("")) << "\n";
        (void)printFileFonts(bytesOf(*after.file), out);
    }
    // Pairs each title with its count and item methods, so one loop prints the three lists; a new
    // list needs only a row here.
    const struct {
        const char* title;
        int (GFontFileSet::*count)() const;
        RWWString (GFontFileSet::*at)(int) const;
    } lists[] = {
        {"unreadable", &GFontFileSet::unreadableCount, &GFontFileSet::unreadableAt},
        {"refused", &GFontFileSet::rejectedCount, &GFontFileSet::rejectedAt},
        {"no screen font", &GFontFileSet::noScreenFontCount, &GFontFileSet::noScreenFontAt},
    };
    for (const auto& list : lists)
        for (int i = 0; i < (set.*list.count)(); ++i)
            out << list.title << ": " << printableName(utf16ToUtf8((set.*list.at)(i).str())) << "\n";
    // Journal text ends in a " [type " part that is cut off: "Done [type 48]" becomes "Done".
    // Searching from the end keeps a message that contains the same words whole, and text without
    // that part is left as it is.
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "messagebox")
            err << "kvfonts: warning: " << printableName(entry.text.substr(0, entry.text.rfind(" [type "))) << "\n";
    // Fails only when nothing at all was taken; if some files were refused and others installed,
    // the refusals are printed and the status is 0.
    if (!taken) {
        err << "kvfonts: no font was installed\n";
        return 1;
    }
    return 0;
}

int list(const std::string& printer, std::ostream& out, std::ostream& err)
{
    PrinterSession session;
    if (!session.open(printer, err)) return 1;
    GSettingsStore& store = session.store();
    for (int index = 0; index < kFontStorageCount; ++index) {
        printStorageLine(store, index, out);
        out << "\n";
        // The engine reads no font of a disabled storage.
        if (IsFontStorageDisabled(store, index)) continue;
        GMassStorageFontList storage(index, &store);
        int32_t key = 0;
        // A storage that does not open is not an error: its line stands alone and the listing goes
        // on.
        if (!storage.open(key)) continue;
        const std::unique_ptr<GDeviceFontList> fonts(storage.deviceFontList());
        GDeviceFontDescription font;
        // The null test in the condition covers a storage that gives no list; an entry that cannot
        // be fetched is left out without ending the loop.
        for (uint32_t i = 0; fonts && i < fonts->entries(); ++i) {
            if (!fonts->at(i, font)) continue;
            out << "  font " << quoted(font.faceName().str()) << " selection " << quoted(font.selectionString().str())
                << " character sets" << codeList(font.characterSets()) << "\n";
        }
    }
    return 0;
}

int dump(const std::string& file, std::ostream& out, std::ostream& err)
{
    const std::string shown = printableName(file);
    bool missing = false;
    const std::optional<std::string> bytes = kv::platform::readWholeFile(file, kLargestFile, &missing);
    if (!bytes) {
        err << "kvfonts: " << shown << ": " << (missing ? "no such file" : "cannot be read") << "\n";
        return 1;
    }
    const std::span<const uint8_t> all = bytesOf(*bytes);
    kv::platform::ByteReader reader(all);
    uint32_t leading = 0, length = 0, saveCount = 0, nameAt = 0, vendorAt = 0, format = 0, count = 0;
    uint16_t nameLength = 0, vendorLength = 0;
    // The reads advance one reader, so their order is the header's layout and adds up to 32 bytes.
    // Fields that are not printed, such as `leading`, must still be read to reach those after
    // them.
    if (all.size() < GMassStorageFontFile::kMinimumFileSize ||
        !(reader.readU32(leading) && reader.readU32(length) && reader.readU32(saveCount) &&
            reader.readU16(nameLength) && reader.readU32(nameAt) && reader.readU16(vendorLength) &&
            reader.readU32(vendorAt) && reader.readU32(format) && reader.readU32(count))) {
        err << "kvfonts: " << shown << ": shorter than the " << GMassStorageFontFile::kMinimumFileSize
            << "-byte header\n";
        return 1;
    }
    // The stated length may be smaller than the file but not larger: with 500 bytes, 480 is
    // accepted and 600 refused.
    if (length > all.size() || length < GMassStorageFontFile::kMinimumFileSize) {
        err << "kvfonts: " << shown << ": its length " << length << " does not fit its " << all.size() << " bytes\n";
        return 1;
    }
    // The mark is looked for at the end of the file, not at the end of the stated length. The size
    // test keeps the subtraction from wrapping below zero.
    if (all.size() < 3 || bytes->compare(all.size() - 3, 3, "KVD") != 0) {
        err << "kvfonts: " << shown << ": it does not end in KVD\n";
        return 1;
    }
    // From here only the stated length counts, so a text offset pointing past it yields an empty
    // name even if the file goes on.
    const std::span<const uint8_t> loaded = all.first(length);
    out << "file " << quoted(file) << " length " << length << " save count " << saveCount << " name "
        << quoted(textAt(loaded, 14).value_or("")) << " vendor " << quoted(textAt(loaded, 20).value_or("")) << " fonts "
        << count << "\n";
    // Fonts are printed as they are met, so those before the damaged one are already in the output
    // when this fails.
    if (!printFileFonts(loaded, out)) {
        err << "kvfonts: " << shown << ": a damaged font ends its list\n";
        return 1;
    }
    return 0;
}

}  // namespace

int runKvfonts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvfonts",
        "installs font files into a printer of the simulated spooler as the settings plug-in's font installer "
        "does, and lists and dumps font storages",
        {"kvfonts install PRINTER [--name TEXT] FILE...", "kvfonts list PRINTER", "kvfonts dump FILE"},
        {"kvfonts list Quill"});
    CLI::App& app = commandLine.app();
    // Exactly one subcommand is required, so once install and list are ruled out at the end, dump
    // is what remains.
    app.require_subcommand(1);
    // The options write into these variables during the parse, so they must outlive it. Install
    // and list can share `printer` because only one of them runs.
    std::string printer, file;
    std::string name;
    std::vector<std::string> files;
    CLI::App* installCommand = commandLine.addCommand(app, "install",
        "installs printer font metrics (.pfm), cartridge (.pcm) and font description (.kvd) files and prints "
        "each storage written with its fonts, then the files not read, the fonts refused and the fonts without a "
        "screen font");
    installCommand->add_option("PRINTER", printer, "a printer of the simulated spooler")->required();
    // The option is kept so that its count can be asked later: an empty name that was given
    // differs from no name given.
    CLI::Option* nameOption =
        installCommand->add_option("--name", name, "the name of the new storage (a cartridge gives it its name)")
            ->type_name("TEXT");
    installCommand->add_option("FILE", files, "the font files, each read by its extension")->required();
    CLI::App* listCommand = commandLine.addCommand(
        app, "list", "prints every font storage of the printer: its path, its disabled bit and its fonts");
    listCommand->add_option("PRINTER", printer, "a printer of the simulated spooler")->required();
    CLI::App* dumpCommand = commandLine.addCommand(app, "dump", "prints a font description file's header and fonts");
    dumpCommand->add_option("FILE", file, "the font description file")->required();
    // A value here means the command line has already settled the outcome, and it becomes the exit
    // status without running a command.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    if (installCommand->parsed())
        return install(printer, nameOption->count() ? std::optional(name) : std::nullopt, files, out, err);
    if (listCommand->parsed()) return list(printer, out, err);
    return dump(file, out, err);
}
