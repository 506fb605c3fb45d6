/*
 * Unpacks a cartridge file held in memory and hands its records one at a time to GPfmReader.
 * convert() reads the header and the name, then walks the records by their own sizes. split()
 * gives a record a file on disk, because GPfmReader takes a path, and sorts the outcome into the
 * description or the set's lists. The walk stops at the first record that fails, while those
 * already added stay in the description.
 */
#include "uiplugin/fonts/GPcmReader.h"

#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PathMapping.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/fonts/GPfmReader.h"

#include <cstring>
#include <filesystem>
#include <span>

namespace {

constexpr size_t kCartridgeHeader = 16;
constexpr size_t kNameLimit = 512;
// The largest cartridge file read.
constexpr size_t kLargestCartridge = 16u << 20;

}  // namespace

GPcmReader::GPcmReader(
    const RWWString& path, GFontDimmDescription& description, GFontFileSet& set, const GUIDriver* driver)
    : GFontFile(path), m_description(description), m_set(set), m_driver(driver)
{ }

int GPcmReader::convert()
{
    const auto host = kv::platform::hostPathOf(std::u16string_view(path().str()));
    const std::optional<std::string> content =
        host ? kv::platform::readWholeFile(*host, kLargestCartridge) : std::optional<std::string>();
    if (!content || content->size() < kCartridgeHeader) return 0;
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(content->data()), content->size());
    kv::platform::ByteReader header(file);
    uint32_t unused = 0, end = 0, nameAt = 0, first = 0;
    // The first value is read only to move on to offset 4.
    if (!header.readU32(unused) || !header.readU32(end) || !header.readU32(nameAt) || !header.readU32(first)) return 0;
    if (nameAt < file.size()) {
        // In a file of 1000 bytes with nameAt 900, room is 100; without a zero in it all 100 bytes
        // become the name.
        const size_t room = std::min(kNameLimit, file.size() - nameAt);
        const char* name = content->data() + nameAt;
        const void* zero = std::memchr(name, 0, room);
        const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - name) : room;
        m_cartridgeName = RWWString(kv::platform::ansiToUtf16(std::string_view(name, length)));
    }
    // The metrics area never reaches past the file.
    const size_t areaEnd = std::min<size_t>(end, file.size());
    int converted = 0;
    size_t at = first;
    // Goes on only while more than a whole font header is left; GPfmReader refuses anything
    // shorter than one.
    while (at + GPfmReader::kHeaderSize < areaEnd) {
        kv::platform::ByteReader sizeField(file.subspan(at));
        uint16_t length = 0;
        if (!sizeField.skip(2) || !sizeField.readU16(length)) break;
        // A record that is empty or reaches past the metrics area ends the
        // cartridge.
        if (length == 0 || length > areaEnd - at) break;
        // If the third of five records fails, converted stays 2 and the cartridge still counts as
        // converted.
        if (!split(content->substr(at, length))) break;
        ++converted;
        at += length;
    }
    if (converted == 0) return 0;
    m_description.setName(m_cartridgeName);
    return 1;
}

bool GPcmReader::split(const std::string& record)
{
    GOSFactory* factory = GOSFactory::instance();
    if (!factory) return false;
    // The private temporary directory; the name is taken by creating the
    // file exclusively.
    const RWWString directory(kv::platform::utf8ToUtf16(kv::platform::HostConfig::tempDirectory().string()));
    RWWString temporary;
    factory->uniqueFileName(temporary, directory, RWWString(u"PCM&&&&&.PFM"), 1);
    const auto host =
        temporary.isNull() ? std::nullopt : kv::platform::hostPathOf(std::u16string_view(temporary.str()));
    if (!host) return false;
    bool taken = false;
    if (kv::platform::replaceFile(*host, record)) {
        GPfmReader font(temporary, m_driver);
        if (font.convert()) {
            // Only an answer of 1 from add() counts; with another answer a font that parsed well
            // ends up among the rejected.
            taken = m_description.add(font.fontName(), font.selectionString(), font.record()) == 1;
            if (taken && !font.hasScreenFont()) m_set.addNoScreenFont(font.displayName());
        }
        if (!taken) {
            // nameRead() tells a refused font from a file whose face name could not be reached.
            if (font.nameRead())
                m_set.addRejected(font.displayName());
            else
                m_set.addUnreadable(font.displayName());
        }
    }
    std::error_code ec;
    // This overload reports a failed deletion through ec instead of throwing, so the result
    // stands.
    std::filesystem::remove(*host, ec);
    return taken;
}
