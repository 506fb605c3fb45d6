/*
 * Reads and writes typed printer data over a value store, and turns system paths into host paths.
 * Readers check the stored type as well as the status, so a value of the wrong type counts as
 * missing. The file helpers answer with 0 or no value when a path has no host form.
 */
#include "engine/host/PrinterValues.h"

#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/registry/ValueText.h"
#include "platform/text/TextConversion.h"

#include <vector>

namespace kv::host {

int setDWordValue(PrinterValueStore& store, std::u16string_view name, uint32_t value)
{
    return store.set(name, REG_DWORD, platform::dwordValue(value)) == ERROR_SUCCESS ? 1 : 0;
}

int setStringValue(PrinterValueStore& store, std::u16string_view name, std::u16string_view value)
{
    return store.set(name, REG_SZ, platform::textValue(value)) == ERROR_SUCCESS ? 1 : 0;
}

std::optional<uint32_t> dWordValue(const PrinterValueStore& store, std::u16string_view name)
{
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (store.get(name, type, data) != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return platform::dwordOf(data);
}

std::optional<std::u16string> stringValue(const PrinterValueStore& store, std::u16string_view name)
{
    DWORD type = 0;
    std::vector<uint8_t> data;
    // No bytes at all means no value, but a lone NUL is a present, empty string.
    if (store.get(name, type, data) != ERROR_SUCCESS || type != REG_SZ || data.empty()) return std::nullopt;
    std::u16string text = platform::textOf(data);
    if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
    return text;
}

std::optional<std::filesystem::path> hostPathOf(const RWWString& path)
{
    if (path.isNull()) return std::nullopt;
    return platform::hostPathOf(std::u16string_view(path.str()));
}

int createNewFile(const RWWString& path)
{
    const auto host = hostPathOf(path);
    if (!host) return 0;
    // The single attempt offers the one path asked for, with no other name to fall back on.
    return platform::createExclusiveFile([&](int) { return host; }, 1) ? 1 : 0;
}

RWWString directoryText(const std::filesystem::path& path)
{
    std::u16string text = platform::utf8ToUtf16(path.string());
    // "/a/b//" becomes "/a/b"; the size test keeps "/" whole.
    while (text.size() > 1 && text.back() == u'/')
        text.pop_back();
    return RWWString(std::move(text));
}

}  // namespace kv::host
