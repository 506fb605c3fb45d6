/*
 * Keeps one printer's values in a hive file of its own under the state root. Each operation first
 * has file() turn the printer's name into that path, then runs a callback on the hive's root node
 * through HiveFile's read or modify. The path worked out last is remembered per thread, so runs of
 * calls for one printer skip the name conversion.
 */
#include "platform/printerdata/PrinterDataStore.h"

#include "platform/files/NameFiles.h"
#include "platform/files/ReadScope.h"
#include "platform/host/StateRoot.h"
#include "platform/text/TextConversion.h"

namespace kv::platform {

PrinterDataStore::PrinterDataStore(std::string printerName) : m_printerName(std::move(printerName)) { }

LONG PrinterDataStore::file(HiveFile& out) const
{
    // A driver asks for its values one by one, all of one printer: the file
    // named last is named again without working out its name, and within one
    // operation (whose state root stays) without looking at the root.
    struct Named {
        std::string printer;
        std::filesystem::path root, file;
        uint64_t generation = 0;
    };
    // One per thread, so it needs no lock, and shared by all stores on that thread, which is why
    // the printer's name is compared too.
    thread_local Named last;
    // Generation 0 never takes this shortcut; the state root is then looked up again on each call.
    if (ReadScope::generation() != 0 && last.generation == ReadScope::generation() && last.printer == m_printerName) {
        out = HiveFile(last.file);
        return ERROR_SUCCESS;
    }
    std::filesystem::path root = stateRoot();
    if (last.file.empty() || last.printer != m_printerName || last.root.native() != root.native()) {
        std::u16string name = utf8ToUtf16(m_printerName);
        // Returns before the remembered entry is touched, so it still pairs the earlier printer
        // with its file. The length is counted in UTF-16 units.
        if (name.empty() || name.size() > kMaxPrinterNameChars) return ERROR_INVALID_PRINTER_NAME;
        // Every spelling of the name finds the same file.
        last.file = root / "printerdata" / (fileNameOfName(utf16ToUtf8(foldCase(name))) + ".pdata");
        last.printer = m_printerName;
        last.root = std::move(root);
    }
    // Recorded even when the path was reused, so the next call in the same generation takes the
    // shortcut above.
    last.generation = ReadScope::generation();
    out = HiveFile(last.file);
    return ERROR_SUCCESS;
}

LONG PrinterDataStore::get(std::u16string_view valueName, DWORD& type, std::vector<uint8_t>& data) const
{
    // A placeholder that file() replaces before it is used.
    HiveFile hive({});
    if (LONG status = file(hive); status != ERROR_SUCCESS) return status;
    return hive.read([&](const RegistryNode& root) {
        const RegistryValue* value = root.findValue(valueName);
        // On a missing value, type and data keep what the caller had in them.
        if (!value) return ERROR_FILE_NOT_FOUND;
        type = value->type;
        data = value->data;
        return ERROR_SUCCESS;
    });
}

LONG PrinterDataStore::set(std::u16string_view valueName, DWORD type, std::span<const uint8_t> data)
{
    // Limits are checked before the path is worked out, so an oversized value never reaches the
    // hive.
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
        // Copies the values out, so the caller can change its list without affecting the store.
        values = root.values;
        return ERROR_SUCCESS;
    });
}

}  // namespace kv::platform
