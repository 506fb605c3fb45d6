#include "platform/printerdata/PrinterDataStore.h"

#include "platform/host/StateRoot.h"
#include "platform/text/TextConversion.h"

#include <cstdio>

namespace kv::platform {

namespace {

constexpr size_t kMaxFileNameBytes = 200;

// A file name for a printer that is the same for every spelling of its name:
// the upper-cased name with everything but letters, digits, '-' and '_'
// escaped as %XX. A long result keeps its start and gains a hash of the
// whole name, so the name never grows past one file-name component.
std::string fileNameOf(const std::u16string& folded)
{
    std::string utf8 = utf16ToUtf8(folded);
    std::string name;
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            name.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            name += escaped;
        }
    }
    if (name.size() > kMaxFileNameBytes) {
        uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (unsigned char c : utf8)
            hash = (hash ^ c) * 1099511628211ull;
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
        name = name.substr(0, kMaxFileNameBytes - 17) + suffix;
    }
    return name + ".pdata";
}

}  // namespace

PrinterDataStore::PrinterDataStore(std::string printerName) : m_printerName(std::move(printerName)) { }

LONG PrinterDataStore::file(HiveFile& out) const
{
    std::u16string name = utf8ToUtf16(m_printerName);
    if (name.empty() || name.size() > kMaxPrinterNameChars) return ERROR_INVALID_PRINTER_NAME;
    out = HiveFile(stateRoot() / "printerdata" / fileNameOf(foldCase(name)));
    return ERROR_SUCCESS;
}

LONG PrinterDataStore::get(std::u16string_view valueName, DWORD& type, std::vector<uint8_t>& data) const
{
    HiveFile hive({});
    if (LONG status = file(hive); status != ERROR_SUCCESS) return status;
    return hive.read([&](const RegistryNode& root) {
        const RegistryValue* value = root.findValue(valueName);
        if (!value) return ERROR_FILE_NOT_FOUND;
        type = value->type;
        data = value->data;
        return ERROR_SUCCESS;
    });
}

LONG PrinterDataStore::set(std::u16string_view valueName, DWORD type, std::span<const uint8_t> data)
{
    if (valueName.size() > kMaxValueNameChars || data.size() > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
    HiveFile hive({});
    if (LONG status = file(hive); status != ERROR_SUCCESS) return status;
    return hive.modify([&](RegistryNode& root) {
        root.setValue(valueName, type, {data.begin(), data.end()});
        return ERROR_SUCCESS;
    });
}

LONG PrinterDataStore::remove(std::u16string_view valueName)
{
    HiveFile hive({});
    if (LONG status = file(hive); status != ERROR_SUCCESS) return status;
    return hive.modify(
        [&](RegistryNode& root) { return root.removeValue(valueName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; });
}

LONG PrinterDataStore::enumerate(std::vector<RegistryValue>& values) const
{
    HiveFile hive({});
    if (LONG status = file(hive); status != ERROR_SUCCESS) return status;
    return hive.read([&](const RegistryNode& root) {
        values = root.values;
        return ERROR_SUCCESS;
    });
}

}  // namespace kv::platform
