/*
 * Asks a printer's driver library for its capabilities, its offered forms and its DEVMODEs, and
 * prints the answers as text. Each command opens the printer and library through a
 * DriverInterface, looks up the entry it needs by name and calls it directly, so the buffers
 * handed over must be large enough for whatever the driver writes. Arrays are fetched in two
 * calls, one for the count and one for the data. The commands share no state beyond the constant
 * capability table.
 */
#include "tools/kvdrvui/CapsCommands.h"

#include "driverui/DevModeLayout.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PrintableName.h"
#include "platform/modules/Modules.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/WinUser.h"
#include "tools/kvdrvui/DriverInterface.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using DeviceCapabilitiesProc = DWORD (*)(HANDLE, LPWSTR, WORD, void*, DEVMODEW*);
using ConvertDevModeProc = BOOL (*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD);
using DocumentPropertiesProc = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);

// The driver's extra bytes are counted in a 16-bit field, so no DEVMODE with this public size can
// be longer.
constexpr size_t kLargestDevMode = DevModeLayout::kPublicSize + 65535;
constexpr int kHelpFiles = 0x5048;
// Form positions of user and printer forms become media codes from here.
constexpr uint32_t kFirstFormCode = 0x4000;

std::string printable(const std::string& text) { return kv::platform::printableName(text); }

// Stops at the first zero or after `chars` units, since a name that fills its field has no
// terminator.
std::string narrow(const char16_t* text, size_t chars)
{
    size_t n = 0;
    while (n < chars && text[n] != u'\0')
        ++n;
    return kv::platform::utf16ToUtf8(std::u16string(text, n));
}

// One capability index: its name and the size of one element of its array
// (0: no array).
struct Capability {
    const char* name;
    size_t element;
};

// A map, so that a run without indexes lists the capabilities in ascending order of index. An
// index missing here can still be asked; it is then printed without a name and without a decoded
// array.
const std::map<int, Capability>& capabilities()
{
    // The sizes are those of one array element: 2 for a 16-bit code, 8 for a pair of 32-bit
    // resolutions, 48 for a bin name of 24 UTF-16 units and 128 for a paper name of 64. A wrong
    // size would make the buffer in runCaps too small for the driver's array.
    static const std::map<int, Capability> table = {
        {DC_FIELDS, {"DC_FIELDS", 0}},
        {DC_PAPERS, {"DC_PAPERS", 2}},
        {DC_PAPERSIZE, {"DC_PAPERSIZE", sizeof(POINT)}},
        {DC_MINEXTENT, {"DC_MINEXTENT", 0}},
        {DC_MAXEXTENT, {"DC_MAXEXTENT", 0}},
        {DC_BINS, {"DC_BINS", 2}},
        {DC_DUPLEX, {"DC_DUPLEX", 0}},
        {DC_SIZE, {"DC_SIZE", 0}},
        {DC_EXTRA, {"DC_EXTRA", 0}},
        {DC_VERSION, {"DC_VERSION", 0}},
        {DC_DRIVER, {"DC_DRIVER", 0}},
        {DC_BINNAMES, {"DC_BINNAMES", 48}},
        {DC_ENUMRESOLUTIONS, {"DC_ENUMRESOLUTIONS", 8}},
        {DC_FILEDEPENDENCIES, {"DC_FILEDEPENDENCIES", 0}},
        {DC_TRUETYPE, {"DC_TRUETYPE", 0}},
        {DC_PAPERNAMES, {"DC_PAPERNAMES", 128}},
        {DC_ORIENTATION, {"DC_ORIENTATION", 0}},
        {DC_COPIES, {"DC_COPIES", 0}},
        {DC_COLLATE, {"DC_COLLATE", 0}},
        {kHelpFiles, {"help files", 0}},
    };
    return table;
}

