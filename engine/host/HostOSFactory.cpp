/*
 * Connects the engine's requests for system services to the platform layer: printer data, registry
 * values, time, random numbers, files and newly made service objects. Calls that take a context
 * and need a printer go through printerOf to find its name; the data calls then open a store for
 * that name with storeOf and work on it through PrinterDataValues or ChunkedPrinterData. The store
 * is opened anew for each call, so the factory itself keeps only the time offset and the random
 * generator, the latter under a mutex.
 */
#include "engine/host/HostOSFactory.h"

#include "engine/host/PrinterValues.h"

#include "engine/driver/GDriver.h"
#include "engine/foundation/GLocaleInfo.h"
#include "engine/foundation/GPrinterDataStore.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/host/ChunkedPrinterData.h"
#include "engine/host/HostBitmapFontManager.h"
#include "engine/host/HostFontMetrics.h"
#include "engine/host/HostLock.h"
#include "engine/host/HostPrinterContext.h"
#include "engine/host/HostServerKey.h"
#include "engine/host/HostUIDriver.h"
#include "engine/host/HostUnicodeConverter.h"
#include "engine/host/SpoolOutputChannel.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/host/HostConfig.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/registry/Registry.h"
#include "platform/registry/ValueText.h"
#include "platform/text/TextConversion.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

