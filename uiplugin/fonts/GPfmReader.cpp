/*
 * Turns a printer font metrics file into a binary record and then tries to get a matching screen
 * font. convert() reads the face name first, follows offsets from the header through the extension
 * and the driver information to the selection string, and has parseSelection() check that string
 * with the driver. From the accepted text and the header it derives two codes and writes the
 * record. convertForScreen() runs last and affects the names and the screen font flag, but not the
 * record or the result. The offsets come from the file, so they are checked against its size
 * before they are followed.
 */
#include "uiplugin/fonts/GPfmReader.h"

#include "driverui/GUIPlugIn.h"
#include "engine/driver/GUIDriver.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/dc/FontTable.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/ini/Profile.h"
#include "platform/modules/Modules.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/WinUser.h"
#include "uiplugin/sheet/GUIResources.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Called for the installed family of the font's name: there is one.
int noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<int*>(found) = 1;
    // Zero ends the enumeration, as one hit answers the question.
    return 0;
}

constexpr size_t kItalicAt = 80, kWeightAt = 83, kCharacterSetAt = 85, kHeightAt = 88, kPitchAt = 90;
constexpr size_t kFirstCharacterAt = 95, kDeviceNameAt = 101, kFaceNameAt = 105;
constexpr size_t kDriverInfoAt = 22;  // in the extension
constexpr size_t kSelectionAt = 8;    // in the driver information
// Size of the fields convert() writes before the texts: 4+2+4+2+4+2+2+1+1+2+2+2+2 = 30. It is also
// the offset of the name, so it must change together with those writes.
constexpr size_t kFixedRecord = 30;
constexpr uint8_t kConvertedKind = 2;
constexpr uint16_t kFallbackCode = 207;
constexpr char kEscape = 27;
// Symbol set numbers are small: past this one a number times 32 could leave
// the range of a set's value, and no set has such a number.
constexpr long kLargestSetNumber = 1L << 24;
constexpr char kMarker[] = "~XL~";
constexpr UINT kConverterName = 13110, kNoConverterText = 13111, kNoConverterCaption = 13112;

// The converter library's entry: PFM path, name buffer, its size, an output
// value and the add-point-size flag; 0 on success, else an error number.
using PfmToFontEntry = uint32_t (*)(const char* path, char* name, uint32_t size, uint32_t* value, int32_t addPointSize);

std::atomic<bool> g_converterWarned {false};

bool numberAt(std::span<const uint8_t> file, size_t offset, size_t width, uint32_t& value)
{
    kv::platform::ByteReader reader(file);
    uint8_t byte = 0;
    uint16_t half = 0;
    if (!reader.skip(offset)) return false;
    if (width == 1 && reader.readU8(byte))
        value = byte;
    else if (width == 2 && reader.readU16(half))
        value = half;
    else if (width != 4 || !reader.readU32(value))
        return false;
    return true;
}

// The zero-ended text at the offset; false when it does not end inside the
// file.
bool textAt(std::span<const uint8_t> file, uint32_t offset, std::string& text)
{
    // Checked first because the subtraction below would wrap for an offset past the end. An offset
    // that points at a zero byte gives an empty text and true.
    if (offset >= file.size()) return false;
    const auto* start = reinterpret_cast<const char*>(file.data() + offset);
    const void* zero = std::memchr(start, 0, file.size() - offset);
    if (!zero) return false;
    text.assign(start, static_cast<const char*>(zero));
    return true;
}

RWWString widened(const std::string& text) { return RWWString(kv::platform::ansiToUtf16(text)); }

}  // namespace

GPfmReader::GPfmReader(const RWWString& path, const GUIDriver* driver)
    : GFontFile(path), m_driver(driver), m_displayName(path)
{ }

uint16_t GPfmReader::characterSetCode(uint8_t characterSet)
{
    switch (characterSet) {
    case 2:
        return 5;
    case 128:
        return 202;
    case 129:
        return 205;
    case 130:
        return 216;
    case 134:
        return 204;
    case 136:
        return 206;
    case 161:
        return 211;
    case 162:
        return 212;
    case 177:
        return 213;
    case 178:
        return 214;
    case 186:
        return 215;
    case 204:
        return 209;
    case 222:
        return 201;
    case 238:
        return 208;
    default:
        // Also the answer for 0, so this code, unlike that of symbolSetCode, is never 0.
        return 210;
    }
}

uint16_t GPfmReader::symbolSetCode(int32_t value)
{
    static constexpr struct {
        int32_t value;
        uint16_t code;
    } kSymbolSets[] = {{180, 212}, {293, 208}, {295, 211}, {296, 213}, {306, 209}, {310, 214}, {460, 7}, {579, 203},
        {584, 216}, {590, 207}, {596, 206}, {616, 205}, {619, 202}, {620, 215}, {621, 5}, {628, 201}, {629, 210},
        {643, 204}, {18540, 6}, {18604, 8}};
    for (const auto& entry : kSymbolSets)
        if (entry.value == value) return entry.code;
    return 0;
}

