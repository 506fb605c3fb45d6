/*
 * Serves the narrow and wide printer-data calls from one set of templates, with the character type
 * choosing the conversions. Each call checks its arguments, turns the handle into the printer's
 * name and a PrinterDataStore for it, and passes the store's status back as its result. Names and
 * text are converted on the way in and out, so both forms of a call work on the same stored
 * values. The calls return their error code directly and do not set the last error.
 */
#include "platform/printerdata/PrinterData.h"

#include "platform/printerdata/PrinterDataStore.h"
#include "platform/printerdata/PrinterHandle.h"
#include "platform/registry/ValueText.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

using kv::platform::PrinterDataStore;
using kv::platform::RegistryValue;

namespace {

// Empty when the handle has no printer name, which the callers answer with ERROR_INVALID_HANDLE.
std::optional<PrinterDataStore> storeOf(HANDLE hPrinter)
{
    std::optional<std::string> name = kv::platform::printerNameOf(hPrinter);
    if (!name) return std::nullopt;
    return PrinterDataStore(*name);
}

// Overloaded on the pointer type, so the templates name a value the same way for either character
// type.
std::u16string valueNameText(LPCWSTR name) { return name; }
std::u16string valueNameText(LPCSTR name) { return kv::platform::ansiToUtf16(name); }

// A value name as the caller's character type sees it, with its NUL.
std::string callerName(const std::u16string& name, char) { return kv::platform::utf16ToAnsi(name) + '\0'; }
// The second parameter only selects the overload; its value is unused.
std::u16string callerName(const std::u16string& name, char16_t) { return name + u'\0'; }

template <typename Char>
DWORD getData(HANDLE hPrinter, const Char* pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
    if (!pValueName || !pcbNeeded || (nSize > 0 && !pData)) return ERROR_INVALID_PARAMETER;
    std::optional<PrinterDataStore> store = storeOf(hPrinter);
    if (!store) return ERROR_INVALID_HANDLE;
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (LONG status = store->get(valueNameText(pValueName), type, data); status != ERROR_SUCCESS) return status;
    // Converted before the size is reported, so *pcbNeeded and the comparison below count the
    // bytes this caller will receive, not the stored ones.
    if (sizeof(Char) == 1) data = kv::platform::ansiFromStored(type, data);
    *pcbNeeded = static_cast<DWORD>(data.size());
    // Set before the size check, so a caller that probes with nSize 0 learns the type along with
    // the size.
    if (pType) *pType = type;
    // An empty value passes with nSize 0, and the copy below then does nothing even when pData is
    // null.
    if (nSize < data.size()) return ERROR_MORE_DATA;
    std::copy(data.begin(), data.end(), pData);
    return ERROR_SUCCESS;
}

template <typename Char>
DWORD setData(HANDLE hPrinter, const Char* pValueName, DWORD Type, const BYTE* pData, DWORD cbData)
{
    if (!pValueName || (cbData > 0 && !pData)) return ERROR_INVALID_PARAMETER;
    std::optional<PrinterDataStore> store = storeOf(hPrinter);
    if (!store) return ERROR_INVALID_HANDLE;
    // Follows the handle check, so an unknown handle is reported as such and not as a lack of
    // rights.
    if (!kv::platform::printerHandleMayWrite(hPrinter)) return ERROR_ACCESS_DENIED;
    std::span<const uint8_t> given(pData, cbData);
    // Narrow data is converted to its stored form first; the store's size limit therefore applies
    // to the converted bytes, not to cbData.
    if (sizeof(Char) == 1) {
        std::vector<uint8_t> stored = kv::platform::storedFromAnsi(Type, given);
        return store->set(valueNameText(pValueName), Type, stored);
    }
    return store->set(valueNameText(pValueName), Type, given);
}

template <typename Char>
DWORD deleteData(HANDLE hPrinter, const Char* pValueName)
{
    if (!pValueName) return ERROR_INVALID_PARAMETER;
    std::optional<PrinterDataStore> store = storeOf(hPrinter);
    if (!store) return ERROR_INVALID_HANDLE;
    if (!kv::platform::printerHandleMayWrite(hPrinter)) return ERROR_ACCESS_DENIED;
    return store->remove(valueNameText(pValueName));
}

template <typename Char>
DWORD enumData(HANDLE hPrinter, DWORD dwIndex, Char* pValueName, DWORD cbValueName, LPDWORD pcbValueName, LPDWORD pType,
    LPBYTE pData, DWORD cbData, LPDWORD pcbData)
{
    if (!pcbValueName || !pcbData || (cbValueName > 0 && !pValueName) || (cbData > 0 && !pData))
        return ERROR_INVALID_PARAMETER;
    std::optional<PrinterDataStore> store = storeOf(hPrinter);
    if (!store) return ERROR_INVALID_HANDLE;
    // The list is read afresh on each call, so dwIndex counts into the values as they are now. A
    // value removed between two calls can shift the ones after it.
    std::vector<RegistryValue> values;
    if (LONG status = store->enumerate(values); status != ERROR_SUCCESS) return status;
    // Converts the value's data in place and returns its name for the caller. It must run once per
    // value, and before the data's size is taken.
    auto shown = [](RegistryValue& v) {
        if (sizeof(Char) == 1) v.data = kv::platform::ansiFromStored(v.type, v.data);
        return callerName(v.name, Char {});
    };
    // The size query ignores dwIndex. With only one of the two sizes 0, the call goes on as an
    // ordinary one.
    if (cbValueName == 0 && cbData == 0) {
        if (values.empty()) return ERROR_NO_MORE_ITEMS;
        size_t longestName = 0, largestData = 0;
        for (RegistryValue& v : values) {
            // In bytes with the NUL: of "Tray" and "Orientation" the longer needs 12 characters,
            // so 24 bytes wide or 12 narrow. The longest name and the largest data may belong to
            // different values.
            longestName = std::max(longestName, shown(v).size() * sizeof(Char));
            largestData = std::max(largestData, v.data.size());
        }
        *pcbValueName = static_cast<DWORD>(longestName);
        *pcbData = static_cast<DWORD>(largestData);
        return ERROR_SUCCESS;
    }
    if (dwIndex >= values.size()) return ERROR_NO_MORE_ITEMS;
    RegistryValue& value = values[dwIndex];
    std::basic_string<Char> name = shown(value);
    *pcbValueName = static_cast<DWORD>(name.size() * sizeof(Char));
    *pcbData = static_cast<DWORD>(value.data.size());
    // Both sizes are already set, and nothing is copied unless both buffers suffice. Here *pType
    // is left alone on ERROR_MORE_DATA, unlike in getData.
    if (cbValueName < *pcbValueName || cbData < *pcbData) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), pValueName);
    std::copy(value.data.begin(), value.data.end(), pData);
    if (pType) *pType = value.type;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD GetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
    return getData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded)
{
    return getData(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataA(HANDLE hPrinter, LPCSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData)
{
    return setData(hPrinter, pValueName, Type, pData, cbData);
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData)
{
    return setData(hPrinter, pValueName, Type, pData, cbData);
}

DWORD DeletePrinterDataA(HANDLE hPrinter, LPCSTR pValueName) { return deleteData(hPrinter, pValueName); }

DWORD DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName) { return deleteData(hPrinter, pValueName); }

DWORD EnumPrinterDataA(HANDLE hPrinter, DWORD dwIndex, LPSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
    LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData)
{
    return enumData(hPrinter, dwIndex, pValueName, cbValueName, pcbValueName, pType, pData, cbData, pcbData);
}

DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
    LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData)
{
    return enumData(hPrinter, dwIndex, pValueName, cbValueName, pcbValueName, pType, pData, cbData, pcbData);
}
