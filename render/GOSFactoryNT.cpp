/*
 * Supplies the rendering driver's platform services on top of the graphics engine. The
 * printer-data methods share one path: printerHandle turns the context into a handle,
 * EngPrinterValues wraps that handle as a value store, and the kv::host helpers do the typed or
 * chunked access. setOption and setTimeValue only store numbers that platformInfo and localTime
 * read later, so they have to be called first to have an effect. Objects are created with
 * non-throwing new, so callers must expect null. CreateOSFactoryNT installs the factory.
 */
#include "render/GOSFactoryNT.h"

#include "engine/foundation/GLocaleInfo.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/GPrinterDataStore.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/host/ChunkedPrinterData.h"
#include "engine/host/PrinterValues.h"
#include "platform/gdi/Winddi.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/text/TextConversion.h"
#include "render/GDeviceKeyNT.h"
#include "render/GDeviceNT.h"
#include "render/GErrorDeviceNT.h"
#include "render/GInputStreamNT.h"
#include "render/GLockNT.h"
#include "render/GOutputStreamNT.h"
#include "render/GPrinterDeviceNT.h"
#include "render/GSpoolerChannelNT.h"
#include "render/GUnicodeConverterNT.h"
#include "render/KMNtdll.h"
#include "render/winnt/GBitmapFontManagerNT40.h"
#include "render/winnt/GFontMetricsNT40.h"
#include "render/winnt/GFontRegistryNT.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int32_t kKernelPlatform = 8;
constexpr uint32_t kFirstNT5Engine = 0x30000;
constexpr uint32_t kNT4Version = 0x40000;
constexpr uint32_t kNT5Version = 0x50000;
constexpr uint32_t kRandomFactor = 22695477;
// The spool folder in the system's own form; the platform places it.
constexpr char16_t kSpoolFolder[] = u"\\SystemRoot\\System32\\Spool\\Printers";

// The generator's state: one seed for the process.
std::atomic<uint32_t> gRandomSeed {0};

// A name as the engine's calls take it: a terminated buffer of its own.
std::u16string callName(const RWWString& name) { return name.str(); }

// Printer data through the engine's two calls on one printer handle. The
// engine has no call that deletes a value.
class EngPrinterValues final : public kv::host::PrinterValueStore {
public:
    // The handle is borrowed: nothing here closes it, so it must stay valid as long as this object
    // is used.
    explicit EngPrinterValues(HANDLE printer) : m_printer(printer) { }

    // Reads in two steps: a call without a buffer learns the size, and a second call fetches the
    // bytes. ERROR_MORE_DATA counts as success in the first step only; from the second it goes
    // back to the caller, as when the value has grown in between.
    [[nodiscard]] LONG get(std::u16string_view name, DWORD& type, std::vector<uint8_t>& data) const override
    {
        std::u16string value(name);
        DWORD needed = 0;
        DWORD status = EngGetPrinterData(m_printer, value.data(), &type, nullptr, 0, &needed);
        if (status != ERROR_SUCCESS && status != static_cast<DWORD>(ERROR_MORE_DATA)) return static_cast<LONG>(status);
        data.assign(needed, 0);
        // An empty value is a success with no bytes, and the second call is skipped.
        if (needed == 0) return ERROR_SUCCESS;
        status = EngGetPrinterData(m_printer, value.data(), &type, data.data(), needed, &needed);
        // The second call may report fewer bytes than the first, so the buffer is cut to what was
        // really filled; the minimum keeps the resize from ever growing it.
        if (status == ERROR_SUCCESS) data.resize(std::min<size_t>(needed, data.size()));
        return static_cast<LONG>(status);
    }
    [[nodiscard]] LONG set(std::u16string_view name, DWORD type, std::span<const uint8_t> data) override
    {
        // A string view need not be terminated and cannot be written through, while the engine's
        // call takes a writable terminated name, hence the copy.
        std::u16string value(name);
        std::vector<uint8_t> bytes(data.begin(), data.end());
        return static_cast<LONG>(EngSetPrinterData(
            m_printer, value.data(), type, bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size())));
    }
    [[nodiscard]] LONG remove(std::u16string_view) override { return ERROR_NOT_SUPPORTED; }

private:
    HANDLE m_printer;
};

}  // namespace