// Succeeds only with a text the driver accepts: the one at the offset or, failing that, the one
// behind the marker. symbols receives that text whole, and convert() later takes the symbol set
// from it; selection receives what is left after cutting.
bool GPfmReader::parseSelection(
    std::span<const uint8_t> file, uint32_t offset, std::string& selection, std::string& symbols)
{
    std::string text;
    if (!textAt(file, offset, text)) return false;
    const auto accepted = [&](const std::string& candidate) {
        return m_driver && m_driver->generatorQuery(RWCString(candidate.c_str()));
    };
    if (!accepted(text)) {
        // A text for another language may follow, behind the marker.
        const size_t after = size_t {offset} + text.size() + 1;
        // textAt found the ending zero inside the file, so after is at most the file's size and
        // the subtraction cannot wrap. More than four bytes must be left, for the marker and at
        // least one byte of text.
        if (file.size() - after <= 4 || std::memcmp(file.data() + after, kMarker, 4) != 0) return false;
        if (!textAt(file, static_cast<uint32_t>(after + 4), text) || !accepted(text)) return false;
    }
    symbols = text;
    const size_t bang = text.find('!');
    if (bang == std::string::npos) {
        // Without a "!" the text must start with the escape and "(" and have at least two more
        // characters, which lets convert() skip the first two.
        if (text.size() < 4 || text[0] != kEscape || text[1] != '(') return false;
        m_form = 0;
    } else {
        // For "!19K!B!C" the first erase leaves "19K!B!C", the second "B!C" and the last one "B".
        // A text with a single "!" keeps all that follows it.
        m_form = 1;
        text.erase(0, bang + 1);
        const size_t second = text.find('!');
        if (second != std::string::npos) text.erase(0, second + 1);
        const size_t third = text.find('!');
        if (third != std::string::npos) text.erase(third);
    }
    selection = text;
    return true;
}

int GPfmReader::convert()
{
    freeRecord();
    const auto host = kv::platform::hostPathOf(std::u16string_view(path().str()));
    const std::optional<std::string> content =
        host ? kv::platform::readWholeFile(*host, kTooLarge - 1) : std::optional<std::string>();
    // The header fields read below end at byte 109, so with a full header present their reads
    // cannot fail and their result is ignored.
    if (!content || content->size() < kHeaderSize) return 0;
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(content->data()), content->size());

    uint32_t faceAt = 0, deviceAt = 0, italic = 0, weight = 0, characterSet = 0, height = 0, pitch = 0, first = 0,
             last = 0;
    std::string face, device;
    (void)(numberAt(file, kItalicAt, 1, italic) && numberAt(file, kWeightAt, 2, weight) &&
        numberAt(file, kCharacterSetAt, 1, characterSet) && numberAt(file, kHeightAt, 2, height) &&
        numberAt(file, kPitchAt, 1, pitch) && numberAt(file, kFirstCharacterAt, 1, first) &&
        numberAt(file, kFirstCharacterAt + 1, 1, last) && numberAt(file, kDeviceNameAt, 4, deviceAt) &&
        numberAt(file, kFaceNameAt, 4, faceAt));
    if (!textAt(file, faceAt, face)) return 0;
    setFontName(widened(face));
    m_displayName = fontName();
    // From here on GPcmReader lists a failure as a refused font, not as an unreadable file.
    m_nameRead = 1;

    const bool postScript = textAt(file, deviceAt, device) && device == "PostScript";
    size_t extension = kHeaderSize;
    if ((pitch & 1) != 0 && !postScript) {
        // Keeps the size of the width table from going negative. Characters 32 to 255 give 2 x 225
        // = 450 bytes, so the extension then starts at 567.
        if (last + 2 < first) return 0;
        extension += 2 * (size_t {last} - first + 2);
    }
    uint32_t driverInfo = 0, selectionAt = 0;
    if (!numberAt(file, extension + kDriverInfoAt, 4, driverInfo) || driverInfo >= file.size() ||
        !numberAt(file, size_t {driverInfo} + kSelectionAt, 4, selectionAt) || selectionAt >= file.size())
        return 0;
    std::string selection, symbols;
    if (!parseSelection(file, selectionAt, selection, symbols)) {
        std::u16string shown = m_displayName.str();
        shown += u"  (";
        shown += path().str();
        shown += u")";
        m_displayName = RWWString(std::move(shown));
        return 0;
    }
    m_symbolSet = widened(symbols);
    setSelectionString(widened(selection));

    // The symbol set: the number and letter after "(" (or after "!"), up to
    // the next escape (or "!").
    std::string set = symbols.substr(m_form == 1 ? 1 : 2);
    set = set.substr(0, set.find(m_form == 1 ? '!' : kEscape));
    // A number too large for its value to be reckoned names no set.
    const long number = set.empty() ? 0 : std::strtol(set.c_str(), nullptr, 10);
    // The number stops at the letter, which back() supplies: "19K" gives 19 x 32 + (75 - 64) =
    // 619, and the table turns that into code 202.
    const uint16_t symbolCode = set.empty() || number > kLargestSetNumber || number < -kLargestSetNumber
        ? 0
        : symbolSetCode(static_cast<int32_t>(number) * 32 + (static_cast<unsigned char>(set.back()) - 64));
    const uint16_t characterCode = characterSetCode(static_cast<uint8_t>(characterSet));
    // With 202 from the symbol set and 210 from the character set the pair is 202, 210. If both
    // are 202 it is 202, 207, and with an unknown symbol set it is 210, 207.
    const bool both = symbolCode != 0 && symbolCode != characterCode;
    const uint16_t codes[2] = {both ? symbolCode : characterCode, both ? characterCode : kFallbackCode};

    // The ending zeros count in the stored sizes: a face name of 7 bytes takes 8, which puts the
    // selection text at 38.
    const std::string name = face + '\0', text = selection + '\0';
    std::vector<uint8_t> record;
    kv::platform::ByteWriter out(record);
    out.writeU32(static_cast<uint32_t>(kFixedRecord + name.size() + text.size()));
    out.writeU16(static_cast<uint16_t>(name.size()));
    out.writeU32(kFixedRecord);
    out.writeU16(static_cast<uint16_t>(text.size()));
    out.writeU32(static_cast<uint32_t>(kFixedRecord + name.size()));
    out.writeU16(static_cast<uint16_t>(weight));
    out.writeU16(static_cast<uint16_t>(italic));
    out.writeU8(static_cast<uint8_t>(pitch));
    out.writeU8(kConvertedKind);
    out.writeU16(static_cast<uint16_t>(height));
    out.writeU16(2);
    out.writeU16(codes[0]);
    out.writeU16(codes[1]);
    out.writeBytes(name.data(), name.size());
    out.writeBytes(text.data(), text.size());
    if (!allocateRecord(record.size())) return 0;
    recordBytes() = std::move(record);
    convertForScreen();
    return 1;
}