// Prints one line for each element. `bytes` must hold `count` whole elements of the size in the
// table, because nothing is checked here.
void decode(int index, const std::vector<uint8_t>& bytes, int32_t count, std::ostream& out)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = bytes.data();
        out << "  [" << i << "] ";
        switch (index) {
        case DC_PAPERS:
        case DC_BINS: {
            // Copied out rather than read through a cast pointer, as the byte buffer promises no
            // alignment for wider types.
            uint16_t value = 0;
            std::memcpy(&value, at + 2 * i, 2);
            out << value;
            break;
        }
        case DC_PAPERSIZE: {
            POINT size {};
            std::memcpy(&size, at + sizeof(POINT) * i, sizeof size);
            out << size.x << " x " << size.y << " (0.1 mm)";
            break;
        }
        case DC_BINNAMES:
        case DC_PAPERNAMES: {
            // The same sizes as in the table, in units instead of bytes: bin name 2 starts at byte
            // 2 * 24 * 2 = 96.
            const size_t chars = index == DC_BINNAMES ? 24 : 64;
            std::u16string field(chars, u'\0');
            std::memcpy(field.data(), at + 2 * chars * i, 2 * chars);
            out << '"' << printable(narrow(field.data(), chars)) << '"';
            break;
        }
        case DC_ENUMRESOLUTIONS: {
            int32_t pair[2] = {};
            std::memcpy(pair, at + 8 * i, 8);
            out << pair[0] << " x " << pair[1];
            break;
        }
        // Not reached from runCaps, which passes only indexes with an element size, and each of
        // those has a case above. A new array in the table needs its own case here.
        default:
            break;
        }
        out << '\n';
    }
}

}  // namespace