// The lock is published during construction, before CreateOSFactoryNT installs the factory.
GOSFactoryNT::GOSFactoryNT() { setPlatformLock(createLock()); }

HANDLE GOSFactoryNT::printerHandle(GHostContext* context)
{
    // A null context and one of another type both end as a null device here, and the callers take
    // the null handle to mean that there is no printer.
    const auto* device = dynamic_cast<GDeviceNT*>(context);
    return device != nullptr ? const_cast<GDeviceNT*>(device)->printerHandle() : nullptr;
}

GDriver* GOSFactoryNT::createDriverObject(const GServerKey&) { return nullptr; }

// Null has two meanings: the key is not a device key, or the allocation failed.
GDriver* GOSFactoryNT::createDeviceObject(const GServerKey& key)
{
    const auto* device = dynamic_cast<const GDeviceKeyNT*>(&key);
    if (device == nullptr) return nullptr;
    return new (std::nothrow) GPrinterDeviceNT(
        device->printerHandle(), device->deviceName(), device->driverName(), device->portName(), device->hdev());
}

GDriver* GOSFactoryNT::identity(GDriver* device)
{
    auto* wrapped = dynamic_cast<GDeviceNT*>(device);
    if (wrapped == nullptr) return device;
    // On success the error device owns the wrapped one, and the caller should hold only the
    // result. If the allocation fails the answer is null and the device has not been taken over.
    return new (std::nothrow) GErrorDeviceNT(wrapped);
}

GContextHelper* GOSFactoryNT::createContextHelper(GHostContext* context)
{
    // The job context under construction asks for its font registry.
    return new (std::nothrow) GFontRegistryNT(dynamic_cast<GJobContext*>(context));
}

int GOSFactoryNT::localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset)
{
    local = shifted = GTimeRecord {};
    // The offset last given to setTimeValue, 0 until then; the caller gets it along with both
    // times.
    offset = m_minuteOffset;
    ENG_TIME_FIELDS now {};
    EngQueryLocalTime(&now);
    local.year = static_cast<int16_t>(now.usYear);
    local.month = static_cast<int16_t>(now.usMonth);
    local.day = static_cast<int16_t>(now.usDay);
    local.hour = static_cast<int16_t>(now.usHour);
    local.minute = static_cast<int16_t>(now.usMinute);
    local.second = static_cast<int16_t>(now.usSecond);
    local.dayOfWeek = static_cast<int16_t>(now.usWeekday);
    shifted = ShiftedBy(local, offset);
    return 1;
}

void GOSFactoryNT::setTimeValue(int16_t minutes) { m_minuteOffset = minutes; }

// The flags are ignored. A context that is not a device does not stop the creation: the channel is
// then made with a null printer handle.
GOutputChannel* GOSFactoryNT::createOutputChannel(GHostContext* context, const RWWString& name, uint32_t)
{
    return new (std::nothrow) GSpoolerChannelNT(printerHandle(context), name);
}

GPlatformInfo& GOSFactoryNT::platformInfo(GPlatformInfo& info)
{
    // Until setOption is called the engine version is 0, which reports version 4.0. From 0x30000
    // on the answer is 5.0; 0x2FFFF still gives 4.0.
    info =
        GPlatformInfo(kKernelPlatform, m_engineVersion < kFirstNT5Engine ? kNT4Version : kNT5Version, m_engineVersion);
    return info;
}

GBitmapFontManager* GOSFactoryNT::createFontService() { return new (std::nothrow) GBitmapFontManagerNT40; }

GFontMetrics* GOSFactoryNT::createFontService2() { return new (std::nothrow) GFontMetricsNT40; }

GUnicodeConverter* GOSFactoryNT::createUnicodeConverter() { return new (std::nothrow) GUnicodeConverterNT; }

GInputStreamWrapper* GOSFactoryNT::newInputStream(const void* block, size_t size, int kind)
{
    return new (std::nothrow) GInputStreamNT(block, size, kind);
}

GInputStreamWrapper* GOSFactoryNT::newInputStream(const RWWString& path, int kind)
{
    return new (std::nothrow) GInputStreamNT(path, kind);
}

GOutputStreamWrapper* GOSFactoryNT::newOutputStream(void* block, size_t size, int kind)
{
    return new (std::nothrow) GOutputStreamNT(block, size, kind);
}

