/*
 * Reads a saved DEVMODE into memory, prints its parts as text and runs the driver's own checks on
 * it. The bytes go through one buffer: the size fields are first cut down to what the file holds,
 * then the public fields, private header and settings tree are printed from it, and last the
 * checks run on the same bytes. The printing helpers do little bounds checking of their own, so
 * the length tests and the cut must come before them. Failed checks are printed but leave the exit
 * status at 0.
 */
#include "tools/kvdevmode/DevModeCommand.h"

#include "driverui/DevModeLayout.h"
#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/GAttributeComposite.h"
#include "platform/text/TextConversion.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvdevmode/DevModeFileDriver.h"
#include "tools/kvobj/DumpStream.h"
#include "tools/kvobj/KvobjCommand.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

using namespace DevModeLayout;

namespace {

// The reader asks for one byte more than this, so a file of 65536 bytes passes and one of 65537 is
// told apart and refused.
constexpr size_t kMaxFileBytes = 64 * 1024;

struct NamedBit {
    uint32_t bit;
    const char* name;
};
// The order here is the order in which the names are printed. A bit without an entry still shows
// up, as hex.
constexpr NamedBit kFieldNames[] = {
    {kOrientationBit, "orientation"},
    {kPaperSizeBit, "paper-size"},
    {kPaperLengthBit, "paper-length"},
    {kPaperWidthBit, "paper-width"},
    {0x10, "scale"},
    {kCopiesBit, "copies"},
    {kDefaultSourceBit, "source"},
    {kPrintQualityBit, "quality"},
    {kColorBit, "color"},
    {kDuplexBit, "duplex"},
    {kYResolutionBit, "y-resolution"},
    {0x4000, "tt-option"},
    {kCollateBit, "collate"},
    {kFormNameBit, "form-name"},
    {kICMMethodBit, "icm-method"},
    {kICMIntentBit, "icm-intent"},
};

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Each named bit is cleared once its name is added, so what remains at the end is exactly the bits
// without a name. 0x4010 gives "scale tt-option"; zero gives an empty string.
std::string bitNames(uint32_t bits)
{
    std::string names;
    for (const NamedBit& field : kFieldNames) {
        if ((bits & field.bit) == 0) continue;
        names += names.empty() ? "" : " ";
        names += field.name;
        bits &= ~field.bit;
    }
    // Unnamed bits are joined into one hex number rather than listed one by one.
    if (bits != 0) names += (names.empty() ? "" : " ") + hex(bits);
    return names;
}

// `size` is the length of the public part, not of the whole DEVMODE. The lines down to the fields
// mask are printed without looking at it, so the caller must have made sure of kFields + 4 bytes.
void printPublic(const uint8_t* dm, size_t size, std::ostream& out)
{
    const uint32_t fields = getU32(dm, kFields);
    out << "public part\n";
    out << "  device name      \"" << kv::platform::utf16ToUtf8(getName(dm, kDeviceName)) << "\"\n";
    out << "  spec version     " << hex(getU16(dm, kSpecVersionAt)) << "\n";
    out << "  driver version   " << getU16(dm, kDriverVersionAt) << "\n";
    out << "  size             " << getU16(dm, kSize) << "\n";
    out << "  driver extra     " << getU16(dm, kDriverExtraAt) << "\n";
    out << "  fields           " << hex(fields) << " (" << bitNames(fields) << ")\n";
    // `at` is the offset from the start of the DEVMODE and `width` the value's size in bytes, 2 or
    // 4; the width also picks the signed or the unsigned reading below.
    struct Field {
        uint32_t bit;
        const char* label;
        size_t at;
        size_t width;
    };
    const Field values[] = {
        {kOrientationBit, "orientation", kOrientation, 2},
        {kPaperSizeBit, "paper size", kPaperSize, 2},
        {kPaperLengthBit, "paper length", kPaperLength, 2},
        {kPaperWidthBit, "paper width", kPaperWidth, 2},
        {0x10, "scale", kScale, 2},
        {kCopiesBit, "copies", kCopies, 2},
        {kDefaultSourceBit, "default source", kDefaultSource, 2},
        {kPrintQualityBit, "print quality", kPrintQuality, 2},
        {kColorBit, "color", kColor, 2},
        {kDuplexBit, "duplex", kDuplex, 2},
        {kYResolutionBit, "y resolution", kYResolution, 2},
        {0x4000, "tt option", kTTOption, 2},
        {kCollateBit, "collate", kCollate, 2},
        {kICMMethodBit, "icm method", kICMMethod, 4},
        {kICMIntentBit, "icm intent", kICMIntent, 4},
    };
    for (const Field& field : values) {
        // A set bit is not enough: an older or cut public part may end before the field, and the
        // bytes there would belong to the private part or lie past the end.
        if ((fields & field.bit) == 0 || field.at + field.width > size) continue;
        std::string label = field.label;
        // Pads the label so that the values line up with the fixed lines above.
        label.resize(16, ' ');
        // Two-byte values are signed, so a print quality of 0xFFFC prints as -4. Four-byte values
        // are unsigned and widened to 64 bits, so 0xFFFFFFFF prints as 4294967295.
        out << "  " << label << " "
            << (field.width == 2 ? int32_t(getI16(dm, field.at)) : int64_t(getU32(dm, field.at))) << "\n";
    }
    // The form name takes 64 bytes, 32 UTF-16 units, and must lie in the public part as a whole.
    if ((fields & kFormNameBit) != 0 && kFormName + 64 <= size)
        out << "  form name        \"" << kv::platform::utf16ToUtf8(getName(dm, kFormName)) << "\"\n";
}

// Reads at fixed offsets with no length check; the caller calls it only for a DEVMODE that reaches
// as far as kSettings.
void printHeader(const uint8_t* dm, std::ostream& out)
{
    std::string driver;
    // A name that fills all kNameChars bytes has no terminator, so the count ends the loop as well
    // as the zero byte.
    for (size_t i = 0; i < kNameChars && dm[kDriverName + i] != 0; ++i)
        driver.push_back(static_cast<char>(dm[kDriverName + i]));
    out << "private header\n";
    out << "  total size       " << getU16(dm, kTotalSizeAt) << "\n";
    out << "  header size      " << getU16(dm, kHeaderSizeAt) << "\n";
    out << "  driver name      \"" << driver << "\"\n";
    out << "  application flags " << hex(getU32(dm, kAppFlags)) << "\n";
    out << "  time zone        " << getI16(dm, kTimeZone) << "\n";
    out << "  format           " << getU16(dm, kFormatAt) << "\n";
    out << "  engine format    " << getU16(dm, kEngineFormat) << "\n";
    out << "  used length      " << getU16(dm, kUsedLength) << "\n";
    out << "  capacity         " << getU16(dm, kCapacityAt) << "\n";
}

// The DEVMODE's driver name, widened byte by byte.
RWWString narrowDriverName(const uint8_t* dm, size_t size)
{
    std::u16string name;
    // The length test sits in the loop condition: for a DEVMODE too short to hold the name the
    // loop does not run and the name stays empty. This is needed because, unlike printHeader, the
    // function is also called when there is no private header.
    for (size_t i = 0; size > kDriverName + kNameChars && i < kNameChars && dm[kDriverName + i] != 0; ++i)
        name.push_back(static_cast<char16_t>(dm[kDriverName + i]));
    return RWWString(std::move(name));
}

}  // namespace