namespace kvdrvui {

std::optional<int> parseIndex(const std::string& text)
{
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16 and "010" is octal, 8. Text
        // without digits or beyond the range of long throws and ends as empty.
        const long value = std::stol(text, &used, 0);
        // `used` falls short of the length when something follows the number, as in "12x". The
        // upper bound keeps the later cast to WORD from changing the value.
        if (used != text.size() || value < 0 || value > 0xFFFF) return std::nullopt;
        return static_cast<int>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Calls the driver twice for each index, first without a buffer for the count and then with one.
// An index the driver refuses still gets its line and does not change the exit status.
int runCaps(const std::string& printer, const std::vector<int>& asked, std::ostream& out, std::ostream& err)
{
    std::vector<int> indexes = asked;
    if (indexes.empty())
        for (const auto& [index, capability] : capabilities())
            indexes.push_back(index);
    kvdrvui::DriverInterface driver(printer, err);
    // The constructor has already written the reason to `err`.
    if (!driver.ready()) return 1;
    auto ask = driver.entry<DeviceCapabilitiesProc>("DrvDeviceCapabilities");
    if (ask == nullptr) {
        err << "kvdrvui: KVDRVUI lacks DrvDeviceCapabilities\n";
        return 1;
    }
    out << "index  result  bytes  name\n";
    for (const int index : indexes) {
        const auto found = capabilities().find(index);
        const size_t element = found != capabilities().end() ? found->second.element : 0;
        // The DWORD is read as signed, so the driver's failure answer 0xFFFFFFFF becomes -1.
        const int32_t count =
            static_cast<int32_t>(ask(driver.printer(), driver.name(), static_cast<WORD>(index), nullptr, nullptr));
        // Room for the array the count announces, or a page for an index
        // whose array is not known.
        const size_t room = index == kHelpFiles ? 1538 : count > 0 && element > 0 ? count * element : 4096;
        std::vector<uint8_t> bytes(room);
        const int32_t answer =
            static_cast<int32_t>(ask(driver.printer(), driver.name(), static_cast<WORD>(index), bytes.data(), nullptr));
        // Counts up to the last byte that is not zero, as the driver does not tell how much it
        // wrote. Zeros at the end of real data are therefore left out: the papers 1 and 2 are the
        // bytes 01 00 02 00 and count as 3.
        size_t written = room;
        while (written > 0 && bytes[written - 1] == 0)
            --written;
        // The base and the fill character stay set on the stream, so both are put back before the
        // next columns.
        out << "0x" << std::hex << std::setw(4) << std::setfill('0') << index << std::dec << std::setfill(' ') << "  "
            << std::setw(6) << answer << "  " << std::setw(5) << written << "  "
            << (found != capabilities().end() ? found->second.name : "-") << '\n';
        if ((index == DC_MINEXTENT || index == DC_MAXEXTENT) && answer > 0) {
            // Two extents packed in one number, the width in the low word and the length in the
            // high one: 0x0B9A0834 is 2100 x 2970.
            out << "  " << (answer & 0xFFFF) << " x " << (static_cast<uint32_t>(answer) >> 16) << " (0.1 mm)\n";
        } else if (index == kHelpFiles && answer > 0) {
            out << "  tag 0x" << std::hex << kv::platform::LoadLittleEndian16(bytes.data()) << std::dec;
            for (size_t field : {size_t(2), size_t(514), size_t(1026)})
                out << " \"" << printable(std::string(reinterpret_cast<const char*>(bytes.data() + field))) << '"';
            out << '\n';
        } else if (answer > 0 && answer == count && element > 0) {
            // Reached only when both calls gave the same count, so the buffer was sized for
            // exactly the elements that are decoded.
            decode(index, bytes, answer, out);
        }
    }
    return 0;
}

// Lists the spooler's forms and marks those whose position is among the paper codes the driver
// reports.
int runForms(const std::string& printer, std::ostream& out, std::ostream& err)
{
    kvdrvui::DriverInterface driver(printer, err);
    if (!driver.ready()) return 1;
    DWORD needed = 0, count = 0;
    // Without a buffer this call only sets `needed`; its failure is expected.
    EnumFormsW(driver.printer(), 1, nullptr, 0, &needed, &count);
    // 64-bit elements give the alignment that the structures and their pointers need. The division
    // is rounded up: 100 bytes become 13 elements, 104 bytes.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    if (needed == 0 ||
        !EnumFormsW(driver.printer(), 1, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed, &count)) {
        err << "kvdrvui: the spooler gives no forms\n";
        return 1;
    }
    // The offered ones, by position, as the driver lists them.
    std::vector<uint16_t> offered;
    // If the entry is missing or reports no papers, the list stays empty and every form shows
    // "no".
    if (auto ask = driver.entry<DeviceCapabilitiesProc>("DrvDeviceCapabilities")) {
        const int32_t papers = static_cast<int32_t>(ask(driver.printer(), driver.name(), DC_PAPERS, nullptr, nullptr));
        if (papers > 0) {
            offered.resize(papers);
            ask(driver.printer(), driver.name(), DC_PAPERS, offered.data(), nullptr);
        }
    }
    // The form names are stored in the same buffer behind the structures, so it must live until
    // the last line is printed.
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    out << "position  kind     media   offered  size (0.001 mm)  name\n";
    for (DWORD i = 0; i < count; ++i) {
        const FORM_INFO_1W& form = forms[i];
        const bool builtIn = (form.Flags & FORM_BUILTIN) != 0;
        // Positions count from 1, while the media code below is built from the index that counts
        // from 0.
        const uint32_t position = i + 1;
        const bool isOffered =
            std::find(offered.begin(), offered.end(), static_cast<uint16_t>(position)) != offered.end();
        out << std::setw(8) << position << "  " << std::setw(7)
            << (builtIn                                   ? "builtin"
                       : (form.Flags & FORM_PRINTER) != 0 ? "printer"
                                                          : "user")
            << "  ";
        // Built-in forms get no code from kFirstFormCode. Another form at position 121 has index
        // 120 and shows 0x4078.
        if (builtIn)
            out << std::setw(6) << "-";
        else
            out << "0x" << std::hex << std::setw(4) << std::setfill('0') << kFirstFormCode + i << std::dec
                << std::setfill(' ');
        out << "  " << std::setw(7) << (isOffered ? "yes" : "no") << "  " << std::setw(7) << form.Size.cx << " x "
            << std::setw(6) << form.Size.cy << "  "
            << printable(kv::platform::utf16ToUtf8(form.pName ? form.pName : u"")) << '\n';
    }
    return 0;
}

// Makes one driver call, prints its result and last error, and saves the resulting DEVMODE if an
// output file was named.
int runDevmode(const std::string& printer, const DevmodeRequest& request, std::ostream& out, std::ostream& err)
{
    const std::optional<fs::path>& input = request.input;
    const std::optional<fs::path>& output = request.output;
    // When both flags are set, convert wins over defaults. The mode matters to the properties call
    // alone.
    enum class Call {
        Convert,
        Default,
        Properties
    } call = request.convert ? Call::Convert : request.defaults ? Call::Default : Call::Properties;
    const DWORD mode = request.mode ? static_cast<DWORD>(*request.mode) : DWORD {DM_OUT_BUFFER};
    std::vector<uint8_t> in;
    if (input) {
        const auto content = kv::platform::readWholeFile(*input, kLargestDevMode);
        if (!content) {
            err << "kvdrvui: cannot read " << printable(input->string()) << '\n';
            return 1;
        }
        in.assign(content->begin(), content->end());
        // The DEVMODE says how long it is; the buffer holds at least that much.
        in.resize(std::max(in.size(), kLargestDevMode));
    }
    kvdrvui::DriverInterface driver(printer, err);
    if (!driver.ready()) return 1;
    // Zeroed, and at least as large as the input buffer, so a copy of the input fits.
    std::vector<uint8_t> result(std::max(DevModeLayout::kTotalSize, in.size()));
    // A conversion starts with the input's bytes in the output, size fields included; the other
    // calls start from zeros.
    if (!in.empty() && call == Call::Convert) std::copy(in.begin(), in.end(), result.begin());
    // Null without an input file. With one the buffer is never empty, because it was filled up
    // with zeros to the largest size.
    auto* inDevMode = in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data());
    auto* outDevMode = reinterpret_cast<DEVMODEW*>(result.data());
    // Clears codes left by opening the printer and loading the library, which would otherwise be
    // printed as this call's error.
    SetLastError(0);
    long answer = 0;
    if (call == Call::Properties) {
        auto properties = driver.entry<DocumentPropertiesProc>("DrvDocumentProperties");
        if (properties == nullptr) return 1;
        answer = properties(nullptr, driver.printer(), driver.name(), outDevMode, inDevMode, mode);
        out << "DrvDocumentProperties fMode 0x" << std::hex << mode << std::dec;
    } else {
        auto convert = driver.entry<ConvertDevModeProc>("DrvConvertDevMode");
        if (convert == nullptr) return 1;
        // Passed by address, so the driver can change it; the value printed is the one after the
        // call.
        LONG size = static_cast<LONG>(result.size());
        answer = convert(
            driver.name(), inDevMode, outDevMode, &size, call == Call::Convert ? CDM_CONVERT : CDM_DRIVER_DEFAULT);
        out << "DrvConvertDevMode " << (call == Call::Convert ? "CDM_CONVERT" : "CDM_DRIVER_DEFAULT") << " size "
            << size;
    }
    const DWORD error = GetLastError();
    out << ": result " << answer << ", last error " << error << '\n';
    // The DEVMODE's public size and its driver's extra bytes.
    const size_t length = size_t {DevModeLayout::getU16(result.data(), DevModeLayout::kSize)} +
        DevModeLayout::getU16(result.data(), DevModeLayout::kDriverExtraAt);
    // A result that was left all zero has length 0 and writes no file, and a length beyond the
    // buffer is not followed. With a public size of 220 and 1000 extra bytes, 1220 bytes are
    // written.
    if (output && length > 0 && length <= result.size()) {
        if (!kv::platform::replaceFile(*output, std::string(result.begin(), result.begin() + length))) {
            err << "kvdrvui: cannot write " << printable(output->string()) << '\n';
            return 1;
        }
        out << "wrote " << length << " bytes to " << printable(output->string()) << '\n';
    }
    return answer > 0 ? 0 : 1;
}

}  // namespace kvdrvui