GOutputStreamWrapper* GOSFactoryNT::newOutputStream(const RWWString& path, int kind)
{
    return new (std::nothrow) GOutputStreamNT(path, kind);
}

RWWString& GOSFactoryNT::objectName(RWWString& name, GHostContext* context)
{
    auto* device = dynamic_cast<GDeviceNT*>(context);
    // The caller's string is emptied, so no earlier name is left in it.
    if (device == nullptr) return name = RWWString();
    return device->printerDataFileName(name);
}

GLocaleInfo* GOSFactoryNT::createLocaleInfo() { return new (std::nothrow) GLocaleInfo; }

RWWString& GOSFactoryNT::tempDirectory(RWWString& directory, GHostContext* context)
{
    // A device asks at every document start (its sweep of stale job folders)
    // and keeps the answer for its PDEV: reading the printer data and mapping
    // the path without regard to case cost more than the rest of the start.
    auto* device = dynamic_cast<GDeviceNT*>(context);
    if (device != nullptr && device->keptTempDirectory()) return directory = *device->keptTempDirectory();
    RWWString configured;
    stringData(configured, context, RWWString(u"TempDirectoryLocation"), RWWString());
    // A missing value and an empty one both arrive here with length 0, so both lead to the spool
    // folder.
    if (configured.length() == 0) configured = RWWString(kSpoolFolder);
    const auto path = kv::host::hostPathOf(configured);
    // A setting that has no host path gives an empty directory, not the spool folder, and the
    // device is handed that answer like any other.
    directory = path ? kv::host::directoryText(*path) : RWWString();
    if (device != nullptr) device->keepTempDirectory(directory);
    return directory;
}

RWWString& GOSFactoryNT::driverDirectory(RWWString& directory)
{
    // The lock covers the flag, the lookup and the copy out, so no thread can read the string
    // while another is writing it.
    std::lock_guard guard(m_directoryMutex);
    if (!m_driverDirectoryAsked) {
        // Set before the lookup, so the question is asked once even if no useful path comes back.
        m_driverDirectoryAsked = true;
        // The address of a function in this driver identifies the module that holds it, which
        // gives the driver's own file and not that of the process that loaded it.
        const std::filesystem::path file = kv::platform::moduleFilePath(
            kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&CreateOSFactoryNT)));
        m_driverDirectory = RWWString(kv::platform::utf8ToUtf16(file.parent_path().string()));
    }
    return directory = m_driverDirectory;
}

void GOSFactoryNT::seedRandom()
{
    ENG_TIME_FIELDS now {};
    EngQueryLocalTime(&now);
    // The fields do not overlap: milliseconds stay below 1024 and fit the low 10 bits, seconds and
    // minutes take 6 bits each, hour and day 5 each. Day 1, 02:03:04.005 gives 134217728 + 8388608
    // + 196608 + 4096 + 5 = 142807045.
    gRandomSeed = uint32_t(now.usDay) << 27 | uint32_t(now.usHour) << 22 | uint32_t(now.usMinute) << 16 |
        uint32_t(now.usSecond) << 10 | uint32_t(now.usMilliseconds);
}

// Answers 0 to 32767; the multiplication wraps at 32 bits by design of the unsigned type. From
// seed 0 the first call stores 1 and answers 0, the second stores 22695478 and answers 346.
uint32_t GOSFactoryNT::random()
{
    uint32_t seed = gRandomSeed.load();
    uint32_t next = 0;
    do
        next = seed * kRandomFactor + 1;
    while (!gRandomSeed.compare_exchange_weak(seed, next));
    return (next >> 16) & 0x7FFF;
}

// A file exists here if the engine can load it, so one that is present but cannot be loaded
// answers 0 too. The module is freed at once, as only the outcome matters.
int GOSFactoryNT::fileExists(const RWWString& path)
{
    std::u16string name = callName(path);
    const HANDLE module = EngLoadModule(name.data());
    if (module == nullptr) return 0;
    EngFreeModule(module);
    return 1;
}

int GOSFactoryNT::createFile(const RWWString& path)
{
    const std::u16string name = callName(path);
    const HANDLE file = KMOpenW(name.c_str(), kKMOpenWriteOnly | kKMOpenCreate | kKMOpenExclusive, kKMProtectWrite);
    // Success needs the close to work as well, so 0 does not prove that no file was made. With the
    // exclusive open, two callers racing for one name cannot both get 1.
    return file != nullptr && KMClose(file) == 0 ? 1 : 0;
}