int runKvdevmode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvdevmode",
        "prints a saved DEVMODE (at most 64 KiB): its public fields, its private header and the settings tree it "
        "carries, then checks it as the driver does",
        {"kvdevmode FILE"}, {"kvdevmode out/dm.bin"},
        "The checks tell whether it is a whole DEVMODE of the driver's version and format, whether its settings "
        "unpack, and the public field check (against a printer without configuration, so checks that need one "
        "report failure). It exits with 0 when the file was read, 1 when it could not be.\n");
    std::string path;
    commandLine.app().add_option("FILE", path, "the saved DEVMODE")->required();
    // A status here means that the run ends with the command line, as after --help or a wrong
    // argument.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << "kvdevmode: " << path << ": cannot open\n";
        return 1;
    }
    // The extra byte is what reveals a file that is too large; without it such a file would look
    // like one of exactly the limit.
    std::vector<uint8_t> bytes(kMaxFileBytes + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    if (bytes.size() > kMaxFileBytes) {
        err << "kvdevmode: " << path << ": larger than a DEVMODE can be\n";
        return 1;
    }
    // The size fields and the fields mask are read without further checks from here on, and the
    // mask ends at kFields + 4.
    if (bytes.size() < kFields + 4) {
        err << "kvdevmode: " << path << ": " << bytes.size() << " bytes are too short for a DEVMODE\n";
        return 1;
    }
    // Trust the file, not its size fields: what it claims past its end is
    // missing.
    const size_t claimed = GDevModeStorage::extentOf(reinterpret_cast<const DEVMODEW*>(bytes.data()));
    if (claimed > bytes.size()) {
        out << "note: the DEVMODE claims " << claimed << " bytes, the file holds " << bytes.size() << "\n";
        // The public part keeps its claimed size as far as the file reaches, and the driver extra
        // gets the rest. In a file of 1000 bytes with a public size of 220 the extra becomes 780;
        // with a public size of 1200 they become 1000 and 0. Only the buffer is changed, not the
        // file.
        const size_t publicPart = std::min<size_t>(getU16(bytes.data(), kSize), bytes.size());
        putU16(bytes.data(), kSize, static_cast<uint16_t>(publicPart));
        putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(bytes.size() - publicPart));
    }
    // Taken again, since the size fields may just have been rewritten.
    const size_t size = GDevModeStorage::extentOf(reinterpret_cast<const DEVMODEW*>(bytes.data()));
    const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());

    printPublic(bytes.data(), getU16(bytes.data(), kSize), out);
    if (size >= kSettings) printHeader(bytes.data(), out);

    // Owns the factory only when this function installed it. It is declared before the driver and
    // the DEVMODE object, so it is destroyed after them.
    std::unique_ptr<GOSFactory> services;
    if (GOSFactory::instance() == nullptr) services.reset(GDriverUIOSFactory::install());
    DevModeFileDriver driver(RWWString(getName(bytes.data(), kDeviceName)), narrowDriverName(bytes.data(), size));
    GNTDevMode devmode(driver, nullptr);

    out << "settings\n";
    // Null when nothing could be unpacked. The second check below needs the tree too, so it is
    // kept until then.
    std::unique_ptr<GAttributeComposite> tree(devmode.unpackSettings(dm));
    if (tree) {
        DumpStream stream;
        stream.setKeyNamer(kvobjKeyName);
        stream << static_cast<const RWCollectable*>(tree.get());
        stream.print(out);
    } else {
        out << "  none: the region is empty, corrupt or holds no settings tree\n";
    }

    out << "checks\n";
    out << "  whole DEVMODE of this format: " << (devmode.validate(dm) == 1 ? "yes" : "no") << "\n";
    // Both must hold: isEqual has to answer 1 and the settings must have unpacked into a tree.
    out << "  taken whole by its driver:    " << (devmode.isEqual(dm) == 1 && tree ? "yes" : "no, public fields only")
        << "\n";
    // Starts at zero, so a mask is printed only if the check sets bits in it.
    uint32_t mask = 0;
    const int fieldsOk = devmode.checkFields(1, dm, mask);
    out << "  field check (no printer):     " << (fieldsOk == 1 ? "passed" : "failed");
    if (mask != 0) out << ", mask " << hex(mask) << " (" << bitNames(mask) << ")";
    out << "\n";
    // Flushing here brings out a write error, such as a full disk, while it can still change the
    // exit status.
    if (!out.flush()) {
        err << "kvdevmode: cannot write the output\n";
        return 1;
    }
    return 0;
}