// No outcome here makes convert() fail. A name from the library replaces the font's name, an error
// number goes into the display name only, and an answer of 0 with an empty buffer changes neither.
// The installed family is then looked up under whichever name resulted.
void GPfmReader::convertForScreen()
{
    RWWString library;
    GUIResources::loadString(kConverterName, library);
    // Only a bare module name, and only from the driver directory.
    LONG error = 0;
    HMODULE module = GUIPlugIn::loadLibrary(library, error);
    const auto entry = module ? reinterpret_cast<PfmToFontEntry>(GetProcAddress(module, "PFMToFont")) : nullptr;
    if (entry) {
        const int32_t addPointSize = GetProfileIntW(u"KVFonts", u"AddPtSizeToName", 1) != 0 ? 1 : 0;
        const std::string pfmPath = kv::platform::utf16ToAnsi(path().str());
        char buffer[128] = {};
        uint32_t value = 0;
        const uint32_t answer = entry(pfmPath.c_str(), buffer, sizeof buffer, &value, addPointSize);
        // Ends the text even if the library filled the whole buffer.
        buffer[sizeof buffer - 1] = '\0';
        if (answer == 0 && buffer[0] != '\0') {
            setFontName(widened(buffer));
            m_displayName = fontName();
        } else if (answer != 0) {
            char reason[64];
            std::snprintf(
                reason, sizeof reason, " ( %d , %lu ) ", static_cast<int>(answer), static_cast<unsigned long>(value));
            std::u16string shown = m_displayName.str();
            shown += kv::platform::ansiToUtf16(reason);
            shown += path().str();
            m_displayName = RWWString(std::move(shown));
        }
    } else if (!g_converterWarned.exchange(true)) {
        // exchange() returns the old value, so of several threads only the first gets here.
        RWWString text, caption;
        GUIResources::loadString(kNoConverterText, text);
        GUIResources::loadString(kNoConverterCaption, caption);
        (void)GUIResources::messageBox(nullptr, text.data(), caption.data(), MB_ICONERROR);
    }
    // entry points into the module, so the module is released only after the call.
    if (module) FreeLibrary(module);
    int found = 0;
    if (!fontName().isNull())
        (void)EnumFontFamiliesW(nullptr, fontName().data(), &noteFamily, reinterpret_cast<LPARAM>(&found));
    m_screenFont = found;
}
