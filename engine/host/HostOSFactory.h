#pragma once
#include "engine/foundation/osfactry.h"

#include <mutex>
#include <random>
#include <string>

namespace kv::host {

class HostPrinterContext;

// The engine's platform services on this host, for the tests, the
// command-line tools and the driver hosts built on it. Contexts are
// HostPrinterContext objects or driver instances (their printer name); any
// other context has no printer, so its data
// writes fail and its reads answer the defaults. Printer data lives in the
// platform's printer-data store (binary values chunked), directories come
// from the host configuration, output channels are spooler jobs, and the
// Unicode converter is HostUnicodeConverter, the font services are the glyph
// store and metrics service over the platform's font files. A HostServerKey
// gives a HostUIDriver as its driver object; device objects belong to the
// rendering host: here they are null.
//
// Make it with new and publish it with GOSFactory::install; the engine
// deletes it (see GOSFactory).
class HostOSFactory : public GOSFactory {
public:
    HostOSFactory();

    [[nodiscard]] GDriver* createDriverObject(const GServerKey& key) override;
    [[nodiscard]] GDriver* createDeviceObject(const GServerKey& key) override;
    [[nodiscard]] GContextHelper* createContextHelper(GHostContext* context) override;
    // The C library's local time; the offset is the one last given to
    // setTimeValue, and the second record is the time moved back by it.
    [[nodiscard]] int localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset) override;
    void setTimeValue(int16_t minutes) override;
    // A spooler job on the context's printer.
    [[nodiscard]] GOutputChannel* createOutputChannel(
        GHostContext* context, const RWWString& name, uint32_t flags) override;
    [[nodiscard]] GBitmapFontManager* createFontService() override;
    [[nodiscard]] GFontMetrics* createFontService2() override;
    [[nodiscard]] GUnicodeConverter* createUnicodeConverter() override;
    // The file of the printer's stored objects in the spool directory.
    RWWString& objectName(RWWString& name, GHostContext* context) override;
    [[nodiscard]] GLocaleInfo* createLocaleInfo() override;
    // The printer's "TempDirectoryLocation" when set, else the host's
    // temporary directory.
    RWWString& tempDirectory(RWWString& directory, GHostContext* context) override;
    RWWString& driverDirectory(RWWString& directory) override;
    void seedRandom() override;
    uint32_t random() override;
    int fileExists(const RWWString& path) override;
    // Creates the file exclusively (mode 0600): 0 when it exists already.
    int createFile(const RWWString& path) override;
    char16_t pathSeparator() const override;
    [[nodiscard]] GSettingsStore* newSettingsStore(GHostContext* context) override;
    [[nodiscard]] int setDWordData(GHostContext* context, const RWWString& name, uint32_t value) override;
    [[nodiscard]] int setStringData(GHostContext* context, const RWWString& name, const RWWString& value) override;
    [[nodiscard]] int setBinaryData(
        GHostContext* context, const RWWString& name, const void* bytes, uint32_t size) override;
    uint32_t dWordData(GHostContext* context, const RWWString& name, uint32_t fallback) override;
    RWWString& stringData(
        RWWString& value, GHostContext* context, const RWWString& name, const RWWString& fallback) override;
    [[nodiscard]] int binaryData(
        GHostContext* context, const RWWString& name, void* buffer, uint32_t size, uint32_t& total) override;
    RWWString registryString(const RWWString& keyPath, const RWWString& valueName, const RWWString& fallback) override;
    uint32_t registryDWord(const RWWString& keyPath, const RWWString& valueName, uint32_t fallback) override;
    int registryKeyExists(const RWWString& keyPath) override;
    [[nodiscard]] GLock* createLock() override;

private:
    // The printer a context names: a HostPrinterContext's, or a driver
    // instance's printer name; null for none.
    static const std::u16string* printerOf(GHostContext* context);

    int16_t m_timeOffset = 0;
    std::mutex m_randomMutex;
    std::mt19937 m_random;
};

}  // namespace kv::host