namespace kv::host {

namespace {

std::optional<platform::PrinterDataStore> storeOf(const std::u16string* printer)
{
    // Passes "no printer" on as an empty optional, so the data methods need a single test for both
    // a null context and one that names no printer.
    if (printer == nullptr) return std::nullopt;
    return platform::PrinterDataStore(platform::utf16ToUtf8(*printer));
}

RWWString wideOf(const std::filesystem::path& path) { return RWWString(platform::utf8ToUtf16(path.string())); }

GTimeRecord recordOf(const std::tm& t)
{
    GTimeRecord r;
    // std::tm counts years from 1900 and months from 0, so January 2024 arrives as 124 and 0 and
    // leaves as 2024 and 1. The day of the week needs no shift: 0 is Sunday in std::tm.
    r.year = static_cast<int16_t>(t.tm_year + 1900);
    r.month = static_cast<int16_t>(t.tm_mon + 1);
    r.day = static_cast<int16_t>(t.tm_mday);
    r.hour = static_cast<int16_t>(t.tm_hour);
    r.minute = static_cast<int16_t>(t.tm_min);
    r.second = static_cast<int16_t>(t.tm_sec);
    r.dayOfWeek = static_cast<int16_t>(t.tm_wday);
    return r;
}

// A REG_DWORD or REG_SZ value under the local machine's key, if present.
bool readMachineValue(const RWWString& keyPath, const RWWString& valueName, DWORD& type, std::vector<uint8_t>& data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.data(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first query, without a buffer, only asks for the size; the second fetches the data. If
    // the value grows in between, the second query fails and the caller falls back to its default.
    // The type is passed on unchecked, so callers must test it before decoding the bytes.
    LONG result = RegQueryValueExW(key, valueName.data(), nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        data.assign(size, 0);
        result = RegQueryValueExW(key, valueName.data(), nullptr, &type, data.data(), &size);
        // Trims the buffer to the length the second query reported, in case the value shrank since
        // the first.
        data.resize(size);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

}  // namespace

HostOSFactory::HostOSFactory() { setPlatformLock(new HostLock); }

GDriver* HostOSFactory::createDriverObject(const GServerKey& key)
{
    // Only a HostServerKey carries what HostUIDriver needs; any other key type yields null, which
    // callers must expect.
    const auto* printer = dynamic_cast<const HostServerKey*>(&key);
    return printer ? new HostUIDriver(*printer) : nullptr;
}

GDriver* HostOSFactory::createDeviceObject(const GServerKey&) { return nullptr; }

GContextHelper* HostOSFactory::createContextHelper(GHostContext*) { return nullptr; }

int HostOSFactory::localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset)
{
    const std::time_t now = std::time(nullptr);
    std::tm t {};
    // localtime_r fills the local record rather than a static one shared between threads. On
    // failure both records and the offset are cleared, so the caller never sees stale values
    // beside the 0.
    if (now == std::time_t(-1) || localtime_r(&now, &t) == nullptr) {
        local = shifted = GTimeRecord {};
        offset = 0;
        return 0;
    }
    local = recordOf(t);
    offset = m_timeOffset;
    shifted = ShiftedBy(local, offset);
    return 1;
}

void HostOSFactory::setTimeValue(int16_t minutes) { m_timeOffset = minutes; }

GOutputChannel* HostOSFactory::createOutputChannel(GHostContext* context, const RWWString& name, uint32_t)
{
    // Without a printer there is no queue to spool to, so the result is null. The flags argument
    // is ignored.
    const std::u16string* printer = printerOf(context);
    return printer ? new SpoolOutputChannel(*printer, name) : nullptr;
}

GBitmapFontManager* HostOSFactory::createFontService() { return new HostBitmapFontManager; }

GFontMetrics* HostOSFactory::createFontService2() { return new HostFontMetrics; }

GUnicodeConverter* HostOSFactory::createUnicodeConverter() { return new HostUnicodeConverter; }

RWWString& HostOSFactory::objectName(RWWString& name, GHostContext* context)
{
    const std::u16string* printer = printerOf(context);
    // The caller's string is overwritten in this case too, so an earlier name cannot survive a
    // context without a printer.
    if (printer == nullptr) return name = RWWString();
    return name = wideOf(platform::driverDataFile(*printer));
}

GLocaleInfo* HostOSFactory::createLocaleInfo() { return new GLocaleInfo; }

RWWString& HostOSFactory::tempDirectory(RWWString& directory, GHostContext* context)
{
    RWWString configured;
    stringData(configured, context, RWWString(u"TempDirectoryLocation"), RWWString());
    std::filesystem::path path = platform::HostConfig::tempDirectory();
    // The host's own directory stands unless hostPathOf gives a path for the configured text, so a
    // setting that cannot be mapped is passed over.
    if (const auto mapped = hostPathOf(configured)) path = *mapped;
    return directory = directoryText(path);
}

RWWString& HostOSFactory::driverDirectory(RWWString& directory)
{
    return directory = wideOf(platform::HostConfig::driverDirectory());
}

void HostOSFactory::seedRandom()
{
    std::random_device device;
    // Reseeding and drawing share this mutex because std::mt19937 changes its state on each draw
    // and has no locking of its own. Until seedRandom is called, the generator has its default
    // seed and repeats the same sequence in each run.
    std::lock_guard guard(m_randomMutex);
    m_random.seed(device());
}

uint32_t HostOSFactory::random()
{
    std::lock_guard guard(m_randomMutex);
    // Clears the top bit, giving 0 to 2147483647, which stays non-negative if the caller keeps it
    // in a signed 32-bit integer.
    return m_random() & 0x7FFFFFFFu;
}

int HostOSFactory::fileExists(const RWWString& path)
{
    const auto host = hostPathOf(path);
    // A path that does not map to a host path is reported as not existing.
    return host && platform::pathExists(*host) ? 1 : 0;
}

int HostOSFactory::createFile(const RWWString& path) { return createNewFile(path); }

char16_t HostOSFactory::pathSeparator() const { return u'/'; }

GSettingsStore* HostOSFactory::newSettingsStore(GHostContext* context) { return new GPrinterDataStore(context); }

int HostOSFactory::setDWordData(GHostContext* context, const RWWString& name, uint32_t value)
{
    auto store = storeOf(printerOf(context));
    if (!store) return 0;
    // The adapter holds only a reference, so the store must be declared before it and outlive it.
    PrinterDataValues values(*store);
    return setDWordValue(values, name.str(), value);
}

int HostOSFactory::setStringData(GHostContext* context, const RWWString& name, const RWWString& value)
{
    auto store = storeOf(printerOf(context));
    if (!store) return 0;
    PrinterDataValues values(*store);
    return setStringValue(values, name.str(), value.str());
}

int HostOSFactory::setBinaryData(GHostContext* context, const RWWString& name, const void* bytes, uint32_t size)
{
    auto store = storeOf(printerOf(context));
    return store ? ChunkedPrinterData(*store).set(name.str(), bytes, size) : 0;
}

uint32_t HostOSFactory::dWordData(GHostContext* context, const RWWString& name, uint32_t fallback)
{
    auto store = storeOf(printerOf(context));
    if (!store) return fallback;
    // The fallback covers both a context without a printer and a value dWordValue cannot supply.
    return dWordValue(PrinterDataValues(*store), name.str()).value_or(fallback);
}

RWWString& HostOSFactory::stringData(
    RWWString& value, GHostContext* context, const RWWString& name, const RWWString& fallback)
{
    auto store = storeOf(printerOf(context));
    if (!store) return value = fallback;
    std::optional<std::u16string> text = stringValue(PrinterDataValues(*store), name.str());
    // The fallback is used only when there is no text at all; a stored empty string is returned as
    // empty.
    return value = text ? RWWString(std::move(*text)) : fallback;
}

int HostOSFactory::binaryData(
    GHostContext* context, const RWWString& name, void* buffer, uint32_t size, uint32_t& total)
{
    auto store = storeOf(printerOf(context));
    return store ? ChunkedPrinterData(*store).get(name.str(), buffer, size, total) : 0;
}

RWWString HostOSFactory::registryString(const RWWString& keyPath, const RWWString& valueName, const RWWString& fallback)
{
    DWORD type = 0;
    std::vector<uint8_t> data;
    // REG_EXPAND_SZ is accepted like REG_SZ, but environment references such as %PATH% are not
    // expanded here.
    if (!readMachineValue(keyPath, valueName, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return fallback;
    std::u16string text = platform::textOf(data);
    // Registry strings are usually stored with their terminating null, and may have several; left
    // in, they would count towards the length and break comparisons.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return RWWString(std::move(text));
}

uint32_t HostOSFactory::registryDWord(const RWWString& keyPath, const RWWString& valueName, uint32_t fallback)
{
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (!readMachineValue(keyPath, valueName, type, data) || type != REG_DWORD) return fallback;
    // A value of the right type whose bytes do not decode as a DWORD also gives the fallback.
    return platform::dwordOf(data).value_or(fallback);
}

int HostOSFactory::registryKeyExists(const RWWString& keyPath)
{
    HKEY key = nullptr;
    // Existence is tested by opening the key for reading, so a key that exists but cannot be
    // opened counts as absent.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.data(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    RegCloseKey(key);
    return 1;
}

GLock* HostOSFactory::createLock() { return new HostLock; }

const std::u16string* HostOSFactory::printerOf(GHostContext* context)
{
    // A null context fails both casts and ends as null. A driver with an empty printer name counts
    // as having no printer, while a HostPrinterContext's name is returned without that test. The
    // pointer refers to a string reached through the context, so it must not be kept beyond the
    // context's life.
    if (const auto* printer = dynamic_cast<const HostPrinterContext*>(context)) return &printer->printerName();
    const auto* driver = dynamic_cast<const GDriver*>(context);
    if (driver == nullptr || driver->printerName().length() == 0) return nullptr;
    return &driver->printerName().str();
}

}  // namespace kv::host
