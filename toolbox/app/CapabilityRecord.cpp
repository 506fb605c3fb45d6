/*
 * Reads items of a printer's capability data and hands them back as plain values. The two record
 * readers share readWords, which fetches the raw bytes and decodes them after the size has matched
 * exactly, so a failed read leaves the zeroes that the caller's object began with.
 */
#include "toolbox/app/CapabilityRecord.h"

#include "platform/bytes/LittleEndian.h"
#include "platform/kvcommon/CISStringList.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"

#include <vector>

namespace {

// Fills the words from the item; false, with the words untouched, when the
// item is missing or of another size.
template <size_t N>
bool readWords(const char* realName, uint32_t item, uint32_t (&words)[N])
{
    uint8_t bytes[N * 4] = {};
    uint32_t size = sizeof bytes;
    // The size goes in as the buffer's capacity and is compared again afterwards, so a shorter
    // item is refused whole and not decoded in part.
    if (!realName || !GetDataFromSPC(realName, item, bytes, &size) || size != sizeof bytes) return false;
    for (size_t i = 0; i < N; ++i)
        words[i] = kv::platform::LoadLittleEndian32(bytes + 4 * i);
    return true;
}

}  // namespace

CapabilityRecord ReadCapabilityRecord(const char* realName)
{
    CapabilityRecord record;
    readWords(realName, eCapItem_CapabilityRecord, record.words);
    return record;
}

TrayIconTable ReadTrayIconTable(const char* realName)
{
    TrayIconTable table;
    readWords(realName, eCapItem_TrayIcons, table.ids);
    return table;
}

std::string FirstSupportedRealName()
{
    CISStringList names;
    if (GetAllSupportedRealnames(&names) <= 0 || !names.Find(1)) return {};
    return names.Find(1);
}

std::string CapabilityString(const std::string& realName, uint32_t item, uint32_t size)
{
    if (realName.empty() || size == 0) return {};
    std::vector<char> text(size, '\0');
    GetStrDataFromSPC(realName.c_str(), item, text.data(), size);
    // Whatever the call wrote, the last byte becomes a terminator, so the conversion below stops
    // inside the buffer.
    text.back() = '\0';
    return text.data();
}

bool UseTestCapabilities(const std::filesystem::path& file)
{
    // The address of one of its functions finds the services library's module, so no file name is
    // needed here.
    HMODULE services = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&GetDataFromSPC));
    return services && kv::platform::setResourceOverlay(kv::platform::moduleFilePath(services), file);
}
