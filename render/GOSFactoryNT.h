#pragma once
#include "engine/foundation/osfactry.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <mutex>

class GDeviceNT;

// The platform services of the rendering driver, over the graphics engine's
// services alone: printer data through EngGetPrinterData and
// EngSetPrinterData on the printer handle of the device the caller names as
// its context (binary values in the chunked layout the user-mode half writes
// and reads too), locks over engine semaphores, local time from
// EngQueryLocalTime shifted by the DEVMODE's minute offset, device objects
// for device keys and spooler channels for the device's printer. It reads
// no registry and no locale. Code pages convert through the engine
// (GUnicodeConverterNT); streams are the driver's own (GInputStreamNT,
// GOutputStreamNT): files mapped by the engine for input, written through
// native files for output. The font services are the driver's bitmap glyph
// store (GBitmapFontManagerNT40) over the engine's glyph bits and a metrics
// service that answers 0 (GFontMetricsNT40); the context helper is not part
// of the driver: that slot answers none.
//
// A context that is not a device has no printer: its writes fail and its
// reads answer the defaults.
class GOSFactoryNT final : public GOSFactory {
public:
    // Publishes a lock of its own as the platform lock.
    GOSFactoryNT();

    // The spooler printer handle of the context's device; null for none.
    static HANDLE printerHandle(GHostContext* context);

    [[nodiscard]] GDriver* createDriverObject(const GServerKey& key) override;
    // A printer device for a device key; none for any other key.
    [[nodiscard]] GDriver* createDeviceObject(const GServerKey& key) override;
    // An error device that wraps the device (a device of this driver), or the
    // device itself for anything else.
    GDriver* identity(GDriver* device) override;
    // A new font registry (GFontRegistryNT) for the job context that asks.
    [[nodiscard]] GContextHelper* createContextHelper(GHostContext* context) override;
    // The engine's local time (milliseconds 0) and a copy moved back by the
    // minute offset, the hours kept within the day and the date left alone;
    // answers 1.
    [[nodiscard]] int localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset) override;
    void setTimeValue(int16_t minutes) override;
    // A spooler channel on the context device's printer.
    [[nodiscard]] GOutputChannel* createOutputChannel(
        GHostContext* context, const RWWString& name, uint32_t flags) override;
    // Platform code 8 (kernel mode), version 4.0 below engine version 0x30000
    // and 5.0 from it, the engine version as the build.
    GPlatformInfo& platformInfo(GPlatformInfo& info) override;
    [[nodiscard]] GBitmapFontManager* createFontService() override;
    [[nodiscard]] GFontMetrics* createFontService2() override;
    [[nodiscard]] GUnicodeConverter* createUnicodeConverter() override;
    [[nodiscard]] GInputStreamWrapper* newInputStream(const void* block, size_t size, int kind) override;
    [[nodiscard]] GInputStreamWrapper* newInputStream(const RWWString& path, int kind) override;
    [[nodiscard]] GOutputStreamWrapper* newOutputStream(void* block, size_t size, int kind) override;
    [[nodiscard]] GOutputStreamWrapper* newOutputStream(const RWWString& path, int kind) override;
    // The context device's printer-data file.
    RWWString& objectName(RWWString& name, GHostContext* context) override;
    [[nodiscard]] GLocaleInfo* createLocaleInfo() override;
    // The printer's "TempDirectoryLocation", else the system's spool folder;
    // either as a host path. A device's answer is found once and kept by the
    // device until it is bound to a new key (its next PDEV).
    RWWString& tempDirectory(RWWString& directory, GHostContext* context) override;
    // The folder of the driver's own file, asked once.
    RWWString& driverDirectory(RWWString& directory) override;
    // Seeds from the local time: day << 27 | hour << 22 | minute << 16 |
    // second << 10 | milliseconds.
    void seedRandom() override;
    // seed := seed × 22695477 + 1; bits 16 to 30 of the new seed.
    uint32_t random() override;
    int fileExists(const RWWString& path) override;
    // Creates the file exclusively with a native open (mode 0600): 0 when it
    // exists already or native files are not bound.
    int createFile(const RWWString& path) override;
    char16_t pathSeparator() const override;
    // Keeps the engine version.
    void setOption(uint32_t value) override;
    [[nodiscard]] GSettingsStore* newSettingsStore(GHostContext* context) override;
    [[nodiscard]] int setDWordData(GHostContext* context, const RWWString& name, uint32_t value) override;
    [[nodiscard]] int setStringData(GHostContext* context, const RWWString& name, const RWWString& value) override;
    [[nodiscard]] int setBinaryData(
        GHostContext* context, const RWWString& name, const void* bytes, uint32_t size) override;
    // The value only when it is a REG_DWORD of 4 bytes.
    uint32_t dWordData(GHostContext* context, const RWWString& name, uint32_t fallback) override;
    // A REG_SZ of at least one byte, up to its first NUL.
    RWWString& stringData(
        RWWString& value, GHostContext* context, const RWWString& name, const RWWString& fallback) override;
    [[nodiscard]] int binaryData(
        GHostContext* context, const RWWString& name, void* buffer, uint32_t size, uint32_t& total) override;
    RWWString registryString(const RWWString& keyPath, const RWWString& valueName, const RWWString& fallback) override;
    uint32_t registryDWord(const RWWString& keyPath, const RWWString& valueName, uint32_t fallback) override;
    int registryKeyExists(const RWWString& keyPath) override;
    // A lock over a new engine semaphore; none when the engine cannot make one.
    [[nodiscard]] GLock* createLock() override;

    uint32_t engineVersion() const { return m_engineVersion; }
    int16_t minuteOffset() const { return m_minuteOffset; }

private:
    uint32_t m_engineVersion = 0;
    int16_t m_minuteOffset = 0;
    std::mutex m_directoryMutex;
    RWWString m_driverDirectory;  // cached at the first call
    bool m_driverDirectoryAsked = false;
};

// Makes the driver's platform services the engine's active ones unless some
// are active already.
void CreateOSFactoryNT();