char16_t GOSFactoryNT::pathSeparator() const { return u'/'; }

void GOSFactoryNT::setOption(uint32_t value) { m_engineVersion = value; }

GSettingsStore* GOSFactoryNT::newSettingsStore(GHostContext* context)
{
    return new (std::nothrow) GPrinterDataStore(context);
}

int GOSFactoryNT::setDWordData(GHostContext* context, const RWWString& name, uint32_t value)
{
    const HANDLE printer = printerHandle(context);
    if (printer == nullptr) return 0;
    EngPrinterValues values(printer);
    return kv::host::setDWordValue(values, name.str(), value);
}

int GOSFactoryNT::setStringData(GHostContext* context, const RWWString& name, const RWWString& value)
{
    const HANDLE printer = printerHandle(context);
    if (printer == nullptr) return 0;
    EngPrinterValues values(printer);
    return kv::host::setStringValue(values, name.str(), value.str());
}

int GOSFactoryNT::setBinaryData(GHostContext* context, const RWWString& name, const void* bytes, uint32_t size)
{
    const HANDLE printer = printerHandle(context);
    if (printer == nullptr) return 0;
    EngPrinterValues values(printer);
    // Binary values go through the chunked layout, so they must be read back with binaryData and
    // not as a plain value.
    return kv::host::ChunkedPrinterData(values).set(name.str(), bytes, size);
}

uint32_t GOSFactoryNT::dWordData(GHostContext* context, const RWWString& name, uint32_t fallback)
{
    const HANDLE printer = printerHandle(context);
    if (printer == nullptr) return fallback;
    // The fallback covers a missing printer as well as a value the helper does not deliver, so the
    // caller cannot tell these cases apart.
    return kv::host::dWordValue(EngPrinterValues(printer), name.str()).value_or(fallback);
}

RWWString& GOSFactoryNT::stringData(
    RWWString& value, GHostContext* context, const RWWString& name, const RWWString& fallback)
{
    const HANDLE printer = printerHandle(context);
    if (printer == nullptr) return value = fallback;
    std::optional<std::u16string> text = kv::host::stringValue(EngPrinterValues(printer), name.str());
    return value = text ? RWWString(std::move(*text)) : fallback;
}

int GOSFactoryNT::binaryData(GHostContext* context, const RWWString& name, void* buffer, uint32_t size, uint32_t& total)
{
    const HANDLE printer = printerHandle(context);
    // The total is left untouched on this path, so the caller must look at the result before using
    // it.
    if (printer == nullptr) return 0;
    EngPrinterValues values(printer);
    return kv::host::ChunkedPrinterData(values).get(name.str(), buffer, size, total);
}

// The key path and value name are ignored and the fallback is the answer, which lets shared
// callers ask without knowing that this half has no registry access.
RWWString GOSFactoryNT::registryString(const RWWString&, const RWWString&, const RWWString& fallback)
{
    return fallback;
}

uint32_t GOSFactoryNT::registryDWord(const RWWString&, const RWWString&, uint32_t fallback) { return fallback; }

int GOSFactoryNT::registryKeyExists(const RWWString&) { return 0; }

GLock* GOSFactoryNT::createLock()
{
    const HSEMAPHORE semaphore = EngCreateSemaphore();
    if (semaphore == nullptr) return nullptr;
    GLock* lock = new (std::nothrow) GLockNT(semaphore);
    // The lock owns the semaphore only once it has been constructed; if its allocation fails, the
    // semaphore has to be deleted here or it would leak.
    if (lock == nullptr) EngDeleteSemaphore(semaphore);
    return lock;
}

void CreateOSFactoryNT()
{
    // Tested before anything is built, because the constructor publishes a platform lock and would
    // replace the one that the active factory relies on.
    if (GOSFactory::instance() != nullptr) return;
    auto* factory = new (std::nothrow) GOSFactoryNT;
    // An installed factory must not be deleted here; only one that install refuses still belongs
    // to this function.
    if (factory != nullptr && !GOSFactory::install(factory)) delete factory;
}
